// benchmark.cpp -- the whole show timed headless against the fill floor and the fragment floor
#include "shell/benchmark.h"

#include "core/screen.h"
#include "music/music.h"
#include "core/profile.h"
#include "render/arena.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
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
#include <cstring>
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

shade_class class_of_group(const frame_plan& plan, const shade_group& group) {
    if (group.step < 0 || group.step >= plan.pass_count) {
        switch (plan.scene.kind) {
        case SCENE_FIELD: {
            // The bursts' sparks and debris share one query; sparks are most of their fragments.
            static const shade_class parts[5] = {SHADE_SOLID, SHADE_SKY, SHADE_FLOOR, SHADE_SPRITE, SHADE_SPARK};
            return group.phase >= 0 && group.phase < 5 ? parts[group.phase] : SHADE_SOLID;
        }
        case SCENE_TUNNEL:
            return SHADE_TUNNEL;
        case SCENE_CLOCK:
        case SCENE_LAYERS:
            return SHADE_ADDITIVE;
        }
        return SHADE_ADDITIVE;
    }
    const planned_pass& pass = plan.passes[group.step];
    return group.part == 1 ? pass.composite_shade : pass.shade;
}

fail_test class_fail_test(const frame_plan& plan, shade_class c) {
    switch (c) {
    case SHADE_SKY:
        return plan.scene_rules & RULE_SKY_BEHIND_FLOOR ? FAIL_DEPTH : FAIL_ALPHA;
    case SHADE_SPRITE:
        return FAIL_ALPHA;
    case SHADE_FLOOR:
    case SHADE_SPARK:
    case SHADE_DEBRIS:
        return FAIL_DEPTH;
    default:
        return FAIL_NONE;
    }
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

// The fragment counts: per stretch of the frame a pipeline-statistics query (fragment-shader invocations) and an
// occlusion query (fragments that passed the depth and alpha tests), begun and ended at the drawing's hooks and
// read once the frame is finished, so counting adds no wait of its own.
static constexpr int max_groups = 48;
static struct {
    bool on;
    GLuint queries[max_groups], passed_queries[max_groups];
    shade_group groups[max_groups];
    int count;
    bool open;
    // Set while the class costs are measured: a glFinish and a time stamp at each stretch's start.
    bool timed;
    double stamps[max_groups + 1];
} counter;

static void begin_group(int step, int part, int phase) {
    // The field's first part starts where the scene does.
    if (phase == 0 && counter.open && counter.groups[counter.count - 1].step == plan_step_scene &&
        counter.groups[counter.count - 1].phase < 0) {
        counter.groups[counter.count - 1].phase = 0;
        return;
    }
    if (counter.timed) {
        glFinish();
        counter.stamps[counter.count] = now_ms();
    }
    if (counter.open) {
        ext::glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
        ext::glEndQuery(GL_SAMPLES_PASSED);
    }
    counter.open = false;
    if (step == plan_step_end || counter.count == max_groups)
        return;
    counter.groups[counter.count] = {step, part, phase};
    ext::glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, counter.queries[counter.count]);
    ext::glBeginQuery(GL_SAMPLES_PASSED, counter.passed_queries[counter.count++]);
    counter.open = true;
}

static void count_plan_step(int step, int part) { begin_group(step, part, -1); }
static void on_field_phase(int phase);

// Fragment-shader invocations of stretch i of the frame just finished.
static double group_invocations(int i) {
    GLuint value = 0;
    ext::glGetQueryObjectuiv(counter.queries[i], GL_QUERY_RESULT, &value);
    return double(value);
}

// Its fragments that passed the depth and alpha tests.
static double group_passed(int i) {
    GLuint value = 0;
    ext::glGetQueryObjectuiv(counter.passed_queries[i], GL_QUERY_RESULT, &value);
    return double(value);
}

static void draw_class_quad_corner(float x, float y) {
    for (int unit = 0; unit < 4; unit++)
        ext::glMultiTexCoord2fARB(GL_TEXTURE0_ARB + GLenum(unit), 0.5f + 0.5f * x, 0.5f + 0.5f * y);
    glVertex3f(x, y, 0.0f);
}

// The driver may copy by drawing and count the copy's fragments as invocations (none of them pass): how many a
// copy of the whole picture counts, so a pass's own can be told from its copies'.
static double copy_invocations;

