// burst_resources.cpp -- the loader's burst resources without the rest of the loading sequence
#include "burst_resources.h"

#include "gl_context.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/loader.h"
#include "resources/mesh.h"
#include "resources/procedural.h"
#include "resources/texture.h"
#include "core/screen.h"

#include "assets/mesh_assets.h"

// Loads just the textures, atlases and meshes of a burst into the loader's globals. The GL context
// is opened first because the textures are made in it. A debris mesh that already exists marks the
// work as done, so later calls return early.
void load_burst_resources() {
    open_test_gl_context();
    if (debris_mesh_1)
        return;
    // Kept if it exists, since load_test_show makes the same texture under the same check.
    if (!white_texture)
        white_texture = make_solid_texture(1, 1, 255, 255, 255, 255, 1.0f, 1.0f, 1.0f, TEX_NO_MIPMAP);
    metal_texture_a = load_texture("data/metal.jpg", nullptr, 1, 1, 1, 0);
    metal_texture_b = load_texture("data/metal.jpg", nullptr, 1, 1, 1, 0);
    fire_atlas = load_particle_atlas("data/explotex1.jpg", "data/explotex1b_a.jpg", 8, 8, 0);
    dust_atlas = load_particle_atlas("data/dust1a.jpg", "data/dust1a.jpg", 8, 8, 0);
    debris_mesh_1 = build_asset_mesh(mesh_asset_3, RS_FLAT);
    debris_mesh_2 = build_asset_mesh(mesh_asset_4, RS_FLAT);
    debris_mesh_3 = build_asset_mesh(mesh_asset_5, RS_FLAT);
}
