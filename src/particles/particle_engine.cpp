// placeholder until the engine lands
#include "particles/particle_engine.h"

depth_pair depth_pair_buffer[depth_pair_capacity];

void draw_particles(const float* positions, const float* normals, const float* rotations, const float* sizes,
                    const float* colours, int count, const camera& view, const texture_record* texture,
                    const uint8_t* tiles, float focus_range, float size_scale, float colour_scale, uint32_t flags,
                    uint32_t preset) {}

void emit_particle_quads(const float* positions, const float* normals, const float* rotations, const float* sizes,
                         const float* colours, const float* keys, const int32_t* indices, int n, const float right[3],
                         const float up[3], const texture_record* texture, const uint8_t* tiles, float focus_range,
                         float size_scale, float colour_scale, uint32_t flags, uint32_t preset) {}

void radix_sort_depth_pairs(int count) {}

void reset_client_arrays() {}
