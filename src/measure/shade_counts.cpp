// shade_counts.cpp -- what each stretch of a frame shades, counted by GL queries, and what a fragment of each
// render-state class costs, measured on quads and in frames of the show
#include "measure/shade_counts.h"

#include "core/numbers.h"
#include "platform/window.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/loader.h"
#include "particles/explosion.h"
#include "scenes/field.h"
#include "scenes/layers.h"
#include "timeline/timeline.h"

#include <algorithm>
#include <cstdint>

// Indexed by shade_class, so the order here has to follow the enumerators; print_class_row reads
// it by class number.
const char* const shade_class_names[shade_class_count] = {
    "solid", "textured", "additive",   "sky", "floor", "sprite",    "spark",          "debris", "tunnel",
    "view",  "line",     "overbright", "hue", "uv",    "glow_taps", "glow_composite", "echo"};

// The class decides which measured cost per invocation a step's stretch is charged at. Step kinds
// without a case of their own, layers and plain echoes among them, are charged as additive picture
// layers.
shade_class class_of_step(const frame_step& step) {
    switch (step.kind) {
    case STEP_RING:
        return SHADE_FLOOR;
    case STEP_ECHO_IN_ONE_PASS:
        return SHADE_ECHO;
    case STEP_HUE:
        return SHADE_HUE;
    case STEP_UV:
        return SHADE_UV;
    case STEP_EXPOSURE:
        return SHADE_VIEW;
    case STEP_PICTURE:
        return step.picture.program == PICTURE_LINE         ? SHADE_LINE
               : step.picture.program == PICTURE_OVERBRIGHT ? SHADE_OVERBRIGHT
                                                            : SHADE_VIEW;
    case STEP_GLOW:
        // Each kind of glow step lands here, squares and puts as well as taps, so a glow stretch
        // has one class throughout.
        return SHADE_GLOW_TAPS;
    case STEP_GLOW_COMPOSITE:
    case STEP_GLOW_FUSED:
        return SHADE_GLOW_COMPOSITE;
    case STEP_SCALE_UP:
        return SHADE_TEXTURED;
    case STEP_SCENE:
    case STEP_COPY:
    case STEP_ECHO:
    case STEP_ECHO_SIMPLE:
    case STEP_LAYER:
    case step_kind_count:
        break;
    }
    return SHADE_ADDITIVE;
}

// A pass's stretch is charged at the class of its first step that draws rather than copies.
static shade_class class_of_pass_stretch(const frame_plan& plan, int pass, int part) {
    // Copies are skipped because their invocations are charged apart, at copy_ms. A stretch of
    // nothing but copies falls through to additive.
    for (int k = 0; k < plan.step_count; k++) {
        const frame_step& s = plan.steps[k];
        if (s.pass == pass && s.part == part && s.kind != STEP_COPY)
            return class_of_step(s);
    }
    return SHADE_ADDITIVE;
}

shade_class class_of_group(const frame_plan& plan, const shade_group& group) {
    // A step outside the plan's passes marks a stretch of the scene, which is classed by the
    // scene's kind and, in the field, by its part.
    if (group.step < 0 || group.step >= plan.pass_count) {
        switch (plan.scene.kind) {
        case SCENE_FIELD: {
            // The bursts' sparks and debris share one query; sparks are most of their fragments.
            static const shade_class parts[field_part_count] = {SHADE_SOLID, SHADE_SKY, SHADE_FLOOR, SHADE_SPRITE,
                                                                SHADE_SPARK};
            // The table is indexed by field part, so its order must match the parts' numbering; an
            // index out of range falls back to solid.
            return group.field_part >= 0 && group.field_part < field_part_count ? parts[group.field_part] : SHADE_SOLID;
        }
        case SCENE_TUNNEL:
            return SHADE_TUNNEL;
        case SCENE_CLOCK:
        case SCENE_LAYERS:
            return SHADE_ADDITIVE;
        }
        return SHADE_ADDITIVE;
    }
    return class_of_pass_stretch(plan, group.step, group.part);
}

// Tells which measured fail_ns a failed fragment is charged at. FAIL_NONE means the class has no
// failing quad of its own, and its passing cost is used instead.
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

static constexpr int max_shade_groups = 48;

// Shared by the frame counting and the cost measuring. Entry i of queries, passed_queries and
// groups describes stretch i of the latest frame, and count is how many stretches it has so far.
static struct {
    GLuint queries[max_shade_groups], passed_queries[max_shade_groups];
    shade_group groups[max_shade_groups];
    int count;
    bool open;
    // Set while the class costs are measured: a glFinish and a time stamp at each stretch's start.
    bool timed;
    // One more than the stretches: stretch g runs from stamps[g] to stamps[g + 1], so the last one
    // needs an end stamp too.
    double stamps[max_shade_groups + 1];
} counter;

