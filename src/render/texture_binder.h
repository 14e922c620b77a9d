// texture_binder.h -- puts texture records on the texture units with their sampling state and combine stages
#pragma once
#include <cstdint>

struct texture_record;

// Texture bits of draw_flags; the render-state bits of the same word are in render_state.h.
enum : uint32_t {
    TEX_NEAREST    = 0x00000001,   // point sampling
    TEX_CLAMP      = 0x00000002,   // clamp S and T instead of repeating
    TEX_GEN_SPHERE = 0x00000004,   // sphere-map S and T
    TEX_GEN_EYE    = 0x00000008,   // eye-linear S and T
    TEX_GEN_OBJECT = 0x00000010,   // object-linear S and T
    TEX_NO_MIPMAP  = 0x00000020,   // level 0 only
    TEX_TRILINEAR  = 0x04000000,   // linear between mipmap levels
    TEX_CUBE_MAP   = 0x08000000,   // cube-map texture / reflection-vector generation
};
constexpr uint32_t texture_sampling_mask = 0x0C00003F;

// Binds the record on unit 0 with its texture matrix and plain modulation.
void bind_texture(const texture_record* texture, uint32_t draw_flags);
