// particle_engine.h -- camera-facing sprites in parallel arrays, depth-sorted by a radix sort, drawn in batches
#pragma once
#include <cstdint>

#include "render/render_state.h"

struct texture_record;

// Option bits of draw_particles.
enum : uint32_t {
    PARTICLE_CULL_FACING   = 0x01,   // keep particles whose normal does not point away; beats 0x20, 0x40, 0x80
    PARTICLE_FOCUS_ATLAS   = 0x02,   // texture is a 10-level blur atlas, cross-faded by distance from focus
    PARTICLE_SORT          = 0x08,   // drawn far to near
    PARTICLE_ROTATE        = 0x10,   // rotations in turns
    PARTICLE_KEEP_ALL      = 0x20,   // no culling
    PARTICLE_FRONT_TO_BACK = 0x40,   // negated keys; implies sort and keep-all
    PARTICLE_CULL_DIM      = 0x80,   // with colours: red <= 0.01 is dropped
};
constexpr uint32_t particle_flags_mask = 0xFB;

constexpr int depth_pair_capacity = 262144;
constexpr int particle_batch_size = 1024;

struct depth_pair {
    float key;       // view depth: 0 on the eye plane, 1 on the centre's plane
    int32_t index;   // particle number
};
extern depth_pair depth_pair_buffer[depth_pair_capacity];

// positions x3, normals x3 (facing cull only), rotations (turns), sizes (half-diagonal), colours RGBA; any but
// positions may be null. tiles is never read. camera: its eye and centre; the modelview must hold its view.
void draw_particles(const float* positions, const float* normals, const float* rotations, const float* sizes,
                    const float* colours, int count, const camera& view, const texture_record* texture,
                    const uint8_t* tiles, float focus_range, float size_scale, float colour_scale, uint32_t flags,
                    uint32_t preset);
// One batch of at most particle_batch_size particles chosen by draw_particles; right and up are unit vectors.
void emit_particle_quads(const float* positions, const float* normals, const float* rotations, const float* sizes,
                         const float* colours, const float* keys, const int32_t* indices, int n, const float right[3],
                         const float up[3], const texture_record* texture, const uint8_t* tiles, float focus_range,
                         float size_scale, float colour_scale, uint32_t flags, uint32_t preset);
// Sorts the first count pairs of depth_pair_buffer by key, ascending and stable; above the capacity is fatal.
void radix_sort_depth_pairs(int count);
void reset_client_arrays();   // vertex, normal, colour and unit 3..0 texcoord arrays off; client unit 0 active
