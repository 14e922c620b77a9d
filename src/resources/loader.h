// loader.h -- every resource of the show, made once in a fixed order while the loading bar grows
#pragma once
#include <cstdint>

struct texture_record;
struct particle_atlas;
struct mesh_record;
struct render_target_chain;
struct mesh_asset;

// Every pointer below is written by load_resources only, at start-up; the records they point to change afterwards
// only where a comment says so (the tube mesh's arrays, the render targets' pixels and scales).

// Images.
extern texture_record* titlescreen_texture;
extern texture_record* end_texture;
extern texture_record* teksti_texture;   // text band, mirrored in T
extern texture_record* noise1_texture;
extern texture_record* stone_texture;
extern texture_record* suolib_texture;
extern texture_record* suolib2_texture;
extern texture_record* clock_base_texture;
extern texture_record* clock_seconds_texture;
extern texture_record* clock_minutes_texture;
extern texture_record* clock_hours_texture;
extern texture_record* skysphere_texture;   // sky with its alpha image
extern texture_record* olay2_texture;
extern texture_record* metal_texture_a;
extern texture_record* metal_texture_b;
extern texture_record* tube_colour_texture;
extern texture_record* tube_normal_map;
extern texture_record* field_particle_texture;   // blur atlas with only its sharp level drawn
extern texture_record* stone_plain_texture;
extern particle_atlas* fire_atlas;   // 8 x 8 cells
extern particle_atlas* dust_atlas;   // 8 x 8 cells

// Meshes.
extern mesh_record* ring_mesh;
extern mesh_record* sky_dome_mesh;
extern mesh_record* tube_mesh;   // 32 x 32 cells; the tunnel rewrites its arrays every frame
extern mesh_record* plate_mesh;
extern mesh_record* debris_mesh_1;
extern mesh_record* debris_mesh_2;
extern mesh_record* debris_mesh_3;
extern float* tube_rest_positions;   // tube_mesh's arrays as built, vertex_count x 3 each
extern float* tube_rest_texcoords;

// Render targets: their pixels are the frame's to draw; their scales are set by the executor for one frame.
extern render_target_chain* glow_pyramid;
extern render_target_chain* spare_glow_chain;   // made with glow_pyramid; the director only borrows a level
extern texture_record* main_target;
extern texture_record* second_target;

// What start-up and the sequence make and nothing draws (the first clock set, spare copies and shapes): held
// for the process's life like the rest, so that a leak check finds only what is really lost.
constexpr int undrawn_resource_capacity = 24;
extern const void* undrawn_resources[undrawn_resource_capacity];
extern int undrawn_resource_count;
void hold_undrawn_resource(const void* resource);

// The particle field of the field scene at rest, written by loading only; the scene's working copies are in
// scenes/field.h.
constexpr int field_particle_capacity = 10000;
constexpr int field_impact_count = 400;
extern int field_particle_count;
extern float field_base_positions[field_particle_capacity][3];
extern float field_base_sizes[field_particle_capacity];
// A timed ripple event of the field: due at start (patterns) for duration, centred at (x, 0, z).
struct field_impact {
    float start, duration, x, z;
};
extern field_impact field_impacts[field_impact_count];

// The whole sequence, 56 loading-bar steps; needs the window, the extension checks and the start-up textures.
void load_resources();
// Every render target the frames read back to zeros, as loading left them: a moment rendered next sees nothing of
// the frames before (the feedback passes and the floor's reflection read them).
void clear_render_targets();
void run_field_precalc();         // field textures, the two undrawn meshes, impacts and particles: 6 bar steps
void scatter_field_particles();   // 10000 rest particles on the disc of radius 4 at y = 0; one bar step
// An embedded mesh with its own counts; positions and texture coordinates are copied so scenes may rewrite them.
mesh_record* build_asset_mesh(const mesh_asset& asset, uint32_t flags);