double copy_invocations;

// Ends the stretch that is running and starts the next, so neighbouring stretches share a
// boundary. With plan_step_end it only ends.
static void begin_group(int step, int part, int field_part) {
    // The field's first part starts where the scene does.
    if (counter.timed) {
        glFinish();
        // count is still the number of stretches begun, so this one stamp is both the end of
        // stretch count - 1 and the start of stretch count. Two stretches leave stamps 0, 1 and 2.
        counter.stamps[counter.count] = platform_seconds() * 1e3;
    }
    // GL allows one active query per target, so the running pair must end before the next pair
    // begins.
    if (counter.open) {
        ext::glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
        ext::glEndQuery(GL_SAMPLES_PASSED);
    }
    counter.open = false;
    // Once all the query pairs are used, further stretches of the frame go uncounted. open is
    // already false here, so a later call does not end a query twice.
    if (step == plan_step_end || counter.count == max_shade_groups)
        return;
    counter.groups[counter.count] = {step, part, field_part};
    ext::glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, counter.queries[counter.count]);
    // count moves on only after both queries have taken the same index.
    ext::glBeginQuery(GL_SAMPLES_PASSED, counter.passed_queries[counter.count++]);
    counter.open = true;
}

// The field's part a step draws, or -1.
static int field_part_of(const frame_plan& plan, const frame_step& step) {
    return plan.scene.kind == SCENE_FIELD && step.kind == STEP_SCENE ? int(step.field) : -1;
}

void count_step_begins(const frame_plan& plan, int step) {
    const frame_step& s = plan.steps[step];
    const frame_step* last = step > 0 ? &plan.steps[step - 1] : nullptr;
    // A stretch is a run of steps alike in pass, part and field part. Steps of pass and part 0/0,
    // 0/0, 0/1, 1/0 make three stretches.
    if (!last || s.pass != last->pass || s.part != last->part || field_part_of(plan, s) != field_part_of(plan, *last))
        begin_group(s.pass, s.part, field_part_of(plan, s));
}

void count_step_ends(const frame_plan& plan, int step) {
    // The last stretch has no following step to end it, and its query results can't be read while
    // the queries are active.
    if (step == plan.step_count - 1)
        begin_group(plan_step_end, 0, -1);
}

const step_observer shade_counting_observer = {count_step_begins, count_step_ends};

// The query objects are reused from index 0, so a frame's counts have to be read before the next
// frame is drawn.
void start_frame_counts() { counter.count = 0; }

// Fragment-shader invocations of stretch i of the frame just finished.
static double group_invocations(int i) {
    GLuint value = 0;
    // GL_QUERY_RESULT waits until the result is ready, so this can stall unless the GPU has
    // finished, as it has after the glFinish in time_frame.
    ext::glGetQueryObjectuiv(counter.queries[i], GL_QUERY_RESULT, &value);
    return double(value);
}

// Its fragments that passed the depth and alpha tests.
static double group_passed(int i) {
    GLuint value = 0;
    ext::glGetQueryObjectuiv(counter.passed_queries[i], GL_QUERY_RESULT, &value);
    return double(value);
}

// Counts what one copy costs in invocations and scales it to a whole picture: 1000 counted on a
// target of share 0.25 gives 4000. group_copies counts in whole pictures too, so the two multiply
// directly. It borrows queries[0], so it must run outside a counted frame.
static void count_copy_invocations() {
    reset_frame_state(no_fill_colour);
    current_render_target = main_target;
    ext::glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, counter.queries[0]);
    copy_frame_to_texture(main_target);
    ext::glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    copy_invocations = group_invocations(0) / render_target_share(main_target);
    current_render_target = nullptr;
}

void create_shade_queries() {
    ext::glGenQueries(max_shade_groups, counter.queries);
    ext::glGenQueries(max_shade_groups, counter.passed_queries);
    // Needs the query names generated just above; the copies' share can't be taken out of any
    // frame's counts before this has run.
    count_copy_invocations();
}

void delete_shade_queries() {
    ext::glDeleteQueries(max_shade_groups, counter.queries);
    ext::glDeleteQueries(max_shade_groups, counter.passed_queries);
}

// The copies a stretch makes: a pass's are all in its first part.
static double group_copies(const frame_plan& plan, const frame_costs& costs, const shade_group& group) {
    return group.step >= 0 && group.step < plan.pass_count && group.part == 0 ? costs.passes[group.step].copies : 0.0;
}

