// loader.cpp -- the fixed loading sequence and the precomputed particle field
#include "resources/loader.h"

#include "assets/mesh_assets.h"
#include "render/arena.h"
#include "render/cg_registry.h"
#include "render/frame.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/mesh.h"
#include "resources/procedural.h"
#include "resources/texture.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

// Fills the globals that hold the textures, meshes, atlases and render targets, and precomputes
// the particle field. load_resources runs the whole sequence once, calling run_field_precalc on
// the way and advancing the loading bar between steps. Resources no global names are passed to
// hold_undrawn_resource, which keeps their pointers. clear_render_targets works on the targets and
// chains made near the end of that sequence, so it must come after it.
texture_record* titlescreen_texture;
texture_record* end_texture;
texture_record* teksti_texture;
texture_record* noise1_texture;
texture_record* stone_texture;
texture_record* suolib_texture;
texture_record* suolib2_texture;
texture_record* clock_base_texture;
texture_record* clock_seconds_texture;
texture_record* clock_minutes_texture;
texture_record* clock_hours_texture;
texture_record* skysphere_texture;
texture_record* olay2_texture;
texture_record* metal_texture_a;
texture_record* metal_texture_b;
texture_record* tube_colour_texture;
texture_record* tube_normal_map;
texture_record* field_particle_texture;
texture_record* stone_plain_texture;
particle_atlas* fire_atlas;
particle_atlas* dust_atlas;

mesh_record* ring_mesh;
mesh_record* sky_dome_mesh;
mesh_record* tube_mesh;
mesh_record* plate_mesh;
mesh_record* debris_mesh_1;
mesh_record* debris_mesh_2;
mesh_record* debris_mesh_3;
// Copies of the tube's coordinates as built, three floats per vertex, in arrays of their own.
// Rewriting the mesh's arrays leaves these unchanged.
float* tube_rest_positions;
float* tube_rest_texcoords;

render_target_chain* glow_pyramid;
render_target_chain* spare_glow_chain;
texture_record* main_target;
texture_record* second_target;

const void* undrawn_resources[undrawn_resource_capacity];
int undrawn_resource_count;

// Number of filled entries in field_base_positions and field_base_sizes, where the same index
// means the same particle.
int field_particle_count;
float field_base_positions[field_particle_capacity][3];
float field_base_sizes[field_particle_capacity];
field_impact field_impacts[field_impact_count];

// Once the array is full, further pointers are not recorded and the count stays at the capacity.
// The resource itself is not released.
void hold_undrawn_resource(const void* resource) {
    if (undrawn_resource_count < undrawn_resource_capacity)
        undrawn_resources[undrawn_resource_count++] = resource;
}

// The copy comes from new[] and belongs to whoever receives it. The source must not be null and
// must hold at least count floats.
static float* copy_floats(const float* values, int count) {
    float* copy = new float[size_t(count)];
    std::memcpy(copy, values, sizeof(float) * size_t(count));
    return copy;
}

// Positions and texture coordinates are copied, so a mesh whose vertices are rewritten leaves the
// asset intact and two meshes can be built from one asset. An asset of 100 vertices gives two
// arrays of 300 floats. The index and seam tables are passed on as the asset's own pointers.
mesh_record* build_asset_mesh(const mesh_asset& asset, uint32_t flags) {
    return build_mesh(asset.indices, copy_floats(asset.positions, 3 * asset.vertex_count),
                      copy_floats(asset.texcoords, 3 * asset.vertex_count), nullptr, asset.normal_indices,
                      asset.seam_pairs, asset.vertex_count, asset.triangle_count, asset.seam_count, flags);
}

// A point drawn uniformly on the square -4..4 (x, z), with its distance from the origin.
static void draw_field_point(float* x, float* z, float* distance) {
    *x = 8.0f * random_unit() - 4.0f;
    *z = 8.0f * random_unit() - 4.0f;
    *distance = float(std::sqrt(double(*x * *x + *z * *z)));
}