static void count_copy_invocations() {
    reset_frame_state(no_fill_colour);
    current_render_target = main_target;
    ext::glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, counter.queries[0]);
    copy_frame_to_texture(main_target);
    ext::glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    copy_invocations = group_invocations(0) / render_target_share(main_target);
    current_render_target = nullptr;
}

// Invocations of stretch i less those of its copies (a pass's copies are all in its first part).
static double group_shaded(const frame_plan& plan, int i) {
    const shade_group& group = counter.groups[i];
    const double copies = group.step >= 0 && group.step < plan.pass_count && group.part == 0
                              ? plan.passes[group.step].copies
                              : 0.0;
    return std::max(group_invocations(i) - copies * copy_invocations, 0.0);
}

// A full-picture quad in the render state of one scene class: what its fragments cost with nothing else drawn.
// FAIL_ALPHA: every fragment's alpha 0, so the alpha test drops it. FAIL_DEPTH: the caller has filled the depth
// buffer with the nearest depth; the sky is then depth-tested, as when it is drawn behind the floor.
static void draw_class_quad(shade_class c, fail_test fail) {
    static const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    switch (c) {
    case SHADE_SOLID:
        draw_solid_fullscreen(grey, 0);
        return;
    case SHADE_TEXTURED:
        draw_picture_layer(main_target, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1.0f, RS_NO_DEPTH | RS_NO_CULL);
        return;
    case SHADE_ADDITIVE:
        draw_picture_layer(main_target, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0.5f, RS_BLEND_ADD | RS_NO_DEPTH | RS_NO_CULL);
        return;
    default:
        break;
    }
    push_render_state();
    set_viewport();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    float alpha = 1.0f;
    switch (c) {
    case SHADE_SKY:
        set_render_state(RS_BLEND_ALPHA | (fail == FAIL_DEPTH ? RS_NO_DEPTH_WRITE : RS_NO_DEPTH) | RS_NO_CULL);
        bind_texture(skysphere_texture, 0);
        break;
    case SHADE_FLOOR:
        set_render_state(RS_NO_CULL);
        bind_texture_pair(stone_plain_texture, 0, main_target, TEX_GEN_SPHERE, STAGE_ADD);
        break;
    case SHADE_SPRITE:
        set_render_state(RS_BLEND_ALPHA | RS_NO_CULL);
        bind_texture(field_particle_texture, RS_BLEND_ALPHA);
        break;
    case SHADE_SPARK:
        set_render_state(RS_BLEND_ALPHA | RS_NO_DEPTH_WRITE | RS_NO_CULL);
        bind_atlas_crossfade(fire_atlas->texture, RS_BLEND_ALPHA | RS_NO_DEPTH_WRITE);
        alpha = 0.5f;
        break;
    default:
        set_render_state(RS_NO_CULL);
        bind_texture_stages(metal_texture_a, 0, metal_texture_b, 0, metal_texture_a, 0, metal_texture_b,
                            TEX_GEN_SPHERE, STAGE_DOT3, STAGE_ADD, STAGE_MODULATE);
        break;
    }
    glDisable(GL_LIGHTING);
    enable_linear_fog(grey, 0.0f, 10.0f);
    glColor4f(1.0f, 1.0f, 1.0f, fail == FAIL_ALPHA ? 0.0f : alpha);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    draw_class_quad_corner(-1, -1);
    draw_class_quad_corner(1, -1);
    draw_class_quad_corner(1, 1);
    draw_class_quad_corner(-1, 1);
    glEnd();
    glDisable(GL_FOG);
    disable_texture_units();
    pop_render_state();
}

static constexpr int class_samples = 31, show_samples = 11;

struct class_cost {
    double quad_ns;            // per invocation of a full-picture quad whose fragments all pass; scene classes only
    double fail_ns[3];         // the same with every fragment failing the alpha or the depth test (fail_test)
    double quad_invocations;   // of that quad
    double show_ns;            // per invocation of the class's first stretch in a frame of the show, with its CPU
    double show_invocations;   // of that stretch
    double at;                 // the second of that frame; -1 when the show has no such stretch
};

