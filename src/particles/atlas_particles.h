// atlas_particles.h -- sprites from an atlas row, cross-faded between neighbouring cells; depth-of-field levels
#pragma once
#include <cstdint>

#include "render/render_state.h"

struct particle_atlas;

// Option bits of draw_atlas_particles: the particle engine's options under other values.
// clang-format off
enum : uint32_t {
    ATLAS_CULL_FACING   = 0x01,
    ATLAS_SORT          = 0x02,
    ATLAS_FRONT_TO_BACK = 0x04,   // implies sort and keep-all
    ATLAS_ROTATE        = 0x08,
    ATLAS_KEEP_ALL      = 0x10,
};
// clang-format on
constexpr uint32_t atlas_flags_mask = 0x1F;

// colours are RGB (no per-particle alpha); fadebuf: position along the row, 0 <= value < 1; pnumbuf: the row.
// Both are required (fatal without). Shares the particle engine's pair buffer, count limit and timing scopes.
// view_scale: the scale the modelview holds on top of the camera's view, when it holds one.
void draw_atlas_particles(const particle_atlas* atlas, const float* positions, const float* normals,
                          const float* rotations, const float* sizes, const float* colours, int count,
                          const camera& view, const float* fadebuf, const int* pnumbuf, float size_scale,
                          float colour_scale, uint32_t flags, uint32_t preset, const float* view_scale = nullptr);
struct particle_batch;
// One batch chosen by draw_atlas_particles (its keys are not read; its flags are ATLAS_ bits).
void emit_atlas_particle_quads(const particle_batch& batch, const particle_atlas* atlas, const float* fadebuf,
                               const int* pnumbuf);
// The two cells a particle shows: columns a and b of one row, a at weight w and b at 1 - w.
struct atlas_cell_pair {
    int column_a, column_b, row;
    float weight;
};
atlas_cell_pair choose_atlas_cells(float fade, int pnum, int columns, int rows);

// Distance of each particle from the focal plane through the centre, in focus_range units, clamped to
// 0..(columns - 1) / columns: a fadebuf that runs from the sharp column to the most blurred.
void compute_focus_levels(const particle_atlas* atlas, const float* positions, float* levels, int count,
                          const camera& view, float focus_range);
