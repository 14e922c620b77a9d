// benchmark.cpp -- the whole show timed headless against the fill floor and the fragment floor
#include "measure/benchmark.h"

#include "core/numbers.h"
#include "core/profile.h"
#include "core/screen.h"
#include "measure/frame_costs.h"
#include "measure/frame_log.h"
#include "measure/shade_counts.h"
#include "particles/explosion.h"
#include "particles/particle_engine.h"
#include "platform/window.h"
#include "render/arena.h"
#include "render/gl.h"
#include "scenes/field.h"
#include "timeline/timeline.h"

#include <algorithm>
#include <cstdio>

static constexpr int window_count = 16;   // title, patterns 0..13, end

static double percentile(double* sorted, int n, double p) {
    if (n == 0)
        return 0.0;
    const int k = int(p * double(n));
    return sorted[k < n ? k : n - 1];
}

double class_floor_ms(double invocations, double passed, double pass_ns, double fail_ns) {
    // Fragments count whole pixels, invocations whole 4 x 4 blocks: an edge block's empty lanes fail.
    const double pass = std::min(passed, invocations);
    return (pass * pass_ns + (invocations - pass) * fail_ns) * 1e-6;
}

double fragment_floor_ms(const double invocations[shade_class_count], const double passed[shade_class_count],
                         const double pass_ns[shade_class_count], const double fail_ns[shade_class_count],
                         double copies, double copy_ms) {
    double ms = copies * copy_ms;
    for (int c = 0; c < shade_class_count; c++)
        ms += class_floor_ms(invocations[c], passed[c], pass_ns[c], fail_ns[c]);
    return ms;
}