// Each scene class as a full-picture quad whose fragments pass, and ones whose fragments fail each test the
// class's state has, the median of class_samples each.
static void measure_quad_classes(class_cost* costs) {
    static const bool alpha_tested[SHADE_DEBRIS + 1] = {false, false, false, true, false, true, true, false};
    static const bool depth_tested[SHADE_DEBRIS + 1] = {false, false, false, true, true, true, true, true};
    double samples[class_samples];
    for (int c = SHADE_SOLID; c <= SHADE_DEBRIS; c++) {
        for (fail_test fail : {FAIL_NONE, FAIL_ALPHA, FAIL_DEPTH}) {
            if ((fail == FAIL_ALPHA && !alpha_tested[c]) || (fail == FAIL_DEPTH && !depth_tested[c]))
                continue;
            double invocations = 0.0;
            for (int i = 0; i < class_samples; i++) {
                reset_frame_state(no_fill_colour);
                current_render_target = main_target;
                if (fail == FAIL_DEPTH) {
                    glClearDepth(0.0);
                    glClear(GL_DEPTH_BUFFER_BIT);
                    glClearDepth(1.0);
                }
                glFinish();
                const double start = now_ms();
                ext::glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, counter.queries[0]);
                draw_class_quad(shade_class(c), fail);
                ext::glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
                glFinish();
                samples[i] = now_ms() - start;
                invocations = group_invocations(0);
            }
            const double ns = invocations > 0.0 ? median(samples, class_samples) * 1e6 / invocations : 0.0;
            costs[c].fail_ns[fail] = ns;
            if (fail == FAIL_NONE) {
                costs[c].quad_ns = ns;
                costs[c].quad_invocations = invocations;
            }
        }
    }
    current_render_target = nullptr;
}

// The classes a plan's stretches may have, without drawing it; bit c: class c.
static uint32_t classes_of_plan(const frame_plan& plan) {
    uint32_t classes = 0;
    const int phases = plan.scene.kind == SCENE_FIELD ? 5 : 1;
    for (int phase = 0; phase < phases; phase++)
        classes |= 1u << class_of_group(plan, {plan_step_scene, 0, plan.scene.kind == SCENE_FIELD ? phase : -1});
    for (int i = 0; i < plan.pass_count; i++) {
        if (!plan.passes[i].skipped)
            classes |= 1u << class_of_group(plan, {i, 0, -1}) | 1u << class_of_group(plan, {i, 1, -1});
    }
    return classes;
}