// Invocations of stretch i less those of its copies.
static double group_shaded(const frame_plan& plan, const frame_costs& costs, int i) {
    // With 1,000,000 counted, half a picture copied and 1,200,000 invocations to a whole copy,
    // 400,000 remain. The copies' part is an estimate and may exceed the count, hence the floor at
    // zero.
    return std::max(group_invocations(i) - group_copies(plan, costs, counter.groups[i]) * copy_invocations, 0.0);
}

// Adds each stretch of the last counted frame to its class and returns the sum over the classes.
// Plan and costs must be those of that same frame. passed is not limited to invocations here;
// class_floor_ms does that.
double read_frame_counts(const frame_plan& plan, const frame_costs& costs, double invocations[shade_class_count],
                         double passed[shade_class_count]) {
    std::fill(invocations, invocations + shade_class_count, 0.0);
    std::fill(passed, passed + shade_class_count, 0.0);
    double total = 0.0;
    for (int g = 0; g < counter.count; g++) {
        const shade_class c = class_of_group(plan, counter.groups[g]);
        const double n = group_shaded(plan, costs, g);
        invocations[c] += n;
        passed[c] += group_passed(g);
        total += n;
    }
    return total;
}

// Times one additive full-picture layer, then one copy of the frame, and gives the median of each.
// The results become the fill floor's prices for a pass and a copy.
void measure_floor(double* pass_ms, double* copy_ms) {
    double samples[floor_samples];
    reset_frame_state(no_fill_colour);
    current_render_target = main_target;
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < floor_samples; i++) {
            // Finishing before the clock starts keeps earlier work out of the sample; finishing
            // after the draw brings the GPU's own work into it.
            glFinish();
            const double start = platform_seconds() * 1e3;
            if (pass == 0)
                draw_picture_layer(
                    {.texture = main_target, .alpha = 0.5f, .draw_flags = RS_BLEND_ADD | RS_NO_DEPTH | RS_NO_CULL});
            else
                copy_frame_to_texture(main_target);
            glFinish();
            samples[i] = platform_seconds() * 1e3 - start;
        }
        *(pass == 0 ? pass_ms : copy_ms) = median(samples, floor_samples);
    }
    current_render_target = nullptr;
}

static void draw_class_quad_corner(float x, float y) {
    // Maps corners from -1..1 to texture coordinates 0..1, and gives them to four units alike, so
    // the quad serves class states that read different units.
    for (int unit = 0; unit < 4; unit++)
        ext::glMultiTexCoord2fARB(GL_TEXTURE0_ARB + GLenum(unit), 0.5f + 0.5f * x, 0.5f + 0.5f * y);
    glVertex3f(x, y, 0.0f);
}

// A full-picture quad faces the eye whichever faces the part culls.
static void set_quad_render_state(uint32_t part_flags) { set_render_state((part_flags & ~RS_CULL_FRONT) | RS_NO_CULL); }

// The render state and textures a scene class's part draws with, as the part sets them; returns the alpha its
// fragments are drawn with when they pass (the sparks' cross-fade takes it as the weight of the second cell).
static float set_scene_class_state(shade_class c, fail_test fail) {
    switch (c) {
    case SHADE_SKY:
        // The dome's state depends on the test it is to fail by, so the sky is timed with the
        // state that goes with the depth test or with the alpha test.
        set_quad_render_state(bind_sky_dome_state(fail == FAIL_DEPTH));
        return 1.0f;
    case SHADE_FLOOR:
        set_quad_render_state(bind_floor_state());
        return 1.0f;
    case SHADE_SPRITE:
        set_field_particle_state({});
        return 1.0f;
    case SHADE_SPARK:
        set_spark_state(0, 0);
        return 0.5f;
    default:
        set_quad_render_state(bind_debris_state(0));
        return 1.0f;
    }
}

// Says whether a class can be timed with fragments failing this way. The tables run in shade_class
// order up to SHADE_DEBRIS, and the first test also keeps later classes from reading past their
// end.
bool class_quad_timed(shade_class c, fail_test fail) {
    static const bool alpha_tested[SHADE_DEBRIS + 1] = {false, false, false, true, false, true, true, false};
    static const bool depth_tested[SHADE_DEBRIS + 1] = {false, false, false, true, true, true, true, true};
    if (c > SHADE_DEBRIS)
        return false;
    return fail == FAIL_NONE || (fail == FAIL_ALPHA && alpha_tested[c]) || (fail == FAIL_DEPTH && depth_tested[c]);
}

