// Particle engines: the radix sort against std::stable_sort, one field-sized draw split by timing scope, and
// the field scene's 100 bursts at their busiest. Run from the build directory: ./bench/bench_particles
// ./bench/bench_particles --pictures=DIR writes bursts.ppm, bursts_young.ppm and field.ppm instead of measuring.
#include "burst_resources.h"
#include "gl_context.h"
#include "particles/explosion.h"
#include "particles/particle_engine.h"
#include "core/profile.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "resources/loader.h"
#include "resources/procedural.h"
#include "resources/texture.h"
#include "scenes/field.h"
#include "core/screen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Two kinds of measurement share this code. The sort benchmarks refill the shared
// depth_pair_buffer from one fixed random set and time a single sort of it. The drawing benchmarks
// go through time_frames, which prepares resources and camera, clears the profile, and times
// clear, draw and glFinish as one frame. report_scopes then reads the scopes gathered in those
// frames, so it has to come after time_frames in the same benchmark. The picture mode reuses the
// same view set-up and draw helpers, untimed, and reads the pixels back.
static std::vector<depth_pair> random_pairs(int count) {
    // The fixed seed gives both sorts the same keys, so their times can be compared.
    std::mt19937 random(1);
    // The range puts both signs among the depths: about 1 in 31 is negative.
    std::uniform_real_distribution<float> depth(-1.0f, 30.0f);
    std::vector<depth_pair> pairs(count);
    for (int i = 0; i < count; i++)
        pairs[i] = {depth(random), i};
    return pairs;
}

// The same random pairs copied in before every sort, outside the timing.
template <class F>
static void time_sort(benchmark::State& state, F sort) {
    const std::vector<depth_pair> pairs = random_pairs(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // A sort leaves the buffer ordered, so without this copy later iterations would time
        // already sorted input. The buffer must have room for the largest count registered below,
        // 262144 pairs.
        std::memcpy(depth_pair_buffer, pairs.data(), pairs.size() * sizeof(depth_pair));
        state.ResumeTiming();
        sort(int(pairs.size()));
        benchmark::DoNotOptimize(depth_pair_buffer[0]);
    }
}

static void BM_RadixSort(benchmark::State& state) {
    time_sort(state, [](int count) { radix_sort_depth_pairs(count); });
}
BENCHMARK(BM_RadixSort)->Arg(10000)->Arg(262144)->Unit(benchmark::kMicrosecond);

static void BM_StableSort(benchmark::State& state) {
    time_sort(state, [](int count) {
        std::stable_sort(depth_pair_buffer, depth_pair_buffer + count,
                         [](const depth_pair& a, const depth_pair& b) { return a.key < b.key; });
    });
}
BENCHMARK(BM_StableSort)->Arg(10000)->Arg(262144)->Unit(benchmark::kMicrosecond);

// What a scope costs when nobody reads it.
static void BM_ProfileScope(benchmark::State& state) {
    for (auto _ : state)
        profile_end(profile_begin(vertex_build_scope));
}
BENCHMARK(BM_ProfileScope);

// The show's 640 x 480 window on a 4:3 monitor: a 640 x 360 letterboxed picture.
static void open_show_view() {
    load_burst_resources();
    monitor_aspect = 4.0f / 3.0f;
    // A 16:9 picture on a 4:3 monitor takes (4/3) / (16/9) = 0.75 of the height: 480 x 0.75 = 360
    // rows.
    letterbox_scale = 0.75f;
    current_render_target = nullptr;
    // The texture handle doubles as the done flag. The benchmark library may call a benchmark
    // function several times while it settles the iteration count, and the particles are set up on
    // the first pass alone.
    if (!field_particle_texture) {
        field_particle_texture = make_blur_atlas("data/mc_normal.jpg", "data/mc_normal.jpg", 0.0f, 0);
        scatter_field_particles();
        rest_field_particles();
    }
}

static camera field_camera() {
    camera view = make_default_camera(1.0f);
    const float eye[3] = {0.0f, 2.2f, -5.5f}, centre[3] = {0.0f, 0.0f, 0.0f};
    std::memcpy(view.eye, eye, sizeof eye);
    std::memcpy(view.centre, centre, sizeof centre);
    view.fov = 60.0f;
    return view;
}

static void draw_field(const camera& view, float size_scale = 0.3f) {
    // Alpha blending depends on the drawing order, hence the sort flag.
    draw_particles(&field_positions[0][0], nullptr, field_rotations, field_sizes, nullptr, field_particle_count, view,
                   field_particle_texture, 1.0f, size_scale, 1.0f, PARTICLE_SORT | PARTICLE_ROTATE, RS_BLEND_ALPHA);
}

static void clear_frame(float r, float g, float b) {
    glViewport(0, 0, screen_width, screen_height);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Comes last so that the draws after a clear use the picture's viewport, not the full-screen
    // one set above.
    set_viewport();
}

