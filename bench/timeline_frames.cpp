// run_timeline_frame per scene at 640 x 480 (4:3 monitor, 640 x 360 picture), headless on the offline path.
// Run from the build directory: ./bench/bench_timeline_frames. Each frame ends with glFinish so the time
// includes the GPU's work. Counters: full-picture passes and frame-to-texture copies of the last frame.
#include "measure/frame_costs.h"
#include "render/gl.h"
#include "shell/offline.h"
#include "shell/options.h"
#include "shell/show.h"
#include "timeline/timeline.h"

#include <benchmark/benchmark.h>

static void open_bench_show() {
    static bool opened;
    if (opened)
        return;
    launch_options options;
    options.clock_seconds = 10 * 3600 + 8 * 60;
    options.width = 640;
    options.height = 480;
    options.monitor_aspect = 4.0f / 3.0f;
    open_show(options, show_mode::headless);
    opened = true;
}

static void frame_at(benchmark::State& state, double seconds) {
    open_bench_show();
    frame_plan plan;
    for (int k = 30; k > 0; k--)
        render_offline_frame(seconds - k / 60.0, &plan);
    for (auto _ : state) {
        render_offline_frame(seconds, &plan);
        glFinish();
    }
    // The executed plan's counts, in whole pictures' areas, as --benchmark reports them.
    const frame_costs costs = cost_frame(plan, current_target_shares());
    state.counters["passes"] = costs.fills;
    state.counters["copies"] = costs.copies;
}

// Seconds inside each scene's window: field 9.5 s (t 1.45), texture layers 15 s (2.28), tunnel 30 s (4.56),
// clock 26.5 s (4.03, the flash over the tunnel), and a heavy moment: 64.5 s (9.81, field with ring 2,
// UV and overbright).
BENCHMARK_CAPTURE(frame_at, field, 9.5)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(frame_at, layers, 15.0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(frame_at, tunnel, 30.0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(frame_at, clock, 26.5)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(frame_at, heavy_field, 64.5)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
