// texture.h -- the texture record every textured draw refers to, JPEG loading and power-of-two sizes
#pragma once
#include <cstdint>

struct texture_record {
    uint32_t gl_name;
    float scale_s;       // texture-matrix factor on S: used part of the width x the caller's factor
    float scale_t;       // the same on T; negative mirrors vertically
    float scale_r;
    int width;           // texels of level 0
    int height;
    uint32_t flags;      // the record's own draw-flag texture bits (TEX_NO_MIPMAP, TEX_CUBE_MAP)
};

struct particle_atlas {
    texture_record* texture;
    int columns;
    int rows;
};

constexpr uint32_t texture_creation_mask = 0x08000020;

int next_pow2(int n);    // smallest power of two >= n, for 1 <= n <= 65536; fatal outside that range