// Each class timed inside a frame of the show that has it (the middle one of those frames at quarter seconds),
// from the glFinish before its first stretch to the one after, less the stretch's copies.
static void measure_show_classes(class_cost* costs, double copy_ms, double length) {
    const plan_resources resources = timeline_resources();
    int seen[shade_class_count] = {}, wanted[shade_class_count];
    for (double s = 0.0; s <= length; s += 0.25) {
        const uint32_t classes = classes_of_plan(plan_frame(offline_director_input(s), resources));
        for (int c = 0; c < shade_class_count; c++)
            seen[c] += classes >> c & 1u;
    }
    for (int c = 0; c < shade_class_count; c++) {
        wanted[c] = seen[c] / 2;
        costs[c].at = -1.0;
    }
    int passed[shade_class_count] = {};
    for (double s = 0.0; s <= length; s += 0.25) {
        const uint32_t classes = classes_of_plan(plan_frame(offline_director_input(s), resources));
        for (int c = 0; c < shade_class_count; c++) {
            if ((classes >> c & 1u) && passed[c]++ == wanted[c])
                costs[c].at = s;
        }
    }
    double samples[shade_class_count][show_samples];
    for (int first = 0; first < shade_class_count; first++) {
        const double s = costs[first].at;
        bool measured = s < 0.0;
        for (int c = 0; c < first; c++)
            measured = measured || costs[c].at == s;
        if (measured)
            continue;
        frame_plan plan;
        render_offline_frame(s, &plan);
        double invocations[shade_class_count] = {}, copies[shade_class_count] = {};
        plan_step_hook = count_plan_step;
        field_phase_hook = on_field_phase;
        counter.timed = true;
        for (int k = 0; k < show_samples; k++) {
            counter.count = 0;
            render_offline_frame(s, &plan);
            bool first_of_class[shade_class_count] = {};
            for (int g = 0; g < counter.count; g++) {
                const shade_group& group = counter.groups[g];
                const shade_class c = class_of_group(plan, group);
                if (costs[c].at != s || first_of_class[c])
                    continue;
                first_of_class[c] = true;
                samples[c][k] = counter.stamps[g + 1] - counter.stamps[g];
                invocations[c] = group_shaded(plan, g);
                copies[c] = group.step >= 0 && group.part == 0 ? plan.passes[group.step].copies : 0.0;
            }
        }
        counter.timed = false;
        plan_step_hook = nullptr;
        field_phase_hook = nullptr;
        for (int c = 0; c < shade_class_count; c++) {
            if (costs[c].at != s)
                continue;
            const double ms = median(samples[c], show_samples) - copies[c] * copy_ms;
            costs[c].show_ns = invocations[c] > 0.0 && ms > 0.0 ? ms * 1e6 / invocations[c] : 0.0;
            costs[c].show_invocations = invocations[c];
        }
    }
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

static bool field_phases_timed;

// The parts need not come in their numbered order: the time goes to the part that was running.
static void on_field_phase(int phase) {
    if (field_phases_timed) {
        glFinish();
        const double now = now_ms();
        if (phase > 0 && field_phase_current < field_phases)
            field_phase_ms[field_phase_current] += now - field_phase_start;
        field_phase_frames += phase == field_phases;
        field_phase_current = phase;
        field_phase_start = now;
    }
    if (counter.on && phase < field_phases)
        begin_group(plan_step_scene, 0, phase);
}

static bool env_flag(const char* name) {
    const char* text = std::getenv(name);
    return text && *text && std::strcmp(text, "0") != 0;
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

int run_benchmark(const launch_options& options) {
    open_show(options, show_mode::headless);
    double pass_ms = 0.0, copy_ms = 0.0;
    measure_floor(&pass_ms, &copy_ms);

    const double length = music_track_seconds();
    // TESK_BENCHMARK_NO_QUERIES=1: no counting, to check that counting does not move the frame times.
    const bool queries_off = env_flag("TESK_BENCHMARK_NO_QUERIES");
    counter.on = !queries_off && fetch_pipeline_statistics_entry_points();
    class_cost costs[shade_class_count] = {};
    // A picture pass's program is all there is to it: the show's own pass. A scene class's fragments pass or fail
    // the depth and alpha tests as the picture falls, and one failing early costs less: two quads.
    double pass_ns[shade_class_count] = {}, fail_ns[shade_class_count] = {};
    double show_class_floor[shade_class_count] = {};
    if (counter.on) {
        ext::glGenQueries(max_groups, counter.queries);
        ext::glGenQueries(max_groups, counter.passed_queries);
        count_copy_invocations();
        measure_quad_classes(costs);
        measure_show_classes(costs, copy_ms, length);
        for (int c = 0; c < shade_class_count; c++) {
            pass_ns[c] = c <= SHADE_DEBRIS ? costs[c].quad_ns : costs[c].show_ns;
            fail_ns[c] = pass_ns[c];
        }
    }
    double show_class_invocations[shade_class_count] = {}, show_class_passed[shade_class_count] = {};
    // --stride N times every Nth step only, for a quicker look on a loaded machine; each frame still advances
    // demo time, so only the feedback carried between frames differs.
    const int stride = options.benchmark_stride;
    const int capacity = int(length * 60.0) / stride + 2;
    const int steps = int(length * 60.0) / stride + 1;
    progress_line progress;
    progress_start(&progress, "benchmark", "frames");
    field_phases_timed = env_flag("TESK_BENCHMARK_FIELD_PHASES");
    if (field_phases_timed || counter.on)
        field_phase_hook = on_field_phase;
    if (counter.on)
        plan_step_hook = count_plan_step;
    const double picture_pixels = double(screen_picture_rect().width) * double(screen_picture_rect().height);
    void* mark = tempmalloc(0);
    frame_sample* frames = static_cast<frame_sample*>(tempmalloc(sizeof(frame_sample) * size_t(capacity)));
    double* scratch = static_cast<double*>(tempmalloc(sizeof(double) * size_t(capacity)));
    window_sums sums[window_count] = {};
    int count = 0;
    for (int k = 0; count < capacity && k / 60.0 <= length && quit_signal == 0; k += stride) {
        profile_reset();
        counter.count = 0;
        glFinish();
        const double start = now_ms();
        frame_plan plan;
        render_offline_frame(k / 60.0, &plan);
        glFinish();
        frame_sample& f = frames[count++];
        // The counts are the executed plan's.
        f = {now_ms() - start, plan.fills, plan.copies, window_of(plan.t), 0.0};
        window_sums& s = sums[f.window];
        s.frames++;
        s.ms += f.ms;
        s.passes += f.passes;
        s.copies += f.copies;
        s.sort_s += profile_seconds("keys") + profile_seconds("teskRadixsort");
        s.build_s += profile_seconds("wtf");
        s.draw_s += profile_seconds("glDrawRangeElements") + profile_seconds("debris") + profile_seconds("sparks");
        if (counter.on) {
            double invocations[shade_class_count] = {}, passed[shade_class_count] = {};
            for (int g = 0; g < counter.count; g++) {
                const shade_class c = class_of_group(plan, counter.groups[g]);
                const double n = group_shaded(plan, g);
                invocations[c] += n;
                passed[c] += group_passed(g);
                s.invocations += n;
            }
            // Which test a scene class's fragments fail by can change with the plan's rules.
            for (int c = SHADE_SOLID; c <= SHADE_DEBRIS; c++)
                fail_ns[c] = costs[c].fail_ns[class_fail_test(plan, shade_class(c))];
            for (int c = 0; c < shade_class_count; c++) {
                show_class_invocations[c] += invocations[c];
                show_class_passed[c] += passed[c];
                show_class_floor[c] += class_floor_ms(invocations[c], passed[c], pass_ns[c], fail_ns[c]);
            }
            f.fragment_floor = fragment_floor_ms(invocations, passed, pass_ns, fail_ns, plan.copies, copy_ms);
            s.fragment_floor += f.fragment_floor;
        }
        progress_report(&progress, count, steps, nullptr, false);
    }
    progress_report(&progress, count, steps, nullptr, true);
    check_gl_error();
    // A table of part of the show would read as the whole show's; an interrupted run prints none.
    field_phase_hook = nullptr;
    plan_step_hook = nullptr;
    if (counter.on)
    {
        ext::glDeleteQueries(max_groups, counter.queries);
        ext::glDeleteQueries(max_groups, counter.passed_queries);
    }
    if (quit_signal != 0) {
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
    const picture_rect picture = screen_picture_rect();
    if (counter.on) {
        std::printf("fragment floor: ns per fragment-shader invocation measured in this run, of a full-picture "
                    "quad whose fragments pass (quad_ns) or fail the alpha test (alpha_ns) or the depth test "
                    "(depth_ns), and of the class's stretch in a frame of the show at show_at s, with its CPU work "
                    "(show_ns); the floor counts the quads for the scene classes, show_ns for the passes; per frame "
                    "over the show: pictures of %dx%d shaded, the share passed, the floor's ms\n",
                    picture.width, picture.height);
        std::printf("%-15s %8s %8s %8s %8s %8s %10s %7s %10s\n", "class", "quad_ns", "alpha_ns", "depth_ns",
                    "show_ns", "show_at", "pict_frame", "passed", "ms_frame");
        for (int c = 0; c < shade_class_count; c++) {
            const double per_frame = count > 0 ? show_class_invocations[c] / count : 0.0;
            const double passed = count > 0 ? std::min(show_class_passed[c] / count, per_frame) : 0.0;
            char at[16] = "-", alpha_ns[16] = "-", depth_ns[16] = "-";
            if (costs[c].at >= 0.0)
                std::snprintf(at, sizeof at, "%.2f", costs[c].at);
            if (costs[c].fail_ns[FAIL_ALPHA] > 0.0)
                std::snprintf(alpha_ns, sizeof alpha_ns, "%.2f", costs[c].fail_ns[FAIL_ALPHA]);
            if (costs[c].fail_ns[FAIL_DEPTH] > 0.0)
                std::snprintf(depth_ns, sizeof depth_ns, "%.2f", costs[c].fail_ns[FAIL_DEPTH]);
            std::printf("%-15s %8.2f %8s %8s %8.2f %8s %10.2f %6.0f%% %10.2f\n", shade_class_names[c],
                        costs[c].quad_ns, alpha_ns, depth_ns, costs[c].show_ns, at, per_frame / picture_pixels,
                        per_frame > 0.0 ? 100.0 * passed / per_frame : 0.0,
                        count > 0 ? show_class_floor[c] / count : 0.0);
        }
        double copies = 0.0;
        for (const window_sums& w : sums)
            copies += w.copies;
        copies = count > 0 ? copies / count : 0.0;
        std::printf("%-15s %8.2f %8s %8s %8s %8s %10.2f %7s %10.2f  (a copy counts %.2f pictures of invocations, none "
                    "passed; left out above, charged at copy_ms)\n",
                    "copy", copy_invocations > 0.0 ? copy_ms * 1e6 / copy_invocations : 0.0, "-", "-", "-", "-", copies,
                    "-", copies * copy_ms, copy_invocations / picture_pixels);
    } else {
        std::printf("fragment floor: %s; the fill floor only\n",
                    queries_off ? "off (TESK_BENCHMARK_NO_QUERIES)"
                                : "the driver has no GL_ARB_pipeline_statistics_query");
    }
    std::printf("%-6s %6s %8s %8s %8s %8s %7s %7s %6s %6s %6s %8s %6s", "window", "frames", "mean_ms", "p50_ms",
                "p95_ms", "max_ms", "passes", "copies", "sort%", "build%", "draw%", "floor_ms", "ratio");
    if (counter.on)
        std::printf(" %8s %8s %10s", "inv_pict", "frag_ms", "frag_ratio");
    std::printf("\n");
    double show_floor = 0.0, show_fragment_floor = 0.0, show_invocations = 0.0;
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
        std::printf("%-6s %6d %8.2f %8.2f %8.2f %8.2f %7.2f %7.2f %6.1f %6.1f %6.1f %8.2f %6.2f",
                    window_name(w, text, sizeof text), s.frames, s.ms / s.frames, p50, percentile(scratch, n, 0.95),
                    scratch[n - 1], s.passes / s.frames, s.copies / s.frames, 100.0 * s.sort_s / total_s,
                    100.0 * s.build_s / total_s, 100.0 * s.draw_s / total_s, floor_ms,
                    floor_ms > 0.0 ? p50 / floor_ms : 0.0);
        if (counter.on) {
            const double fragment_floor = s.fragment_floor / s.frames;
            std::printf(" %8.2f %8.2f %10.2f", s.invocations / s.frames / picture_pixels, fragment_floor,
                        fragment_floor > 0.0 ? p50 / fragment_floor : 0.0);
        }
        std::printf("\n");
        show_fragment_floor += s.fragment_floor;
        show_invocations += s.invocations;
    }
    for (int i = 0; i < count; i++)
        scratch[i] = frames[i].ms;
    const double p50 = median(scratch, count);
    show_floor = count > 0 ? show_floor / count : 0.0;
    std::printf("show frames=%d p50_ms=%.2f p95_ms=%.2f p50_fps=%.1f ratio=%.2f", count, p50,
                percentile(scratch, count, 0.95), p50 > 0.0 ? 1000.0 / p50 : 0.0,
                show_floor > 0.0 ? p50 / show_floor : 0.0);
    if (counter.on && count > 0) {
        // The field's frames weigh most in a mean floor and least in the median frame: the median of each frame
        // over its own floor instead.
        int n = 0;
        for (int i = 0; i < count; i++) {
            if (frames[i].fragment_floor > 0.0)
                scratch[n++] = frames[i].ms / frames[i].fragment_floor;
        }
        std::printf(" inv_pict=%.2f frag_ms=%.2f frag_ratio=%.2f", show_invocations / count / picture_pixels,
                    show_fragment_floor / count, median(scratch, n));
    }
    std::printf("\n");
    if (field_phase_frames > 0) {
        std::printf("field parts (mean ms over %d field frames):", field_phase_frames);
        for (int i = 0; i < field_phases; i++)
            std::printf(" %s=%.2f", field_phase_names[i], field_phase_ms[i] / field_phase_frames);
        std::printf("\n");
    }
    std::fflush(stdout);
    tmpfree(mark);
    close_show();
    return 0;
}
