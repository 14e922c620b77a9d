// texture_binder.h -- the texture record, and putting records on the texture units with their sampling and combine stages
#pragma once
#include <cstdint>

struct texture_record {
    uint32_t gl_name;
    float scale_s;   // texture-matrix factor on S: used part of the width x the caller's factor
    float scale_t;   // the same on T; negative mirrors vertically
    float scale_r;
    int width;   // texels of level 0
    int height;
    uint32_t flags;   // the record's own draw-flag texture bits (TEX_NO_MIPMAP, TEX_CUBE_MAP)
};

// An animated sprite sheet: cell (c, r) covers s in c/columns..(c+1)/columns, t likewise with rows.
struct particle_atlas {
    texture_record* texture;
    int columns;
    int rows;
};

constexpr uint32_t texture_creation_mask = 0x08000020;   // the creation flags a record keeps

extern texture_record* white_texture;   // 1 x 1 opaque white, made at start-up

// Texture bits of draw_flags; the render-state bits of the same word are in render_state.h.
// clang-format off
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
// clang-format on
constexpr uint32_t texture_sampling_mask = 0x0C00003F;

// Combine operations of a stage (previous result with its own texture); the first present, in this order, wins.
// clang-format off
enum : uint32_t {
    STAGE_ADD         = 0x00000400,
    STAGE_MODULATE    = 0x00001000,
    STAGE_ADD_SIGNED  = 0x00400000,
    STAGE_INTERPOLATE = 0x00002000,   // weighted by the vertex alpha
    STAGE_DOT3        = 0x00004000,   // dot-3 bump on RGB, alpha replaced
};
// clang-format on
static_assert((texture_sampling_mask &
               (STAGE_ADD | STAGE_MODULATE | STAGE_ADD_SIGNED | STAGE_INTERPOLATE | STAGE_DOT3)) == 0,
              "stage and texture bits overlap");

// Filters, wrap and coordinate generation for the texture bound on the active unit.
void apply_texture_sampling(uint32_t draw_flags);
// One texture on unit 0 modulated by the vertex colour; units 1-3 off.
void bind_texture(const texture_record* texture, uint32_t draw_flags);
// A on unit 0 (modulated by the vertex colour), B on unit 1 combined with A's result; units 2-3 off.
void bind_texture_pair(const texture_record* texture_a, uint32_t draw_flags_a, const texture_record* texture_b,
                       uint32_t draw_flags_b, uint32_t combine);
// Two atlas cells of one texture on units 0 and 1 blended by vertex alpha, tinted by the vertex colour on unit 2.
void bind_atlas_crossfade(const texture_record* texture, uint32_t draw_flags);
// One combine stage on unit (GL_TEXTURE0_ARB..GL_TEXTURE3_ARB); null turns the unit off. The unit stays active.
void bind_texture_stage(uint32_t unit, const texture_record* texture, uint32_t draw_flags, uint32_t rgb_op,
                        uint32_t alpha_op);
// texture0 modulated by the vertex colour, then up to three stages; texture1..3 may be null.
void bind_texture_stages(const texture_record* texture0, uint32_t draw_flags0, const texture_record* texture1,
                         uint32_t draw_flags1, const texture_record* texture2, uint32_t draw_flags2,
                         const texture_record* texture3, uint32_t draw_flags3, uint32_t op1, uint32_t op2,
                         uint32_t op3);
