// Load-time texture filters: the gamma-correct mipmap chain and the bokeh blur of the blur atlas.
#include "gl_context.h"
#include "render/gl.h"
#include "resources/procedural.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

// Times two texture filters on a repeatable noise picture. Each benchmark builds its input once
// before the timed loop and then runs one filter per iteration: the mipmap upload, which needs the
// GL context opened and a texture bound first, or the blur, which works from one memory buffer to
// another. The generator restarts from the same seed, so runs are comparable.
static std::vector<uint8_t> test_picture(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    uint32_t seed = 1;
    for (uint8_t& byte : pixels) {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    return pixels;
}

static void upload_mipmaps(benchmark::State& state) {
    open_test_gl_context();
    const int size = int(state.range(0));
    const std::vector<uint8_t> picture = test_picture(size, size);
    std::vector<uint8_t> pixels(picture.size());
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    for (auto _ : state) {
        // A fresh copy gives each iteration the same input, whatever the upload leaves in the
        // buffer; its cost is part of the measured time.
        std::memcpy(pixels.data(), picture.data(), picture.size());
        upload_mipmaps_gamma(size, size, pixels.data());
    }
    glDeleteTextures(1, &name);
}
BENCHMARK(upload_mipmaps)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

// The widest blur of the atlas: level 9 at blur amount 1, pow (10 / 11, 1.5) x 0.1 of the width.
static void blur_widest_level(benchmark::State& state) {
    const int size = 256;
    const std::vector<uint8_t> picture = test_picture(size, size);
    std::vector<uint8_t> out(picture.size());
    // This comes to about 0.0867, or some 22 pixels of the 256-pixel width.
    const float fraction = float(std::pow(10.0 / 11.0, 1.5)) * 0.1f;
    for (auto _ : state)
        bokeh_blur(picture.data(), out.data(), fraction, size, size);
    benchmark::DoNotOptimize(out.data());
}
BENCHMARK(blur_widest_level)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