// Redraws each point until it lies within 3.4 of the origin, which spreads the impacts evenly over
// that disc and keeps them at least 0.6 inside the particles' rim at 4.
static void make_field_impacts() {
    for (field_impact& impact : field_impacts) {
        float x, z, distance;
        do
            draw_field_point(&x, &z, &distance);
        while (distance > 3.4f);
        // The start falls between 2 and 12 and the duration between 0.3 and 0.6, so their sum
        // stays at or below 12.6.
        impact.start = 10.0f * random_unit() + 2.0f;
        impact.duration = 0.3f * random_unit() + 0.3f;
        impact.x = x;
        impact.z = z;
    }
}

// Starts again from zero, so another call replaces the whole field. Points of the square outside
// the disc of radius 4 are thrown away, about one in five, and the loop runs until the arrays are
// full.
void scatter_field_particles() {
    field_particle_count = 0;
    while (field_particle_count < field_particle_capacity) {
        float x, z, distance;
        draw_field_point(&x, &z, &distance);
        // A rejected point leaves the count alone, so the next one fills the same slot. It uses
        // two random numbers where an accepted point uses three.
        if (distance > 4.0f)
            continue;
        const int i = field_particle_count;
        field_base_positions[i][0] = x;
        field_base_positions[i][1] = 0.0f;
        field_base_positions[i][2] = z;
        // Between 0.65 and 1, which is the final size for points up to radius 3.
        float size = 1.0f - 0.35f * random_unit();
        // The outer ring grows from nothing at radius 3 to four times the size at the rim.
        if (distance > 3.0f)
            size = (distance - 3.0f) * 4.0f * size;
        field_base_sizes[i] = size;
        field_particle_count++;
    }
    draw_loading_bar();
}

void run_field_precalc() {
    field_particle_texture = make_blur_atlas("data/mc_normal.jpg", "data/mc_normal.jpg", 0.0f, 0);
    stone_plain_texture = load_texture("data/stone.jpg", nullptr, 1, 1, 1, 0);
    hold_undrawn_resource(build_asset_mesh(mesh_asset_6, 0));
    hold_undrawn_resource(build_asset_mesh(mesh_asset_7, 0));
    // Impacts and particles both draw from random_unit, so swapping these two calls would change
    // both layouts.
    make_field_impacts();
    scatter_field_particles();
    draw_loading_bar();
}

// Overwrites the four clock pointers without releasing what they pointed to. A caller that still
// needs the old records must save them first.
static void load_clock_set() {
    clock_base_texture = load_texture("data/clockbase.jpg", nullptr, 1, 1, 1, 0);
    clock_seconds_texture = load_texture("data/clockseconds.jpg", nullptr, 1, 1, 1, 0);
    clock_minutes_texture = load_texture("data/clockminutes.jpg", nullptr, 1, 1, 1, 0);
    clock_hours_texture = load_texture("data/clockhours.jpg", nullptr, 1, 1, 1, 0);
}

