// capture.cpp -- cost per frame of a capture (read-back + encoding overlapping the rendering) against rendering
// alone, at 640x480 and 1280x720, headless on Mesa. Run from build/: ./bench/bench_capture [frames] [layers]
// `layers` draws the test pattern that many times per frame, standing in for a renderer of the show's weight.
#include "capture_pattern.h"
#include "gl_context.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "render/gl.h"
#include "render/readback.h"
#include "shell/capture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

// Times the same run of frames five ways for each picture size and prints one table row: rendered
// alone, read back with the PBO flag on and then off, and captured to mp4 and to webm. The frame
// and layer counts are set from the command line before the first run and shared by all the
// timings, so the columns can be compared.
static int bench_frames = 300;
static int pattern_layers = 1;

static void render_frame(double seconds) {
    for (int layer = 0; layer < pattern_layers; layer++)
        draw_capture_test_pattern(seconds + layer * 0.001);
}

static double per_frame_ms(double started) { return (platform_seconds() - started) * 1000.0 / bench_frames; }

static double render_alone() {
    const double started = platform_seconds();
    for (int k = 0; k < bench_frames; k++) {
        render_frame(k / 60.0);
        // Waiting here keeps the rendering of a frame from running on past the last clock reading.
        glFinish();
    }
    return per_frame_ms(started);
}

static double render_and_read(int width, int height, bool pbo) {
    readback_init(width, height, pbo);
    const double started = platform_seconds();
    for (int k = 0; k < bench_frames; k++) {
        render_frame(k / 60.0);
        readback_frame();
    }
    // The finish counts as part of reading; set-up and release stay outside the clock.
    readback_finish();
    const double ms = per_frame_ms(started);
    readback_release();
    return ms;
}

static double capture(int width, int height, const std::vector<int16_t>& pcm, const char* path) {
    // The samples are interleaved stereo, so the sound's length in frames is half the vector's
    // size; 300 pictures at 60 per second ask for 5 s.
    capture_request request{path, width, height, 60, 0.0, bench_frames / 60.0, pcm.data(), int64_t(pcm.size() / 2)};
    const double started = platform_seconds();
    if (run_capture(request, render_frame) != 0)
        std::exit(1);
    const double ms = per_frame_ms(started);
    unlink(path);
    return ms;
}

int main(int argc, char** argv) {
    if (argc > 1)
        bench_frames = std::max(10, std::atoi(argv[1]));
    if (argc > 2)
        pattern_layers = std::max(1, std::atoi(argv[2]));
    open_test_gl_context(1280, 720);
    std::vector<int16_t> pcm(size_t(bench_frames / 60.0 * sound_rate + 1) * 2);
    // i / 2 gives both channels the same sample, a sine with a period of about 100 sound frames (2
    // pi / 0.0627).
    for (size_t i = 0; i < pcm.size(); i++)
        pcm[i] = int16_t(6000.0 * std::sin(double(i / 2) * 0.0627));
    static const int sizes[][2] = {{640, 480}, {1280, 720}};
    std::printf("%d frames per row, ms per frame (test pattern x %d)\n", bench_frames, pattern_layers);
    std::printf("%-10s %8s %10s %10s %12s %12s %9s\n", "size", "render", "+PBO read", "+glRead", "capture mp4",
                "capture webm", "mp4 cost");
    for (const auto& size : sizes) {
        glViewport(0, 0, size[0], size[1]);
        const double render = render_alone();
        const double pbo = render_and_read(size[0], size[1], true);
        const double plain = render_and_read(size[0], size[1], false);
        const double mp4 = capture(size[0], size[1], pcm, "/tmp/tesk_bench_capture.mp4");
        const double webm = capture(size[0], size[1], pcm, "/tmp/tesk_bench_capture.webm");
        // The last column is the extra time over rendering alone: 12 ms against 10 ms prints 20%.
        std::printf("%4dx%-5d %8.2f %10.2f %10.2f %12.2f %12.2f %8.0f%%\n", size[0], size[1], render, pbo, plain, mp4,
                    webm, (mp4 / render - 1.0) * 100.0);
    }
    return 0;
}
