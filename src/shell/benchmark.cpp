// benchmark.cpp -- the whole show timed headless against the fill floor
#include "shell/benchmark.h"

#include "core/screen.h"
#include "music/music.h"
#include "core/profile.h"
#include "render/arena.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "resources/loader.h"
#include "shell/display.h"
#include "shell/offline.h"
#include "shell/options.h"
#include "shell/progress.h"
#include "shell/show.h"
#include "scenes/field.h"
#include "scenes/layers.h"
#include "timeline/timeline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

static constexpr int floor_samples = 50;
static constexpr int window_count = 16;   // title, patterns 0..13, end

static double now_ms() {
    using namespace std::chrono;
    return double(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) * 1e-6;
}

// Median of n values; sorts them in place.
static double median(double* values, int n) {
    std::sort(values, values + n);
    return n > 0 ? values[n / 2] : 0.0;
}

static double percentile(double* sorted, int n, double p) {
    if (n == 0)
        return 0.0;
    const int k = int(p * double(n));
    return sorted[k < n ? k : n - 1];
}

// One textured additive pass and one copy of the whole picture, each the median of 50 timed alone.
static void measure_floor(double* pass_ms, double* copy_ms) {
    double samples[floor_samples];
    reset_frame_state(no_fill_colour);
    current_render_target = main_target;
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < floor_samples; i++) {
            glFinish();
            const double start = now_ms();
            if (pass == 0)
                draw_picture_layer(main_target, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0.5f,
                                   RS_BLEND_ADD | RS_NO_DEPTH | RS_NO_CULL);
            else
                copy_frame_to_texture(main_target);
            glFinish();
            samples[i] = now_ms() - start;
        }
        *(pass == 0 ? pass_ms : copy_ms) = median(samples, floor_samples);
    }
    current_render_target = nullptr;
}

static int window_of(float t) {
    if (title_or_end_on(t))
        return t < 1.0f ? 0 : window_count - 1;
    const int n = int(t);
    return 1 + (n < 0 ? 0 : (n > 13 ? 13 : n));
}

static const char* window_name(int w, char* text, int size) {
    if (w == 0)
        return "title";
    if (w == window_count - 1)
        return "end";
    std::snprintf(text, size, "p%d", w - 1);
    return text;
}

// TESK_BENCHMARK_FIELD_PHASES=1: the field scene's parts timed with a glFinish at each boundary (which adds
// syncs of its own, so the frame times of that run are not the plain ones).
static constexpr int field_phases = 5;
static const char* const field_phase_names[field_phases] = {"arrays", "sky", "floor", "particles", "bursts"};
static double field_phase_ms[field_phases];
static double field_phase_start;
static int field_phase_frames, field_phase_current;

// The parts need not come in their numbered order: the time goes to the part that was running.
static void time_field_phase(int phase) {
    glFinish();
    const double now = now_ms();
    if (phase > 0 && field_phase_current < field_phases)
        field_phase_ms[field_phase_current] += now - field_phase_start;
    field_phase_frames += phase == field_phases;
    field_phase_current = phase;
    field_phase_start = now;
}

struct frame_sample {
    double ms, passes, copies;
    int window;
};

struct window_sums {
    int frames;
    double ms, passes, copies, sort_s, build_s, draw_s;
};

