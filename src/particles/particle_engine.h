// particle_engine.h -- camera-facing sprites in parallel arrays, depth-sorted by a radix sort, drawn in batches
#pragma once
#include <cstdint>

#include "core/profile.h"
#include "render/render_state.h"

struct texture_record;

// Option bits of draw_particles.
// clang-format off
enum : uint32_t {
    PARTICLE_CULL_FACING   = 0x01,   // keep particles whose normal does not point away; beats 0x20, 0x40, 0x80
    PARTICLE_FOCUS_ATLAS   = 0x02,   // texture is a 10-level blur atlas, cross-faded by distance from focus
    PARTICLE_SORT          = 0x08,   // drawn far to near
    PARTICLE_ROTATE        = 0x10,   // rotations in turns
    PARTICLE_KEEP_ALL      = 0x20,   // no culling
    PARTICLE_FRONT_TO_BACK = 0x40,   // negated keys; implies sort and keep-all
    PARTICLE_CULL_DIM      = 0x80,   // with colours: red <= 0.01 is dropped
};
// clang-format on
constexpr uint32_t particle_flags_mask = 0xFB;

constexpr int depth_pair_capacity = 262144;
constexpr int particle_batch_size = 1024;

struct depth_pair {
    float key;       // view depth: 0 on the eye plane, 1 on the centre's plane
    int32_t index;   // particle number
};
// Written by the particle engines only, inside one draw; nothing is kept there between draws.
extern depth_pair depth_pair_buffer[depth_pair_capacity];

// What draw_particles spends its time on (profile.h): the depth keys, their sort, the vertices, the draw call.
extern const profile_scope sort_keys_scope, radix_sort_scope, vertex_build_scope, particle_draw_scope;

// positions x3, normals x3 (facing cull only), rotations (turns), sizes (half-diagonal), colours RGBA; any but
// positions may be null. camera: the one set_camera set; its eye and centre give the depth, its view the quads'
// screen axes. count above depth_pair_capacity is fatal ("dumbass"), sorted or not. Timed in the scopes below.
void draw_particles(const float* positions, const float* normals, const float* rotations, const float* sizes,
                    const float* colours, int count, const camera& view, const texture_record* texture,
                    float focus_range, float size_scale, float colour_scale, uint32_t flags, uint32_t preset);

// The state a batch of particles draws in, inside a push of the render state: the preset's flags on both faces,
// no lighting, the texture bound for them (two cells of an atlas cross-faded where crossfade). Both engines draw
// in it, and so does other geometry that is to cost what the particles cost.
void set_particle_state(const texture_record* texture, uint32_t preset, bool crossfade);

// One batch for an emitter: the caller's arrays (rotations, sizes and colours may be null), the at most
// particle_batch_size particles the selection kept, far to near, and how they face and scale.
struct particle_batch {
    const float* positions;
    const float* rotations;
    const float* sizes;
    const float* colours;   // RGBA for the engine, RGB for the atlas engine
    const int32_t* indices;
    const float* keys;   // depth keys of the kept particles
    int n;
    float right[3], up[3];   // unit screen axes of the camera
    float size_scale, colour_scale;
    uint32_t flags;    // the emitter's own option bits
    uint32_t preset;   // draw_flags of the draw
};
void emit_particle_quads(const particle_batch& batch, const texture_record* texture, float focus_range);
// Sorts the first count pairs of depth_pair_buffer by key, ascending and stable; above the capacity is fatal.
void radix_sort_depth_pairs(int count);

// Texture-coordinate squares (s0, t0, side) of the 10 levels of a blur atlas.
extern const float focus_atlas_cells[10][3];

// ---- Shared with the atlas engine ----

constexpr int rotation_steps = 1024;   // rotation index r is r/1024 of a turn

// One set per engine, built on its first batch.
struct particle_rotation_tables {
    int random[rotation_steps];   // random_int15 values, for particles without rotations
    float sine[rotation_steps];   // of 2 pi k / 1024 - pi / 4
    float cosine[rotation_steps];
    bool built;
};

// 0, 1, 2, ... shared by every batch of one engine; only grows.
struct quad_index_buffer {
    uint32_t* entries;
    int capacity;
};

void build_rotation_tables(particle_rotation_tables& tables);   // draws 1024 numbers from random_int15
// 0..1023: rotations[index] x 1023 truncated, or the table's random entry without rotations; low 10 bits.
int particle_rotation_index(const float* rotations, int index, const particle_rotation_tables& tables);
// Corners 0..3 (12 floats) of the quad at p with half-diagonal size, turned by rotation index r.
void particle_quad_corners(const float p[3], const float right[3], const float up[3], float size, int r,
                           const particle_rotation_tables& tables, float corners[12]);
void grow_quad_indices(quad_index_buffer& buffer, int quads);   // at least 4 x quads entries

// Depth per unit of eye-centre distance: key = (p - eye) . gradient, 0 on the eye plane, 1 on the centre's.
void depth_gradient(const camera& view, float gradient[3]);
float depth_key(const float p[3], const camera& view, const float gradient[3]);
// Distance from the focal plane through the centre in focus_range units, before clamping (may be NaN).
float focus_distance(float key, float focus_range);
float focus_atlas_level(float key, float focus_range);   // focus_distance clamped to 0..9, NaN as 0

// The unit right and up axes of the view set_camera(view) sets up, to the bit: what its modelview's first two rows
// hold, normalised; with scale, after a glScalef of it.
void camera_screen_axes(const camera& view, const float* scale, float right[3], float up[3]);
// Keys, optional sort and selection in PARTICLE_ option bits (the dim cull reads colours[colour_stride x i]).
// Fills *indices and *keys with arena arrays, far to near after a sort; returns how many were kept.
// The caller owns the arena mark.
int select_particles(const float* positions, const float* normals, const float* colours, int colour_stride, int count,
                     const camera& view, uint32_t flags, int32_t** indices, float** keys);
// Client arrays of n quads (texcoords1 may be null) and one glDrawRangeElements; the caller bound the textures.
void draw_quad_arrays(const float* vertices, const float* colours, const float* texcoords0, const float* texcoords1,
                      int n, const quad_index_buffer& indices);
