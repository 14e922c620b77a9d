// Loading time: the whole sequence first (as a start-up sees it), then each kind of work on its own.
// Run from the build directory: ./bench/bench_loader (SDL's offscreen driver is chosen when none is set).
#include "core/screen.h"
#include "gl_context.h"
#include "render/cg_registry.h"
#include "render/frame.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/loader.h"
#include "resources/mesh.h"
#include "resources/procedural.h"
#include "resources/texture.h"

#include "assets/mesh_assets.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// Times the loading sequence as a whole, then its parts separately, as benchmarks that run in the
// order they are registered. The whole load comes first, so it meets a fresh process, and it also
// opens the GL context and sets the letterbox scale, which the later benchmarks rely on without
// opening their own. The image benchmarks share one table of files and are meant to be subtracted
// from each other: decoding, then loading as textures, then the same with mipmaps.
static void open_context() {
    open_test_gl_context();
    letterbox_scale = 0.75f;
    update_copy_size();
}

// The image loads of the sequence (colour, alpha), atlases and field images included.
static const struct {
    // Paths may repeat from row to row, and each repeat is work of its own: the four clock images
    // stand here twice and are decoded twice a pass.
    const char* colour;
    // Null where the image has no alpha file.
    const char* alpha;
} image_rows[] = {
    {"data/titlescreen.jpg", nullptr},
    {"data/end.jpg", nullptr},
    {"data/teksti.jpg", nullptr},
    {"data/noise1.jpg", "data/noise1.jpg"},
    {"data/stone.jpg", "data/stone.jpg"},
    {"data/suolib.jpg", "data/suolib.jpg"},
    {"data/suolib2.jpg", "data/suolib2.jpg"},
    {"data/clockbase.jpg", nullptr},
    {"data/clockseconds.jpg", nullptr},
    {"data/clockminutes.jpg", nullptr},
    {"data/clockhours.jpg", nullptr},
    {"data/clockbase.jpg", nullptr},
    {"data/clockseconds.jpg", nullptr},
    {"data/clockminutes.jpg", nullptr},
    {"data/clockhours.jpg", nullptr},
    {"data/quarterrim.jpg", nullptr},
    {"data/skysphere1.jpg", "data/skysphere1a.jpg"},
    {"data/skysphere1.jpg", nullptr},
    {"data/olay2.jpg", nullptr},
    {"data/metal.jpg", nullptr},
    {"data/metal.jpg", nullptr},
    {"data/explotex1.jpg", "data/explotex1b_a.jpg"},
    {"data/dust1a.jpg", "data/dust1a.jpg"},
    {"data/explotex1.jpg", "data/explotex1b_a.jpg"},
    {"data/suolib2.jpg", nullptr},
    {"data/suolin2.jpg", nullptr},
    {"data/stone.jpg", nullptr},
};

static void BM_WholeLoad(benchmark::State& state) {
    // Outside the loop, so making the context is not part of the time.
    open_context();
    for (auto _ : state)
        load_resources();
}
// A single pass, because a second one would find the files already in the system's cache.
BENCHMARK(BM_WholeLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_JpegDecode(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& row : image_rows) {
            int width, height;
            // The 27 rows hold 8 alpha paths, so a pass makes 35 decodes; a row that names one
            // file in both columns decodes it twice.
            for (const char* path : {row.alpha, row.colour})
                if (path)
                    std::free(load_jpeg(path, &width, &height));
        }
}
BENCHMARK(BM_JpegDecode)->Iterations(3)->Unit(benchmark::kMillisecond);

// With TEX_NO_MIPMAP the difference to the decode is the padding and the level-0 upload.
static void BM_TexturesWithoutMipmaps(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& row : image_rows)
            load_texture(row.colour, row.alpha, 1, 1, 1, TEX_NO_MIPMAP);
}
BENCHMARK(BM_TexturesWithoutMipmaps)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same calls as above but for the flag, so the time added is that of the mipmaps.
static void BM_TexturesWithMipmaps(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& row : image_rows)
            load_texture(row.colour, row.alpha, 1, 1, 1, 0);
}
BENCHMARK(BM_TexturesWithMipmaps)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_BlurAtlas(benchmark::State& state) {
    for (auto _ : state)
        make_blur_atlas("data/mc_normal.jpg", "data/mc_normal.jpg", 0.0f, 0);
}
BENCHMARK(BM_BlurAtlas)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_NoiseTexture(benchmark::State& state) {
    for (auto _ : state)
        make_noise_texture(256, 256, TEX_NO_MIPMAP);
}
BENCHMARK(BM_NoiseTexture)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_MeshesAndLists(benchmark::State& state) {
    // The reported time is the sum for 16 meshes, 7 from assets and 9 generated, not the cost of
    // one.
    for (auto _ : state) {
        for (const mesh_asset* asset : {&mesh_asset_1, &mesh_asset_2, &mesh_asset_6, &mesh_asset_7})
            build_asset_mesh(*asset, 0);
        for (const mesh_asset* asset : {&mesh_asset_3, &mesh_asset_4, &mesh_asset_5})
            build_asset_mesh(*asset, RS_FLAT);
        make_tube_mesh(32, 32, 0);
        make_cube_mesh(1.0f, 0);
        make_square_tube_mesh(1.0f, 0);
        make_sphere_mesh(16, 16, 0);
        make_sphere_mesh(8, 8, 0);
        make_tiled_grid_mesh(1, 1, 2.5f, 2.5f, 0);
        make_tiled_grid_mesh(30, 30, 1.5f, 1.5f, 0);
        make_grid_mesh(30, 30, 1.5f, 1.5f, 0);
        make_tube_mesh(32, 4, 0);
    }
}
BENCHMARK(BM_MeshesAndLists)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_Programs(benchmark::State& state) {
    for (auto _ : state) {
        select_cg_profiles();
        load_cg_programs();
    }
}
BENCHMARK(BM_Programs)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_RenderTargets(benchmark::State& state) {
    for (auto _ : state) {
        // Two chains and three single targets make up one pass, so the time is for all five calls.
        make_render_target_chain();
        make_render_target_chain();
        for (int i = 0; i < 3; i++)
            make_render_target();
    }
}
BENCHMARK(BM_RenderTargets)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_FieldParticles(benchmark::State& state) {
    for (auto _ : state)
        scatter_field_particles();
}
BENCHMARK(BM_FieldParticles)->Iterations(3)->Unit(benchmark::kMillisecond);

// Each step clears, draws and presents a frame.
static void BM_LoadingBarSteps(benchmark::State& state) {
    // One pass is 56 steps, so a result of 112 ms would mean 2 ms a step.
    for (auto _ : state)
        for (int step = 0; step < 56; step++)
            draw_loading_bar();
}
BENCHMARK(BM_LoadingBarSteps)->Iterations(3)->Unit(benchmark::kMillisecond);

// Supplies main, which also reads the library's flags; a filter that drops BM_WholeLoad drops its
// open_context call too.
BENCHMARK_MAIN();