void load_resources() {
    titlescreen_texture = load_texture("data/titlescreen.jpg", nullptr, 1, 1, 1, 0);
    end_texture = load_texture("data/end.jpg", nullptr, 1, 1, 1, 0);
    teksti_texture = load_texture("data/teksti.jpg", nullptr, 1, -1, 1, 0);
    noise1_texture = load_texture("data/noise1.jpg", "data/noise1.jpg", 1, -1, 1, 0);
    stone_texture = load_texture("data/stone.jpg", "data/stone.jpg", 1, -1, 1, 0);
    suolib_texture = load_texture("data/suolib.jpg", "data/suolib.jpg", 1, -1, 1, 0);
    suolib2_texture = load_texture("data/suolib2.jpg", "data/suolib2.jpg", 1, -1, 1, 0);
    // The first clock set is loaded and replaced: only the second one is kept.
    load_clock_set();
    // Saves the first set's pointers before the next call overwrites them.
    for (const texture_record* texture :
         {clock_base_texture, clock_seconds_texture, clock_minutes_texture, clock_hours_texture})
        hold_undrawn_resource(texture);
    load_clock_set();
    hold_undrawn_resource(load_texture("data/quarterrim.jpg", nullptr, 1, 1, 1, 0));
    ring_mesh = build_asset_mesh(mesh_asset_1, 0);
    skysphere_texture = load_texture("data/skysphere1.jpg", "data/skysphere1a.jpg", 1, 1, 1, 0);
    hold_undrawn_resource(load_texture("data/skysphere1.jpg", nullptr, 1, 1, 1, 0));
    sky_dome_mesh = build_asset_mesh(mesh_asset_2, 0);

    draw_loading_bar();
    // Cg compiles a program for a given profile, so the profiles are chosen before the programs
    // are loaded.
    select_cg_profiles();
    draw_loading_bar();
    load_cg_programs();

    hold_undrawn_resource(make_noise_texture(256, 256, TEX_NO_MIPMAP));
    olay2_texture = load_texture("data/olay2.jpg", nullptr, 1, -1, 1, 0);
    metal_texture_a = load_texture("data/metal.jpg", nullptr, 1, 1, 1, 0);
    metal_texture_b = load_texture("data/metal.jpg", nullptr, 1, 1, 1, 0);
    // The sheet has 8 x 8 cells, each an eighth of the picture wide and high: cell (3, 2) covers s
    // 0.375 to 0.5 and t 0.25 to 0.375.
    fire_atlas = load_particle_atlas("data/explotex1.jpg", "data/explotex1b_a.jpg", 8, 8, 0);
    dust_atlas = load_particle_atlas("data/dust1a.jpg", "data/dust1a.jpg", 8, 8, 0);
    hold_undrawn_resource(load_particle_atlas("data/explotex1.jpg", "data/explotex1b_a.jpg", 8, 8, 0));
    for (int step = 0; step < 3; step++)
        draw_loading_bar();

    tube_mesh = make_tube_mesh(32, 32, 0);
    // Copied straight after the build, before a scene can change the mesh. This relies on the tube
    // having texture coordinates, since a mesh record may hold null there.
    tube_rest_texcoords = copy_floats(tube_mesh->texcoords, 3 * tube_mesh->vertex_count);
    tube_rest_positions = copy_floats(tube_mesh->positions, 3 * tube_mesh->vertex_count);
    tube_colour_texture = load_texture("data/suolib2.jpg", nullptr, 1, 1, 1, 0);
    tube_normal_map = load_texture("data/suolin2.jpg", nullptr, 1, 1, 1, 0);
    run_field_precalc();
    draw_loading_bar();

    glow_pyramid = make_render_target_chain();
    spare_glow_chain = make_render_target_chain();
    main_target = make_render_target();
    second_target = make_render_target();
    hold_undrawn_resource(make_render_target());
    hold_undrawn_resource(make_cube_mesh(1.0f, 0));
    hold_undrawn_resource(make_square_tube_mesh(1.0f, 0));
    hold_undrawn_resource(make_sphere_mesh(16, 16, 0));
    hold_undrawn_resource(make_sphere_mesh(8, 8, 0));
    plate_mesh = make_tiled_grid_mesh(1, 1, 2.5f, 2.5f, 0);
    hold_undrawn_resource(make_tiled_grid_mesh(30, 30, 1.5f, 1.5f, 0));
    hold_undrawn_resource(make_grid_mesh(30, 30, 1.5f, 1.5f, 0));
    hold_undrawn_resource(make_tube_mesh(32, 4, 0));
    // RS_FLAT is also a build flag within mesh_flags_mask, so it is given here when the mesh is
    // built and not only at draw time.
    debris_mesh_1 = build_asset_mesh(mesh_asset_3, RS_FLAT);
    debris_mesh_2 = build_asset_mesh(mesh_asset_4, RS_FLAT);
    debris_mesh_3 = build_asset_mesh(mesh_asset_5, RS_FLAT);
}

// Both chains are dereferenced, so they must exist by now. The extra target handed to
// hold_undrawn_resource is not cleared.
void clear_render_targets() {
    for (const texture_record* target : {main_target, second_target})
        clear_render_target(target);
    for (const render_target_chain* chain : {glow_pyramid, spare_glow_chain}) {
        for (int level = 0; level < chain->count; level++)
            clear_render_target(&chain->levels[level]);
    }
}