// Milliseconds per iteration of each timing scope, beside the whole.
static void report_scopes(benchmark::State& state, std::initializer_list<profile_scope> scopes) {
    // The totals run from the profile_reset in time_frames, so the division gives a mean per
    // frame: 0.5 s over 10 iterations reads as 50 ms.
    for (const profile_scope scope : scopes)
        state.counters[std::string(scope.name) + "_ms"] =
            benchmark::Counter(profile_seconds(scope) * 1e3 / double(state.iterations()));
}

// The rasteriser's work, waited for at the end of each frame.
static const profile_scope finish_scope = {"glFinish"};

// Frames of draw() with the rasteriser's work in finish_scope.
template <class F>
static void time_frames(benchmark::State& state, const camera& view, F draw) {
    open_show_view();
    set_camera(view);
    // Reset after the set-up, so that scopes entered while loading do not count towards the
    // frames.
    profile_reset();
    for (auto _ : state) {
        clear_frame(0, 0, 0);
        draw();
        profile_node* scope = profile_begin(finish_scope);
        // GL may queue commands and return early; without this wait a frame's work could spill
        // into the next one's time.
        glFinish();
        profile_end(scope);
    }
}

// Argument: the size factor in hundredths; the show's 30, and 1 for sprites of a pixel or two (no fill cost).
static void BM_DrawParticlesField(benchmark::State& state) {
    const camera view = field_camera();
    time_frames(state, view, [&] { draw_field(view, float(state.range(0)) / 100.0f); });
    report_scopes(state, {sort_keys_scope, radix_sort_scope, vertex_build_scope, particle_draw_scope, finish_scope});
}
BENCHMARK(BM_DrawParticlesField)->Arg(30)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// The field scene's bursts: every one whose start has passed is called.
static void draw_scene_bursts(const camera& view, float scene_time) {
    // Starts lie 0.0625 apart from 1.0 to 7.1875. At scene time 7.2 all 100 have passed; at 1.3
    // just n = 0 to 4 have, the fifth starting at 1.25.
    for (int n = 0; n < 100; n++) {
        burst_params params{};
        params.start_time = 1.0f + 0.0625f * float(n);
        // Lifetimes vary between 0.7 and 1.3. At 7.2 the bursts that started before 5.9 have
        // outlived even the longest, yet they are still passed to draw_explosion_burst, so the
        // cost of finished bursts is measured too.
        params.lifetime = 1.0f + 0.3f * float(std::sin(double(0.6432f * float(n))));
        params.now = scene_time;
        params.view = view;
        params.direction[1] = 1.0f;
        params.spark_size = 0.25f;
        params.debris_scale = 0.25f;
        if (scene_time > params.start_time)
            draw_explosion_burst(params);
    }
}

// The field camera moved lower and closer, with the same centre and field of view.
static camera burst_camera() {
    camera view = field_camera();
    view.eye[1] = 0.6f;
    view.eye[2] = -4.0f;
    return view;
}

static void BM_HundredBursts(benchmark::State& state) {
    const camera view = burst_camera();
    time_frames(state, view, [&] { draw_scene_bursts(view, 7.2f); });
    report_scopes(state, {debris_scope, sparks_scope, particle_draw_scope, finish_scope});
    // profile_calls also counts from the reset, so this is the mean number of particle draws per
    // frame.
    state.counters["spark_batches"] =
        benchmark::Counter(double(profile_calls(particle_draw_scope)) / double(state.iterations()));
}
BENCHMARK(BM_HundredBursts)->Unit(benchmark::kMillisecond)->MinTime(1.0);

static void write_ppm(const std::string& path) {
    std::vector<unsigned char> rgb(size_t(screen_width) * screen_height * 3);
    // With the default alignment of 4, rows whose width x 3 is not a multiple of 4 would be
    // padded, and the read would run past the end of rgb.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, screen_width, screen_height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", screen_width, screen_height);
    // GL returns the bottom row first while PPM stores the top row first, so the rows are written
    // in reverse.
    for (int y = screen_height - 1; y >= 0; y--)
        std::fwrite(rgb.data() + size_t(y) * screen_width * 3, 1, size_t(screen_width) * 3, file);
    std::fclose(file);
}

static void write_pictures(const std::string& directory) {
    open_show_view();
    const camera bursts = burst_camera();
    clear_frame(0.35f, 0.4f, 0.5f);
    set_camera(bursts);
    draw_scene_bursts(bursts, 7.2f);
    write_ppm(directory + "/bursts.ppm");
    clear_frame(0.35f, 0.4f, 0.5f);
    set_camera(bursts);
    draw_scene_bursts(bursts, 1.3f);
    write_ppm(directory + "/bursts_young.ppm");

    const camera field = field_camera();
    clear_frame(0.35f, 0.4f, 0.5f);
    set_camera(field);
    draw_field(field);
    write_ppm(directory + "/field.ppm");
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], "--pictures=", 11) == 0) {
            // Skips the 11 characters of "--pictures=" to reach the directory. It must already
            // exist, since fopen creates no directories.
            write_pictures(argv[i] + 11);
            return 0;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