static double sorted_median(double* values, int n) {
    std::sort(values, values + n);
    return percentile(values, n, 0.5);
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

static double picture_pixels() { return double(screen_picture_rect().width) * double(screen_picture_rect().height); }

// The fragment counts are on: the driver has the queries and TESK_BENCHMARK_NO_QUERIES is not set.
static bool counting;

// TESK_BENCHMARK_FIELD_PHASES=1: the field scene's parts timed with a glFinish at each boundary (which adds
// syncs of its own, so the frame times of that run are not the plain ones).
static bool field_parts_timed;
static double field_part_ms[field_part_count], field_part_start;
static int field_part_frames, field_part_current = -1;

// The field's part that was running ends, and `part` begins (-1: the scene has ended). The parts need not come
// in their numbered order: the time goes to the part that was running.
static void time_field_boundary(int part) {
    glFinish();
    const double now = platform_seconds() * 1e3;
    if (field_part_current >= 0)
        field_part_ms[field_part_current] += now - field_part_start;
    field_part_frames += part < 0;
    field_part_current = part;
    field_part_start = now;
}

// TESK_BENCHMARK_PASS_TIMES=1: the scene and each pass timed with a glFinish at each boundary (syncs of its own
// again), summed per kind over the frames that draw it.
static bool pass_times_on;
static double pass_ms[timeline_pass_count + 1], pass_start;
static int pass_frames[timeline_pass_count + 1], pass_current = -1;

// The pass that was running ends, and `pass` (a pass's index in the plan, plan_step_scene or plan_step_end)
// begins.
static void time_pass_boundary(const frame_plan& plan, int pass) {
    glFinish();
    const double now = platform_seconds() * 1e3;
    if (pass_current >= 0) {
        pass_ms[pass_current] += now - pass_start;
        pass_frames[pass_current]++;
    }
    pass_current = pass == plan_step_scene ? timeline_pass_count : pass >= 0 ? int(plan.passes[pass].pass) : -1;
    pass_start = now;
}

static bool draws_field_part(const frame_plan& plan, const frame_step& step) {
    return plan.scene.kind == SCENE_FIELD && step.kind == STEP_SCENE;
}

static void on_step_begins(const frame_plan& plan, int step) {
    const frame_step& s = plan.steps[step];
    if (field_parts_timed && draws_field_part(plan, s))
        time_field_boundary(s.field);
    if (pass_times_on && (step == 0 || s.pass != plan.steps[step - 1].pass))
        time_pass_boundary(plan, s.pass);
    if (counting)
        count_step_begins(plan, step);
}

static void on_step_ends(const frame_plan& plan, int step) {
    const bool last_part = step + 1 == plan.step_count || !draws_field_part(plan, plan.steps[step + 1]);
    if (field_parts_timed && draws_field_part(plan, plan.steps[step]) && last_part)
        time_field_boundary(-1);
    if (pass_times_on && step == plan.step_count - 1)
        time_pass_boundary(plan, plan_step_end);
    if (counting)
        count_step_ends(plan, step);
}

static const step_observer benchmark_observer = {on_step_begins, on_step_ends};

static void print_pass_times() {
    if (!pass_times_on)
        return;
    std::printf("pass times (mean ms over the frames that draw each / frames):");
    for (int k = 0; k <= timeline_pass_count; k++) {
        if (pass_frames[k] > 0)
            std::printf(" %s=%.2f/%d", k == timeline_pass_count ? "scene" : timeline_pass_names[k],
                        pass_ms[k] / pass_frames[k], pass_frames[k]);
    }
    std::printf("\n");
}

// What the floors charge, measured before the show is timed.
struct floor_costs {
    double pass_ms, copy_ms;
    class_cost classes[shade_class_count];
    // A picture pass's program is all there is to it: the show's own pass. A scene class's fragments pass or fail
    // the depth and alpha tests as the picture falls, and one failing early costs less: two quads.
    double pass_ns[shade_class_count];
};

static void calibrate(const benchmark_setup& setup, bool queries_off, floor_costs* floors) {
    measure_floor(&floors->pass_ms, &floors->copy_ms);
    counting = !queries_off && fetch_pipeline_statistics_entry_points();
    if (!counting)
        return;
    create_shade_queries();
    measure_class_costs(floors->classes, floors->copy_ms, setup.length, setup.moment);
    for (int c = 0; c < shade_class_count; c++)
        floors->pass_ns[c] = c <= SHADE_DEBRIS ? floors->classes[c].quad_ns : floors->classes[c].show_ns;
}

// What a failed fragment of each class costs in a frame of this plan: which test a scene class's fragments fail
// by can change with the plan's rules.
static void plan_fail_ns(const floor_costs& floors, const frame_plan& plan, double fail_ns[shade_class_count]) {
    for (int c = 0; c < shade_class_count; c++)
        fail_ns[c] =
            c <= SHADE_DEBRIS ? floors.classes[c].fail_ns[class_fail_test(plan, shade_class(c))] : floors.pass_ns[c];
}

struct frame_sample {
    double ms, passes, copies;
    int window;
    double fragment_floor;   // ms; 0 without the counts
};

struct window_sums {
    int frames;
    double ms, passes, copies, sort_s, build_s, draw_s;
    double invocations, fragment_floor;   // summed over the window's frames
};

// The show's frames as timed: one sample each, their sums per schedule window and per class.
struct show_timing {
    frame_sample* frames;   // count of capacity, in the arena
    double* scratch;        // capacity values, for the medians
    int count, capacity;
    window_sums windows[window_count];
    double class_invocations[shade_class_count], class_passed[shade_class_count], class_floor[shade_class_count];
};

// What the frame just drawn shaded, per class, and its fragment floor.
static void add_frame_counts(const frame_plan& plan, const frame_costs& costs, const floor_costs& floors,
                             frame_sample* f, window_sums* s, show_timing* show) {
    double invocations[shade_class_count], passed[shade_class_count], fail_ns[shade_class_count];
    s->invocations += read_frame_counts(plan, costs, invocations, passed);
    plan_fail_ns(floors, plan, fail_ns);
    for (int c = 0; c < shade_class_count; c++) {
        show->class_invocations[c] += invocations[c];
        show->class_passed[c] += passed[c];
        show->class_floor[c] += class_floor_ms(invocations[c], passed[c], floors.pass_ns[c], fail_ns[c]);
    }
    f->fragment_floor = fragment_floor_ms(invocations, passed, floors.pass_ns, fail_ns, costs.copies, floors.copy_ms);
    s->fragment_floor += f->fragment_floor;
}

static void time_frame(const benchmark_setup& setup, double seconds, const floor_costs& floors, show_timing* show) {
    profile_reset();
    start_frame_counts();
    glFinish();
    const double start = platform_seconds() * 1e3;
    frame_plan plan;
    run_timeline_frame(setup.moment(seconds), &plan);
    glFinish();
    const double ms = platform_seconds() * 1e3 - start;
    // The counts are the executed plan's, against the targets whole again.
    const frame_costs costs = cost_frame(plan, current_target_shares());
    frame_sample& f = show->frames[show->count++];
    f = {ms, costs.fills, costs.copies, window_of(plan.t), 0.0};
    window_sums& s = show->windows[f.window];
    s.frames++;
    s.ms += f.ms;
    s.passes += f.passes;
    s.copies += f.copies;
    s.sort_s += profile_seconds(sort_keys_scope) + profile_seconds(radix_sort_scope);
    s.build_s += profile_seconds(vertex_build_scope);
    s.draw_s += profile_seconds(particle_draw_scope) + profile_seconds(debris_scope) + profile_seconds(sparks_scope);
    if (counting)
        add_frame_counts(plan, costs, floors, &f, &s, show);
}

// --stride N times every Nth step only, for a quicker look on a loaded machine; each frame still advances demo
// time, so only the feedback carried between frames differs.
static void time_show(const benchmark_setup& setup, const floor_costs& floors, show_timing* show) {
    const int stride = setup.stride;
    const int steps = int(setup.length * 60.0) / stride + 1;
    setup.progress(0, steps, false);
    field_parts_timed = switch_on("TESK_BENCHMARK_FIELD_PHASES");
    pass_times_on = switch_on("TESK_BENCHMARK_PASS_TIMES");
    if (field_parts_timed || pass_times_on || counting)
        drawing_observer = &benchmark_observer;
    for (int k = 0; show->count < show->capacity && k / 60.0 <= setup.length && quit_signal == 0; k += stride) {
        time_frame(setup, k / 60.0, floors, show);
        setup.progress(show->count, steps, false);
    }
    setup.progress(show->count, steps, true);
    setup.check_errors();
    drawing_observer = nullptr;
    if (counting)
        delete_shade_queries();
}

static void print_floors(const benchmark_setup& setup, const floor_costs& floors) {
    // Some rules off is neither "on" nor "off": those are named.
    char fast_paths[512] = "on";
    const uint32_t off = shortcuts_turned_off();
    if (!shortcuts_enabled()) {
        std::snprintf(fast_paths, sizeof fast_paths, "off");
    } else {
        const char* separator = " except ";
        for (int k = 0, used = 2; k < plan_rule_count && used < int(sizeof fast_paths); k++) {
            if (!(off & (1u << k)))
                continue;
            used += std::snprintf(fast_paths + used, sizeof fast_paths - size_t(used), "%s%s", separator,
                                  plan_rule_names[k]);
            separator = ",";
        }
    }
    std::printf("benchmark %dx%d aspect %.4f step %d/60 s fast paths %s quality %s renderer %s\n", screen_width,
                screen_height, double(monitor_aspect), setup.stride, fast_paths, setup.quality_fast ? "fast" : "exact",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("floor pass_ms=%.3f copy_ms=%.3f (median of %d each, full picture %dx%d)\n", floors.pass_ms,
                floors.copy_ms, floor_samples, screen_picture_rect().width, screen_picture_rect().height);
}

static void print_class_row(int c, const class_cost& cost, const show_timing& show) {
    const int count = show.count;
    const double per_frame = count > 0 ? show.class_invocations[c] / count : 0.0;
    const double passed = count > 0 ? std::min(show.class_passed[c] / count, per_frame) : 0.0;
    char at[16] = "-", alpha_ns[16] = "-", depth_ns[16] = "-";
    if (cost.at >= 0.0)
        std::snprintf(at, sizeof at, "%.2f", cost.at);
    if (cost.fail_ns[FAIL_ALPHA] > 0.0)
        std::snprintf(alpha_ns, sizeof alpha_ns, "%.2f", cost.fail_ns[FAIL_ALPHA]);
    if (cost.fail_ns[FAIL_DEPTH] > 0.0)
        std::snprintf(depth_ns, sizeof depth_ns, "%.2f", cost.fail_ns[FAIL_DEPTH]);
    std::printf("%-15s %8.2f %8s %8s %8.2f %8s %10.2f %6.0f%% %10.2f\n", shade_class_names[c], cost.quad_ns, alpha_ns,
                depth_ns, cost.show_ns, at, per_frame / picture_pixels(),
                per_frame > 0.0 ? 100.0 * passed / per_frame : 0.0, count > 0 ? show.class_floor[c] / count : 0.0);
}

static void print_copy_row(const floor_costs& floors, const show_timing& show) {
    double copies = 0.0;
    for (const window_sums& w : show.windows)
        copies += w.copies;
    copies = show.count > 0 ? copies / show.count : 0.0;
    std::printf("%-15s %8.2f %8s %8s %8s %8s %10.2f %7s %10.2f  (a copy counts %.2f pictures of invocations, none "
                "passed; left out above, charged at copy_ms)\n",
                "copy", copy_invocations > 0.0 ? floors.copy_ms * 1e6 / copy_invocations : 0.0, "-", "-", "-", "-",
                copies, "-", copies * floors.copy_ms, copy_invocations / picture_pixels());
}

static void print_class_table(const floor_costs& floors, const show_timing& show, bool queries_off) {
    if (!counting) {
        std::printf("fragment floor: %s; the fill floor only\n",
                    queries_off ? "off (TESK_BENCHMARK_NO_QUERIES)"
                                : "the driver has no GL_ARB_pipeline_statistics_query");
        return;
    }
    const picture_rect picture = screen_picture_rect();
    std::printf("fragment floor: ns per fragment-shader invocation measured in this run, of a full-picture "
                "quad whose fragments pass (quad_ns) or fail the alpha test (alpha_ns) or the depth test "
                "(depth_ns), and of the class's stretch in a frame of the show at show_at s, with its CPU work "
                "(show_ns); the floor counts the quads for the scene classes, show_ns for the passes; per frame "
                "over the show: pictures of %dx%d shaded, the share passed, the floor's ms\n",
                picture.width, picture.height);
    std::printf("%-15s %8s %8s %8s %8s %8s %10s %7s %10s\n", "class", "quad_ns", "alpha_ns", "depth_ns", "show_ns",
                "show_at", "pict_frame", "passed", "ms_frame");
    for (int c = 0; c < shade_class_count; c++)
        print_class_row(c, floors.classes[c], show);
    print_copy_row(floors, show);
}

static void print_window_row(int w, const floor_costs& floors, show_timing* show) {
    const window_sums& s = show->windows[w];
    double* scratch = show->scratch;
    int n = 0;
    for (int i = 0; i < show->count; i++) {
        if (show->frames[i].window == w)
            scratch[n++] = show->frames[i].ms;
    }
    const double p50 = sorted_median(scratch, n);
    const double floor_ms = (s.passes * floors.pass_ms + s.copies * floors.copy_ms) / s.frames;
    const double total_s = s.ms * 1e-3;
    char text[16];
    std::printf("%-6s %6d %8.2f %8.2f %8.2f %8.2f %7.2f %7.2f %6.1f %6.1f %6.1f %8.2f %6.2f",
                window_name(w, text, sizeof text), s.frames, s.ms / s.frames, p50, percentile(scratch, n, 0.95),
                scratch[n - 1], s.passes / s.frames, s.copies / s.frames, 100.0 * s.sort_s / total_s,
                100.0 * s.build_s / total_s, 100.0 * s.draw_s / total_s, floor_ms,
                floor_ms > 0.0 ? p50 / floor_ms : 0.0);
    if (counting) {
        const double fragment_floor = s.fragment_floor / s.frames;
        std::printf(" %8.2f %8.2f %10.2f", s.invocations / s.frames / picture_pixels(), fragment_floor,
                    fragment_floor > 0.0 ? p50 / fragment_floor : 0.0);
    }
    std::printf("\n");
}

static void print_window_table(const floor_costs& floors, show_timing* show) {
    std::printf("%-6s %6s %8s %8s %8s %8s %7s %7s %6s %6s %6s %8s %6s", "window", "frames", "mean_ms", "p50_ms",
                "p95_ms", "max_ms", "passes", "copies", "sort%", "build%", "draw%", "floor_ms", "ratio");
    if (counting)
        std::printf(" %8s %8s %10s", "inv_pict", "frag_ms", "frag_ratio");
    std::printf("\n");
    for (int w = 0; w < window_count; w++) {
        if (show->windows[w].frames > 0)
            print_window_row(w, floors, show);
    }
}

static void print_show_line(const floor_costs& floors, show_timing* show) {
    const int count = show->count;
    double* scratch = show->scratch;
    double show_floor = 0.0, show_fragment_floor = 0.0, show_invocations = 0.0;
    for (const window_sums& s : show->windows) {
        show_floor += s.passes * floors.pass_ms + s.copies * floors.copy_ms;
        show_fragment_floor += s.fragment_floor;
        show_invocations += s.invocations;
    }
    for (int i = 0; i < count; i++)
        scratch[i] = show->frames[i].ms;
    const double p50 = sorted_median(scratch, count);
    show_floor = count > 0 ? show_floor / count : 0.0;
    std::printf("show frames=%d p50_ms=%.2f p95_ms=%.2f p50_fps=%.1f ratio=%.2f", count, p50,
                percentile(scratch, count, 0.95), p50 > 0.0 ? 1000.0 / p50 : 0.0,
                show_floor > 0.0 ? p50 / show_floor : 0.0);
    if (counting && count > 0) {
        // The field's frames weigh most in a mean floor and least in the median frame: the median of each frame
        // over its own floor instead.
        int n = 0;
        for (int i = 0; i < count; i++) {
            if (show->frames[i].fragment_floor > 0.0)
                scratch[n++] = show->frames[i].ms / show->frames[i].fragment_floor;
        }
        std::printf(" inv_pict=%.2f frag_ms=%.2f frag_ratio=%.2f", show_invocations / count / picture_pixels(),
                    show_fragment_floor / count, sorted_median(scratch, n));
    }
    std::printf("\n");
}

static void print_field_parts() {
    if (field_part_frames == 0)
        return;
    std::printf("field parts (mean ms over %d field frames):", field_part_frames);
    for (int i = 0; i < field_part_count; i++)
        std::printf(" %s=%.2f", field_part_names[i], field_part_ms[i] / field_part_frames);
    std::printf("\n");
}

int run_benchmark(const benchmark_setup& setup) {
    // TESK_BENCHMARK_NO_QUERIES=1: no counting, to check that counting does not move the frame times.
    const bool queries_off = switch_on("TESK_BENCHMARK_NO_QUERIES");
    floor_costs floors = {};
    calibrate(setup, queries_off, &floors);

    show_timing show = {};
    show.capacity = int(setup.length * 60.0) / setup.stride + 2;
    void* mark = tempmalloc(0);
    show.frames = static_cast<frame_sample*>(tempmalloc(sizeof(frame_sample) * size_t(show.capacity)));
    show.scratch = static_cast<double*>(tempmalloc(sizeof(double) * size_t(show.capacity)));
    time_show(setup, floors, &show);
    // A table of part of the show would read as the whole show's; an interrupted run prints none.
    if (quit_signal != 0) {
        tmpfree(mark);
        std::fprintf(stderr, "tesk: --benchmark interrupted by signal %d after %d frames\n", int(quit_signal),
                     show.count);
        return quit_status();
    }
    print_floors(setup, floors);
    print_class_table(floors, show, queries_off);
    print_window_table(floors, &show);
    print_show_line(floors, &show);
    print_field_parts();
    print_pass_times();
    std::fflush(stdout);
    tmpfree(mark);
    return 0;
}