int run_benchmark(const launch_options& options) {
    open_show(options, show_mode::headless);
    double pass_ms = 0.0, copy_ms = 0.0;
    measure_floor(&pass_ms, &copy_ms);

    const double length = music_track_seconds();
    // --stride N times every Nth step only, for a quicker look on a loaded machine; each frame still advances
    // demo time, so only the feedback carried between frames differs.
    const int stride = options.benchmark_stride;
    const int capacity = int(length * 60.0) / stride + 2;
    const int steps = int(length * 60.0) / stride + 1;
    progress_line progress;
    progress_start(&progress, "benchmark", "frames");
    const char* phases_text = std::getenv("TESK_BENCHMARK_FIELD_PHASES");
    if (phases_text && *phases_text && *phases_text != '0')
        field_phase_hook = time_field_phase;
    void* mark = tempmalloc(0);
    frame_sample* frames = static_cast<frame_sample*>(tempmalloc(sizeof(frame_sample) * size_t(capacity)));
    double* scratch = static_cast<double*>(tempmalloc(sizeof(double) * size_t(capacity)));
    window_sums sums[window_count] = {};
    int count = 0;
    for (int k = 0; count < capacity && k / 60.0 <= length && quit_signal == 0; k += stride) {
        profile_reset();
        glFinish();
        const double start = now_ms();
        frame_plan plan;
        render_offline_frame(k / 60.0, &plan);
        glFinish();
        frame_sample& f = frames[count++];
        // The counts are the executed plan's.
        f = {now_ms() - start, plan.fills, plan.copies, window_of(plan.t)};
        window_sums& s = sums[f.window];
        s.frames++;
        s.ms += f.ms;
        s.passes += f.passes;
        s.copies += f.copies;
        s.sort_s += profile_seconds("keys") + profile_seconds("teskRadixsort");
        s.build_s += profile_seconds("wtf");
        s.draw_s += profile_seconds("glDrawRangeElements") + profile_seconds("debris") + profile_seconds("sparks");
        progress_report(&progress, count, steps, nullptr, false);
    }
    progress_report(&progress, count, steps, nullptr, true);
    check_gl_error();
    // A table of part of the show would read as the whole show's; an interrupted run prints none.
    if (quit_signal != 0) {
        field_phase_hook = nullptr;
        tmpfree(mark);
        close_show();
        std::fprintf(stderr, "tesk: --benchmark interrupted by signal %d after %d frames\n", int(quit_signal), count);
        return quit_status();
    }

    std::printf("benchmark %dx%d aspect %.4f step %d/60 s fast paths %s quality %s renderer %s\n", screen_width,
                screen_height, double(monitor_aspect), stride, shortcuts_enabled() ? "on" : "off",
                headless_quality_fast() ? "fast" : "exact",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("floor pass_ms=%.3f copy_ms=%.3f (median of %d each, full picture %dx%d)\n", pass_ms, copy_ms,
                floor_samples, screen_picture_rect().width, screen_picture_rect().height);
    std::printf("%-6s %6s %8s %8s %8s %8s %7s %7s %6s %6s %6s %8s %6s\n", "window", "frames", "mean_ms", "p50_ms",
                "p95_ms", "max_ms", "passes", "copies", "sort%", "build%", "draw%", "floor_ms", "ratio");
    double show_floor = 0.0;
    for (int w = 0; w < window_count; w++) {
        const window_sums& s = sums[w];
        if (s.frames == 0)
            continue;
        int n = 0;
        for (int i = 0; i < count; i++) {
            if (frames[i].window == w)
                scratch[n++] = frames[i].ms;
        }
        const double p50 = median(scratch, n);
        const double floor_ms = (s.passes * pass_ms + s.copies * copy_ms) / s.frames;
        show_floor += s.passes * pass_ms + s.copies * copy_ms;
        const double total_s = s.ms * 1e-3;
        char text[16];
        std::printf("%-6s %6d %8.2f %8.2f %8.2f %8.2f %7.2f %7.2f %6.1f %6.1f %6.1f %8.2f %6.2f\n",
                    window_name(w, text, sizeof text), s.frames, s.ms / s.frames, p50, percentile(scratch, n, 0.95),
                    scratch[n - 1], s.passes / s.frames, s.copies / s.frames, 100.0 * s.sort_s / total_s,
                    100.0 * s.build_s / total_s, 100.0 * s.draw_s / total_s, floor_ms,
                    floor_ms > 0.0 ? p50 / floor_ms : 0.0);
    }
    for (int i = 0; i < count; i++)
        scratch[i] = frames[i].ms;
    const double p50 = median(scratch, count);
    show_floor = count > 0 ? show_floor / count : 0.0;
    std::printf("show frames=%d p50_ms=%.2f p95_ms=%.2f p50_fps=%.1f ratio=%.2f\n", count, p50,
                percentile(scratch, count, 0.95), p50 > 0.0 ? 1000.0 / p50 : 0.0,
                show_floor > 0.0 ? p50 / show_floor : 0.0);
    if (field_phase_frames > 0) {
        std::printf("field parts (mean ms over %d field frames):", field_phase_frames);
        for (int i = 0; i < field_phases; i++)
            std::printf(" %s=%.2f", field_phase_names[i], field_phase_ms[i] / field_phase_frames);
        std::printf("\n");
    }
    std::fflush(stdout);
    field_phase_hook = nullptr;
    tmpfree(mark);
    close_show();
    return 0;
}
