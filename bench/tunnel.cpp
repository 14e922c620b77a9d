// Tunnel scene cost at 640x480 (4:3) headless, split into the debris field, the tube's rewrite and recompile,
// and the five tube draws. With --png DIR it first writes the scene at a few moments and brightness values.
// Run from the build directory: ./bench/bench_tunnel [--png DIR] [benchmark options]
#include "gl_context.h"
#include "scenes/tunnel.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "resources/loader.h"
#include "resources/texture.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The drawing benchmarks load the show and then repeat begin_scene_frame, one portion of the scene
// and finish, so that the parts can be set against the whole scene's time. The tube's rewrite is
// timed apart from its draws, which reuse a tube built once before their loop. The picture mode
// draws whole scenes through the same frame set-up, then takes its two arguments out of argv so
// that the benchmark library sees just its own options.
static void load_show() { load_test_show(); }

// The frame as the director starts it: default state, cleared, drawing into main_target's viewport.
static void begin_scene_frame() {
    reset_frame_state(no_fill_colour);
    current_render_target = main_target;
}

static void finish(benchmark::State& state) {
    // Waits for the queued GL work so that it falls inside the iteration being timed. The error
    // check after it marks the benchmark as failed, so a broken draw does not pass for a fast one.
    glFinish();
    if (glGetError() != GL_NO_ERROR)
        state.SkipWithError("GL error");
}

static float bench_time(benchmark::State& state) { return 4.2f + 0.013f * float(state.iterations() % 100); }

static void BM_Scene(benchmark::State& state) {
    load_show();
    for (auto _ : state) {
        begin_scene_frame();
        draw_tunnel_scene(bench_time(state), 1, 8.0f);
        finish(state);
    }
}
BENCHMARK(BM_Scene)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_Debris(benchmark::State& state) {
    load_show();
    for (auto _ : state) {
        begin_scene_frame();
        const float t = bench_time(state);
        const camera view = tunnel_camera(t, 1);
        set_camera(view);
        static const float drift[3] = {0.0f, 0.0f, -13.0f}, box[3] = {0.1f, 0.1f, 0.25f};
        draw_debris_field(t, view, view.eye, view.centre, drift, box, 1.5f);
        finish(state);
    }
}
BENCHMARK(BM_Debris)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_TubeUpdateAndRecompile(benchmark::State& state) {
    load_show();
    for (auto _ : state) {
        // No frame is begun here, as the loop draws no scene; finish waits for whatever GL work
        // the update queued.
        update_tube(bench_time(state));
        finish(state);
    }
}
BENCHMARK(BM_TubeUpdateAndRecompile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_TubeDraws(benchmark::State& state) {
    load_show();
    // Built before the loop, so the draws have a tube and its cost stays out of their time.
    update_tube(4.2f);
    for (auto _ : state) {
        begin_scene_frame();
        const float t = bench_time(state);
        const camera view = tunnel_camera(t, 1);
        const float fog[4] = {0.5f, 0.7f, 1.0f, 1.0f};
        // begin_scene_frame resets the state in each iteration, so the fog has to be enabled again
        // inside the loop.
        enable_linear_fog(fog, 0.0f, tunnel_fog_end(t));
        set_camera(view);
        draw_tube_copies(t, view, 8.0f);
        finish(state);
    }
}
BENCHMARK(BM_TubeDraws)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static bool write_png(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a non-zero result, and the structures and
    // the file are then released. Create no object with a destructor below this point, because the
    // jump would skip its clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // 8 bits for each of three channels matches the tightly packed 3 bytes per pixel that the row
    // pointers step through.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = height - 1; y >= 0; y--)   // GL rows run bottom-up
        png_write_row(png, rgb.data() + size_t(y) * size_t(width) * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

// The moments of the pictures: scene time and camera variant, each at four brightness values.
static void write_pictures(const std::string& dir) {
    load_show();
    static const struct {
        float t;
        int variant;
    } moments[] = {{0.0f, 1}, {2.0f, 1}, {4.2f, 1}, {7.3f, 1}, {10.1f, 1}, {10.2f, 0}};
    static const float brightness[] = {0.0f, 2.0f, 8.0f, 20.0f};
    // The scales cut the target's size down to the part that is read: a width of 1024 at scale
    // 0.625 would give 640 columns. The conversion to int truncates.
    const int width = int(float(main_target->width) * main_target->scale_s);
    const int height = int(float(main_target->height) * main_target->scale_t);
    std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
    for (const auto& moment : moments)
        for (float bri : brightness) {
            begin_scene_frame();
            draw_tunnel_scene(moment.t, moment.variant, bri);
            // Rows must be packed without padding, because rgb is sized and indexed at exactly
            // width x 3 bytes per row.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
            char name[96];
            // The leading slash joins the name to dir. Scene time 4.2, variant 1 and brightness 8
            // give "/tunnel_t04.20_v1_bri08.png".
            std::snprintf(name, sizeof name, "/tunnel_t%05.2f_v%d_bri%02d.png", double(moment.t), moment.variant,
                          int(bri));
            if (!write_png(dir + name, width, height, rgb))
                std::fprintf(stderr, "cannot write %s%s\n", dir.c_str(), name);
        }
}

int main(int argc, char** argv) {
    // The bound ensures that a directory follows "--png"; as the last argument it is left for the
    // benchmark library.
    for (int i = 1; i + 1 < argc; i++)
        if (std::strcmp(argv[i], "--png") == 0) {
            write_pictures(argv[i + 1]);
            // Moves the later arguments down by two, including the null that ends argv. With argc
            // 4 and i = 1, argv[3] goes to 1 and the null at 4 goes to 2, leaving argc 2.
            for (int j = i; j + 2 <= argc; j++)
                argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
