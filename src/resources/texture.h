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

// An animated sprite sheet: cell (c, r) covers s in c/columns..(c+1)/columns, t likewise with rows.
struct particle_atlas {
    texture_record* texture;
    int columns;
    int rows;
};

constexpr uint32_t texture_creation_mask = 0x08000020;   // the creation flags a record keeps

// Decodes a JPEG into tightly packed RGB rows, top row first; greyscale and CMYK files come out as RGB.
// The caller frees the buffer with free(). Missing, unreadable or undecodable files are fatal.
uint8_t* load_jpeg(const char* path, int* width, int* height);

// Image texture padded with opaque white to powers of two. Either path may be null, not both; alpha is the
// red channel of alpha_path and must match the colour image's size. Advances the loading bar.
texture_record* load_texture(const char* colour_path, const char* alpha_path, float s_factor, float t_factor,
                             float r_scale, uint32_t flags);
// load_texture (colour, alpha, 1, 1, 1, flags) with the sheet's cell counts.
particle_atlas* load_particle_atlas(const char* colour_path, const char* alpha_path, int columns, int rows,
                                    uint32_t flags);

// A new record with a fresh GL name, bound on the active unit; flags are kept through texture_creation_mask.
texture_record* create_texture_record(int width, int height, float scale_s, float scale_t, float scale_r,
                                      uint32_t flags);
int next_pow2(int n);    // smallest power of two >= n, for 1 <= n <= 65536; fatal outside that range