void begin_class_quad(fail_test fail) {
    reset_frame_state(no_fill_colour);
    current_render_target = main_target;
    // Depth is cleared to 0, the near plane. The quad is drawn at z 0 under identity matrices,
    // which is depth 0.5, so it lies behind and fails. The clear value then goes back to 1 for
    // later clears.
    if (fail == FAIL_DEPTH) {
        glClearDepth(0.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
    }
}

void draw_class_quad(shade_class c, fail_test fail) {
    static const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // The first three classes draw through the show's own full-screen helpers and return; they
    // have no failing variant, so fail plays no part for them.
    switch (c) {
    case SHADE_SOLID:
        draw_solid_fullscreen(grey, 0);
        return;
    case SHADE_TEXTURED:
        draw_picture_layer({.texture = main_target, .draw_flags = RS_NO_DEPTH | RS_NO_CULL});
        return;
    case SHADE_ADDITIVE:
        draw_picture_layer(
            {.texture = main_target, .alpha = 0.5f, .draw_flags = RS_BLEND_ADD | RS_NO_DEPTH | RS_NO_CULL});
        return;
    default:
        break;
    }
    push_render_state();
    set_viewport();
    // Identity matrices make the corners at -1 and 1 cover the viewport exactly.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const float alpha = set_scene_class_state(c, fail);
    glDisable(GL_LIGHTING);
    // The quad lies at eye distance 0, where the fog range begins, so fog is worked out per
    // fragment but leaves the colour unchanged.
    enable_linear_fog(grey, 0.0f, 10.0f);
    // Zero alpha is what makes the fragments fail the alpha test; otherwise the class's own
    // passing alpha is used.
    glColor4f(1.0f, 1.0f, 1.0f, fail == FAIL_ALPHA ? 0.0f : alpha);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    draw_class_quad_corner(-1, -1);
    draw_class_quad_corner(1, -1);
    draw_class_quad_corner(1, 1);
    draw_class_quad_corner(-1, 1);
    glEnd();
    set_capability(GL_FOG, false);
    disable_texture_units();
    pop_render_state();
}

static constexpr int class_samples = 31, show_samples = 11;

// One scene class's quad with its fragments failing by fail (or passing), the median of class_samples; gives its
// invocations.
static double time_class_quad(shade_class c, fail_test fail, double* invocations) {
    double samples[class_samples];
    for (int i = 0; i < class_samples; i++) {
        begin_class_quad(fail);
        // Waits for the state reset and depth clear of begin_class_quad, so that neither is
        // charged to the quad.
        glFinish();
        const double start = platform_seconds() * 1e3;
        ext::glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, counter.queries[0]);
        draw_class_quad(c, fail);
        ext::glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
        glFinish();
        samples[i] = platform_seconds() * 1e3 - start;
        *invocations = group_invocations(0);
    }
    return median(samples, class_samples);
}

