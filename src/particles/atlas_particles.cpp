// placeholder until the engine lands
#include "particles/atlas_particles.h"

void draw_atlas_particles(const particle_atlas* atlas, const float* positions, const float* normals,
                          const float* rotations, const float* sizes, const float* colours, int count,
                          const camera& view, const float* fadebuf, const int* pnumbuf, float size_scale,
                          float colour_scale, uint32_t flags, uint32_t preset) {}

void emit_atlas_particle_quads(const particle_atlas* atlas, const float* positions, const float* normals,
                               const float* rotations, const float* sizes, const float* colours, const float* keys,
                               const int32_t* indices, int n, const float right[3], const float up[3],
                               const float* fadebuf, const int* pnumbuf, float size_scale, float colour_scale,
                               uint32_t flags, uint32_t preset) {}

void compute_focus_levels(const particle_atlas* atlas, const float* positions, float* levels, int count,
                          const camera& view, float focus_range) {}