// Each scene class as a full-picture quad whose fragments pass, and ones whose fragments fail each test the
// class's state has.
static void measure_quad_classes(class_cost* costs) {
    for (int c = SHADE_SOLID; c <= SHADE_DEBRIS; c++) {
        for (fail_test fail : {FAIL_NONE, FAIL_ALPHA, FAIL_DEPTH}) {
            if (!class_quad_timed(shade_class(c), fail))
                continue;
            double invocations = 0.0;
            const double ms = time_class_quad(shade_class(c), fail, &invocations);
            // Milliseconds to nanoseconds per invocation: 2 ms over 2,000,000 invocations is 1 ns.
            // No invocations gives 0, not a division by zero.
            const double ns = invocations > 0.0 ? ms * 1e6 / invocations : 0.0;
            // The passing run is stored under FAIL_NONE too, so plan_fail_ns finds a cost for
            // classes whose fail test is FAIL_NONE.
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
    // Only the field scene is split into parts; other scenes are one stretch with field part -1.
    // Each field part is assumed present, which is why the result is what a plan may have.
    const int parts = plan.scene.kind == SCENE_FIELD ? field_part_count : 1;
    for (int part = 0; part < parts; part++)
        classes |= 1u << class_of_group(plan, {plan_step_scene, 0, plan.scene.kind == SCENE_FIELD ? part : -1});
    for (int k = 0; k < plan.step_count; k++) {
        const frame_step& s = plan.steps[k];
        // The same boundary rule as count_step_begins, except for the field's parts, which the
        // loop above has covered.
        const bool starts = k == 0 || s.pass != plan.steps[k - 1].pass || s.part != plan.steps[k - 1].part;
        if (starts && s.pass >= 0)
            classes |= 1u << class_of_pass_stretch(plan, s.pass, s.part);
    }
    return classes;
}

// For each class, the middle one of the show's frames at quarter seconds that have it (at), or -1.
static void choose_show_frames(class_cost* costs, double length, director_input (*moment)(double seconds)) {
    const plan_resources resources = timeline_resources();
    int seen[shade_class_count] = {}, wanted[shade_class_count];
    // Quarter seconds are exact in binary, so both loops visit identical values and the later
    // comparisons of at with s can use ==.
    for (double s = 0.0; s <= length; s += 0.25) {
        const uint32_t classes = classes_of_plan(plan_frame(moment(s), resources));
        for (int c = 0; c < shade_class_count; c++)
            seen[c] += classes >> c & 1u;
    }
    for (int c = 0; c < shade_class_count; c++) {
        // A class seen in 5 frames wants index 2, the third of them. One not seen wants index 0
        // but matches no frame below, so its at stays -1.
        wanted[c] = seen[c] / 2;
        costs[c].at = -1.0;
    }
    int passed[shade_class_count] = {};
    for (double s = 0.0; s <= length; s += 0.25) {
        const uint32_t classes = classes_of_plan(plan_frame(moment(s), resources));
        for (int c = 0; c < shade_class_count; c++) {
            // The counter advances only for frames that have the class, since && skips the
            // increment otherwise.
            if ((classes >> c & 1u) && passed[c]++ == wanted[c])
                costs[c].at = s;
        }
    }
}

// The classes whose frame is at second s, timed in it from the glFinish before their first stretch to the one
// after, less the stretch's copies; the median of show_samples frames.
static void time_show_classes_at(double s, class_cost* costs, double copy_ms,
                                 director_input (*moment)(double seconds)) {
    double samples[shade_class_count][show_samples];
    frame_plan plan;
    // One frame is drawn before the observer is set, so the jump to second s is not part of the
    // samples.
    run_timeline_frame(moment(s), &plan);
    double invocations[shade_class_count] = {}, copies[shade_class_count] = {};
    drawing_observer = &shade_counting_observer;
    counter.timed = true;
    for (int k = 0; k < show_samples; k++) {
        counter.count = 0;
        run_timeline_frame(moment(s), &plan);
        const frame_costs frame = cost_frame(plan, current_target_shares());
        bool first_of_class[shade_class_count] = {};
        for (int g = 0; g < counter.count; g++) {
            const shade_group& group = counter.groups[g];
            const shade_class c = class_of_group(plan, group);
            // Only classes chosen for this second are taken, each from its first stretch in the
            // frame, so time, invocations and copies belong to the same stretch.
            if (costs[c].at != s || first_of_class[c])
                continue;
            first_of_class[c] = true;
            samples[c][k] = counter.stamps[g + 1] - counter.stamps[g];
            invocations[c] = group_shaded(plan, frame, g);
            copies[c] = group_copies(plan, frame, group);
        }
    }
    // Left on, this would put a glFinish and a stamp at each stretch of the show's timed frames.
    counter.timed = false;
    drawing_observer = nullptr;
    for (int c = 0; c < shade_class_count; c++) {
        if (costs[c].at != s)
            continue;
        // A median of 3.0 ms with one whole copy at 0.4 ms leaves 2.6 ms for the class's shading.
        // If the copies take up all of it, the cost below is 0.
        const double ms = median(samples[c], show_samples) - copies[c] * copy_ms;
        costs[c].show_ns = invocations[c] > 0.0 && ms > 0.0 ? ms * 1e6 / invocations[c] : 0.0;
        costs[c].show_invocations = invocations[c];
    }
}

// Fills the quad costs first, then picks a second of the show for each class, then draws those
// seconds. The queries must already exist, and copy_ms must come from measure_floor.
void measure_class_costs(class_cost costs[shade_class_count], double copy_ms, double length,
                         director_input (*moment)(double seconds)) {
    measure_quad_classes(costs);
    choose_show_frames(costs, length, moment);
    for (int first = 0; first < shade_class_count; first++) {
        const double s = costs[first].at;
        // One call measures every class whose frame is at that second. If classes 3 and 7 both
        // have at 12.25, class 3 triggers it and class 7 is skipped; a negative at means no frame
        // to draw.
        bool measured = s < 0.0;
        for (int c = 0; c < first; c++)
            measured = measured || costs[c].at == s;
        if (!measured)
            time_show_classes_at(s, costs, copy_ms, moment);
    }
}
