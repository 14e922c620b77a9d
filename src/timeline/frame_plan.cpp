// frame_plan.cpp -- the director's decisions for one frame, and the shortcuts as rules over them
#include "timeline/frame_plan.h"

#include "core/numbers.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "resources/loader.h"
#include "scenes/field.h"
#include "timeline/glow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

const char* const pass_target_names[pass_target_count] = {
    "screen",       "second_target", "main_target",  "scaled_screen", "exposure",     "spare_level1",
    "glow_level0",  "glow_level1",   "glow_level2",  "glow_level3",   "glow_level4",  "glow_level5",
    "glow_level6",  "glow_level7",   "glow_level8",  "glow_level9",   "glow_level10", "glow_level11",
    "glow_level12", "glow_level13",  "glow_level14", "glow_level15"};
static_assert(render_target_chain_capacity == 16, "a name for every glow level");
const char* const step_kind_names[step_kind_count] = {
    "scene", "ring",     "copy",    "echo", "echo_in_one_pass", "echo_simple",     "layer",   "hue",
    "uv",    "exposure", "picture", "glow", "composite",        "fused_composite", "scale_up"};
const char* const plan_rule_names[plan_rule_count] = {
    "zero_weight",      "into_second_target",   "exposure_split",     "picture_as_level0", "levels_into_textures",
    "fused_composite",  "first_layer_left_out", "early_fill",         "sky_behind_floor",  "particle_depth_unwritten",
    "taps_in_one_pass", "echo_in_one_pass",     "half_res_particles", "render_scale"};
bool parse_fast_path_setting(const char* setting, uint32_t* off, char* error, int error_size) {
    *off = 0;
    if (!setting || !*setting || !std::strcmp(setting, "0"))
        return true;
    if (!std::strcmp(setting, "1")) {
        *off = all_plan_rules;
        return true;
    }
    for (const char* name = setting;;) {
        const char* end = std::strchr(name, ',');
        const size_t length = end ? size_t(end - name) : std::strlen(name);
        int k = 0;
        while (k < plan_rule_count &&
               !(std::strlen(plan_rule_names[k]) == length && !std::strncmp(plan_rule_names[k], name, length)))
            k++;
        if (k == plan_rule_count) {
            int used = std::snprintf(error, size_t(error_size),
                                     "TESK_NO_FAST_PATHS: no rule is named '%.*s'; give 1 for all of them or a "
                                     "comma-separated list of:",
                                     int(std::min<size_t>(length, 64)), name);
            for (int r = 0; r < plan_rule_count && used < error_size; r++)
                used +=
                    std::snprintf(error + used, size_t(error_size - used), "%s %s", r ? "," : "", plan_rule_names[r]);
            *off = 0;
            return false;
        }
        *off |= 1u << k;
        if (!end)
            return true;
        name = end + 1;
    }
}

bool read_fast_path_setting(uint32_t* off, char* error, int error_size) {
    return parse_fast_path_setting(std::getenv("TESK_NO_FAST_PATHS"), off, error, error_size);
}

// Written by start-up only, after the setting was read and accepted.
static uint32_t rules_turned_off_at_start;

void set_shortcuts_turned_off(uint32_t off) { rules_turned_off_at_start = off; }
bool shortcuts_enabled() { return rules_turned_off_at_start != all_plan_rules; }
uint32_t shortcuts_turned_off() { return rules_turned_off_at_start; }

// The field particles' colour scale under which the half-resolution layer is left out.
constexpr float faint_particle_light = 0.2f;

// The render states each scene draws with, in order: the tunnel's shapes and tube, the clock's plate and its
// multiplied layers, the field's sky domes and sprites, the collage's multiplied and alpha-blended layers.
static void declare_scene_states(step_state& state, scene_kind kind, bool collage_first_layer) {
    auto add = [&](uint32_t draw_flags) { state.own_states[state.own_state_count++] = draw_flags; };
    switch (kind) {
    case SCENE_TUNNEL:
        add(0);
        add(RS_CULL_FRONT);
        break;
    case SCENE_CLOCK:
        add(0);
        add(RS_BLEND_MULTIPLY | RS_NO_DEPTH_WRITE | RS_NO_CULL);
        break;
    case SCENE_FIELD:
        add(RS_BLEND_ALPHA | RS_CULL_FRONT);
        add(RS_BLEND_ALPHA);
        break;
    case SCENE_LAYERS:
        for (int i = collage_first_layer ? 0 : 1; i < 4; i++)
            add((i & 1 ? RS_BLEND_ALPHA : RS_BLEND_MULTIPLY) | RS_NO_DEPTH | RS_NO_CULL);
        break;
    }
}

// Whether the alpha test drops fragments after a step's own states: from the frame's reset (the test on,
// letting everything through), each state word inside a push and pop, whose functions survive it.
static bool leaves_alpha_test(const step_state& state) {
    alpha_state alpha = {1, GL_ALWAYS, 0.0f};
    for (int k = 0; k < state.own_state_count; k++)
        alpha = alpha_after_pop(alpha, alpha_after_render_state(alpha, state.own_states[k]));
    return alpha_test_drops(alpha);
}

namespace {

struct planner {
    const plan_resources& have;
    frame_plan& plan;
    // Whose viewport the passes draw in: main_target's until the glow's composite, then the screen's.
    pass_target picture_area = TARGET_MAIN;

    bool allow(uint32_t rule) const { return have.rules_on && !(have.rules_off & rule); }
    step_alpha frame_alpha() const { return plan.alpha_tested ? ALPHA_GREATER : ALPHA_ALWAYS; }

    planned_pass& add(timeline_pass kind, pass_source source = SOURCE_NONE) {
        planned_pass& p = plan.passes[plan.pass_count++];
        p = planned_pass{};
        p.pass = kind;
        p.source = source;
        p.target = TARGET_SCREEN;
        p.first_step = plan.step_count;
        return p;
    }

    // A step of the last pass added, drawn in the frame buffer in the passes' viewport with the frame's alpha test.
    frame_step& step(step_kind kind) {
        frame_step& s = plan.steps[plan.step_count++];
        s = frame_step{};
        s.kind = kind;
        s.pass = int8_t(plan.pass_count - 1);
        s.target = s.framebuffer = TARGET_SCREEN;
        s.area = picture_area;
        s.state.alpha_function = frame_alpha();
        return s;
    }

    // A program pass in place of blends that would have met the frame's alpha test: the test off, and emulated.
    void stands_in_for_blends(frame_step& s) const {
        s.state.emulated_alpha = frame_alpha();
        s.state.alpha_function = ALPHA_ALWAYS;
    }

    // The frame buffer's viewport of target copied into its texture.
    frame_step& copy(pass_target target) {
        frame_step& s = step(STEP_COPY);
        s.target = s.area = target;
        s.source = TARGET_SCREEN;
        s.reads_target = true;
        if (target == TARGET_MAIN)
            plan.content_scale_after = plan.render_scale;
        return s;
    }

    frame_step& layer(const picture_layer& layer) {
        frame_step& s = step(STEP_LAYER);
        s.layer = layer;
        return s;
    }

    // Rule: a layer that adds or subtracts black keeps the picture, since fixed-function colours clamp at 0.
    // Every layer of the show has a colour of no negative channel, so its weight alone decides. Needs nothing.
    // Returns the layers kept, as the pass kind's bits.
    uint8_t weigh_layers(planned_pass& p, std::initializer_list<float> weights) {
        uint8_t all = 0;
        int k = 0;
        for (float weight : weights) {
            all |= uint8_t(1u << k);
            if (!(allow(RULE_ZERO_WEIGHT) && weight <= 0.0f))
                p.layers_kept |= uint8_t(1u << k);
            k++;
        }
        if (p.layers_kept != all)
            p.rules |= RULE_ZERO_WEIGHT;
        p.skipped = p.layers_kept == 0;
        return p.layers_kept;
    }

    // A pass that draws a program's output over the picture copied into main_target.
    planned_pass& picture_pass(timeline_pass kind, picture_program_kind program, float bri, float strength,
                               bool split_allowed = true) {
        planned_pass& p = add(kind, SOURCE_MAIN);
        p.picture = {bri, strength};
        copy(TARGET_MAIN);
        // Rule: the view program's exposure (twelve reads of the picture) is the same for every pixel, so a
        // two-pixel pass works it out once and stores it in full, which the picture pass reads back. Needs both
        // halves of the split program.
        const bool split = split_allowed && allow(RULE_EXPOSURE_SPLIT) && have.split_view_program;
        if (split) {
            p.rules |= RULE_EXPOSURE_SPLIT;
            frame_step& e = step(STEP_EXPOSURE);
            e.target = e.framebuffer = e.area = TARGET_EXPOSURE;
            e.source = TARGET_MAIN;
            e.reads_target = true;
            e.state.alpha_function = ALPHA_ALWAYS;   // every byte of the gain counts
        }
        frame_step& s = step(STEP_PICTURE);
        s.source = TARGET_MAIN;
        s.reads_target = true;
        s.picture = {program, split};
        return p;
    }

    void plan_scene();
    frame_step& scene_step();   // one of the scene's steps
    void plan_echo();
    void plan_layers_over();
    void plan_accent();
    void plan_view_and_glow();
    void plan_glow(bool picture_as_level0);
    void plan_glow_build(planned_pass& p, bool picture_as_level0);
    void plan_glow_composite(planned_pass& p);
    void plan_scale_up();
    void plan_title();
};

void planner::plan_scene() {
    switch (plan.scene.kind) {
    case SCENE_CLOCK:
        break;
    case SCENE_TUNNEL:
        break;
    case SCENE_FIELD: {
        plan.particle_light =
            field_energy_dip(plan.scene.field_args.event_time, plan.scene.field_args.energy * plan.energy);
        // Rule: a flush changes no pixel; it lets the renderer's threads fill while this one works. Needs nothing.
        if (allow(RULE_EARLY_FILL))
            plan.scene_rules |= RULE_EARLY_FILL;
        // Rule: the floor is opaque and lies inside every dome, so a dome drawn after it, depth-tested with a
        // strict test, leaves the pixels the floor covers as they were, and those fragments are never shaded. A
        // dome point within one depth step of the floor behind it fails that test as the floor drawn over it
        // would have hidden it. Needs nothing.
        if (allow(RULE_SKY_BEHIND_FLOOR))
            plan.scene_rules |= RULE_SKY_BEHIND_FLOOR;
        // Rule (close): the particles' depth is read by the bursts drawn after them, and by the particles drawn
        // after them where the sort leaves two out of depth order; with no burst live only those few pixels read
        // it, and the depth buffer is cleared before the next frame. Needs nothing.
        if (allow(RULE_PARTICLE_DEPTH_UNWRITTEN) && !field_bursts_live(plan.scene.field_args.animation_time))
            plan.scene_rules |= RULE_PARTICLE_DEPTH_UNWRITTEN;
        // Rule (fast): the particles and bursts shade a quarter of their fragments in a half-resolution layer that
        // holds the floor's depth, composited over the picture in one pass. Needs the layer. Not for faint
        // particles: drawn straight into the picture, most of their light rounds away against the floor, and the
        // reflection and the echo feed that back frame after frame, so the layer's more faithful sum drifts far
        // from it within half a second.
        if (plan.input.fast && allow(RULE_HALF_RES_PARTICLES) && have.half_res_layer &&
            plan.particle_light >= faint_particle_light) {
            plan.scene_rules |= RULE_HALF_RES_PARTICLES;
        }
        break;
    }
    case SCENE_LAYERS:
        // Rule: the collage's first layer multiplies the cleared, black frame and leaves it black. Needs nothing.
        if (allow(RULE_FIRST_LAYER_LEFT_OUT))
            plan.scene_rules |= RULE_FIRST_LAYER_LEFT_OUT;
        break;
    }
    const uint32_t rules = plan.scene_rules;
    plan.field = {bool(rules & RULE_EARLY_FILL), bool(rules & RULE_SKY_BEHIND_FLOOR),
                  bool(rules & RULE_PARTICLE_DEPTH_UNWRITTEN), bool(rules & RULE_HALF_RES_PARTICLES)};
    plan.collage_first_layer = !(rules & RULE_FIRST_LAYER_LEFT_OUT);
    if (plan.scene.kind != SCENE_FIELD) {
        scene_step();
        return;
    }
    // The field's parts, the floor before the sky when the domes are drawn behind it.
    const bool behind = rules & RULE_SKY_BEHIND_FLOOR;
    const field_part parts[] = {FIELD_ARRAYS, behind ? FIELD_FLOOR : FIELD_SKY, behind ? FIELD_SKY : FIELD_FLOOR,
                                FIELD_PARTICLES, FIELD_BURSTS};
    for (const field_part part : parts)
        scene_step().field = part;
}

// The scene's first step carries the states the whole scene draws with, whose alpha test the passes meet.
frame_step& planner::scene_step() {
    const bool first = plan.step_count == 0;
    frame_step& s = step(STEP_SCENE);
    s.pass = plan_step_scene;
    s.state.alpha_function = ALPHA_SCENE_OWN;
    if (first) {
        declare_scene_states(s.state, plan.scene.kind, plan.collage_first_layer);
        plan.alpha_tested = leaves_alpha_test(s.state);
    }
    return s;
}

void planner::plan_echo() {
    const float a = plan.intensity, t = plan.t;
    if (plan.selector < 2.0f || plan.selector > 14.0f) {
        planned_pass& p = add(PASS_ECHO, SOURCE_MAIN);
        p.echo = {a, t};
        copy(TARGET_MAIN);
        weigh_layers(p, {(1.0f - a) * 0.7f + 0.2f, 0.1f * a, a});
        // Rule: the three layers read the copy just made of the frame they blend into, so one program pass that
        // reads that copy for the frame too, and rounds and alpha-tests as the blends do, draws them. Needs the
        // program.
        if (allow(RULE_ECHO_IN_ONE_PASS) && have.echo_program && !p.skipped) {
            p.rules |= RULE_ECHO_IN_ONE_PASS;
            stands_in_for_blends(step(STEP_ECHO_IN_ONE_PASS));
        } else {
            step(STEP_ECHO);
        }
    } else {
        planned_pass& p = add(PASS_ECHO_SIMPLE, SOURCE_MAIN);
        p.echo_simple.weight = 0.5f * a;
        copy(TARGET_MAIN);
        if (weigh_layers(p, {0.5f * a}) & ECHO_SIMPLE_ADDED)
            step(STEP_ECHO_SIMPLE);
    }
}

// The text band, the colour overlay and the hue turn.
void planner::plan_layers_over() {
    const float t = plan.t, energy = plan.energy;
    if (text_flash_on(t)) {
        planned_pass& p = add(PASS_TEXT);
        p.text.scroll = -float(std::fmod(0.25 * double(t) + 0.0125 * double(energy), 1.0));
        p.text.alpha = wave(43.0 * M_PI * double(t)) * 0.5f + 0.5f + 0.3f * float(std::cos(13.0 * M_PI * double(t)));
        if (weigh_layers(p, {p.text.alpha}) & TEXT_BAND)
            layer({.texture = teksti_texture, .v = p.text.scroll, .sy = 0.25f, .alpha = p.text.alpha});
    }
    {
        const float w = plan.flash_weight;
        planned_pass& p = add(PASS_OVERLAY);
        p.overlay = {1 - plan.intensity, w};
        const float shrink = p.overlay.shrink;
        const uint8_t kept = weigh_layers(p, {w, w});
        if (kept & OVERLAY_PLAIN)
            layer({.texture = olay2_texture, .sx = shrink, .sy = shrink, .alpha = w});
        if (kept & OVERLAY_TINTED)
            layer({.texture = olay2_texture, .sx = shrink, .sy = shrink, .r = w * w, .g = w, .alpha = w});
    }
    if (hue_pass_on(t)) {
        planned_pass& p = add(PASS_HUE, SOURCE_MAIN);
        p.hue.hue = wave(0.525 * M_PI * double(t)) * 0.5f + 0.5f;
        copy(TARGET_MAIN);
        step(STEP_HUE).source = TARGET_MAIN;
    }
}

void planner::plan_accent() {
    const float t = plan.t, energy = plan.energy, a = plan.intensity;
    switch (choose_accent(t, energy)) {
    case ACCENT_UV: {
        planned_pass& p = add(PASS_UV, SOURCE_MAIN);
        p.uv.strength = std::fabs(wave(M_PI * double(t) + 0.2 * double(energy)));
        p.uv.nuke = (1.0f - float(std::fmod(16.0 * double(t), 1.0))) * energy;
        copy(TARGET_MAIN);
        step(STEP_UV).source = TARGET_MAIN;
        break;
    }
    case ACCENT_STRONG_VIEW: {
        const double pi2 = M_PI * M_PI;
        const float strength =
            2.75f + 1.75f * wave(0.95 * M_PI * double(t)) +
            0.75f * wave(10.59 * pi2 * double(t) + std::sin(pi2 * double(t)) + std::cos(7.53 * M_PI * double(t)));
        picture_pass(PASS_STRONG_VIEW, PICTURE_VIEW, a * a * a, strength);
        break;
    }
    case ACCENT_LINE:
        picture_pass(PASS_LINE, PICTURE_LINE, a, 1.0f, false);
        break;
    case ACCENT_NONE:
        break;
    }
}

void planner::plan_view_and_glow() {
    const float t = plan.t, a = plan.intensity;
    const bool ring2 = ring_pass_2_on(t, plan.input.bands), overbright = overbright_on(t), glow_wanted = glow_on(t);
    // Rule: second_target holds the picture the view pass left until a pass draws after it; then the glow can read
    // it as its level 0, in place of a copy of the same picture. Needs second_target of level 0's size and scale.
    const bool picture_as_level0 =
        allow(RULE_PICTURE_AS_LEVEL0) && glow_wanted && !ring2 && !overbright && have.second_target_fits_level0;
    {
        const double pi3 = M_PI * M_PI * M_PI;
        const float strength =
            2.75f + 1.75f * wave(1.25 * M_PI * double(t)) +
            0.75f * wave(10.59 * M_PI * double(t) + std::sin(pi3 * double(t)) + std::cos(8.53 * M_PI * double(t)));
        planned_pass& p = picture_pass(PASS_VIEW, PICTURE_VIEW, a * a * a, strength);
        // Rule: when the glow reads the picture from second_target and its composite then covers the frame buffer,
        // nothing reads the frame buffer between: the view pass can go straight into second_target. Where the
        // alpha test would drop a fragment, the program leaves the frame's own pixel there, as the frame buffer
        // copied would hold it. Needs a framebuffer object for second_target.
        if (picture_as_level0 && allow(RULE_INTO_SECOND_TARGET) && have.second_target_framebuffer) {
            p.rules |= RULE_INTO_SECOND_TARGET;
            p.target = TARGET_SECOND;
            frame_step& s = plan.steps[plan.step_count - 1];
            s.target = s.framebuffer = TARGET_SECOND;
            stands_in_for_blends(s);
        } else {
            copy(TARGET_SECOND);
        }
    }
    if (ring2) {
        planned_pass& p = add(PASS_RING2);
        p.ring = {plan.energy, plan.input.bands[0]};
        step(STEP_RING);
    }
    if (overbright)
        picture_pass(PASS_OVERBRIGHT, PICTURE_OVERBRIGHT, a, 1.0f, false);
    if (glow_wanted)
        plan_glow(picture_as_level0);
}

void planner::plan_glow(bool picture_as_level0) {
    const float t = plan.t;
    planned_pass& p = add(PASS_GLOW, picture_as_level0 ? SOURCE_SECOND : SOURCE_GLOW_LEVEL0);
    const float b = 5.0f * plan.glow;
    float* tint = p.glow.tint;
    tint[0] = 0.95f + 0.5f * b;
    tint[1] = 0.85f + 0.3f * b;
    tint[2] = 0.75f + 0.2f * b;
    tint[3] = 1.0f;
    for (int c = 0; c < 3; c++) {
        if (tint[c] > 1.0f)
            tint[c] = float(std::cos(double(16 + c) * M_PI * double(t))) * 0.5f + 0.5f;
    }
    p.glow.start = 0.5f * b;
    p.glow.taken = wave(2.0 * M_PI * double(t)) * 0.5f + 0.5f;
    if (picture_as_level0)
        p.rules |= RULE_PICTURE_AS_LEVEL0;
    else
        copy(TARGET_GLOW_LEVEL0);
    plan_glow_build(p, picture_as_level0);
    picture_area = plan.render_scale < 1.0f ? TARGET_SCALED_SCREEN : TARGET_SCREEN;
    plan_glow_composite(p);
}

void planner::plan_glow_build(planned_pass& p, bool picture_as_level0) {
    const int levels = have.glow_levels;
    // Rule: each level drawn straight into its texture instead of into the frame buffer and copied; the frame
    // buffer is then left as the copies leave it. Needs framebuffer objects for every level and the spare.
    const bool into_textures = allow(RULE_LEVELS_INTO_TEXTURES) && have.glow_level_framebuffers && levels > 1;
    if (into_textures)
        p.rules |= RULE_LEVELS_INTO_TEXTURES;
    // Rule: a program that adds the taps and squares the level, rounding, clipping and alpha-testing as the
    // blended tap passes do, draws each level once instead of once a tap. Needs the levels drawn into their
    // textures and the program built.
    const bool one_pass = into_textures && allow(RULE_TAPS_IN_ONE_PASS) && have.glow_taps_program;
    if (one_pass)
        p.rules |= RULE_TAPS_IN_ONE_PASS;
    glow_step build[glow_steps_capacity];
    const int count = ::plan_glow_build(levels, glow_squaring_passes, {nullptr, into_textures, one_pass, false}, build);
    for (int i = 0; i < count; i++) {
        const glow_step& g = build[i];
        const pass_target level = pass_target(TARGET_GLOW_LEVEL0 + g.level);
        frame_step& s = step(STEP_GLOW);
        s.glow = g;
        s.area = level;
        s.framebuffer = g.into == GLOW_INTO_LEVEL   ? level
                        : g.into == GLOW_INTO_SPARE ? TARGET_SPARE_LEVEL1
                                                    : TARGET_SCREEN;
        s.target = g.kind == GLOW_COPY ? level : s.framebuffer;
        s.source = g.kind == GLOW_COPY                           ? TARGET_SCREEN
                   : g.from_spare                                ? TARGET_SPARE_LEVEL1
                   : g.kind == GLOW_PUT || g.kind == GLOW_SQUARE ? level
                   : g.level == 1 && picture_as_level0           ? TARGET_SECOND
                                                                 : pass_target(level - 1);
        s.reads_target = g.kind != GLOW_BEGIN_LEVEL;
        s.state.saves = i == 0;
        s.state.restores = i == count - 1;
        if (g.kind == GLOW_TAPS_IN_ONE_PASS)
            stands_in_for_blends(s);
        else if (g.kind == GLOW_PUT)
            s.state.alpha_function = ALPHA_ALWAYS;   // every texel, as the copy took them
    }
}

void planner::plan_glow_composite(planned_pass& p) {
    // Rule: the composite and the two colour-shift layers in one program pass, rounding and alpha-testing as the
    // frame buffer's blends do, over the last level's image where the frame buffer holds it inside the picture.
    // Needs the composite program built for this pyramid.
    if (allow(RULE_FUSED_COMPOSITE) && have.fused_composite_program) {
        p.rules |= RULE_FUSED_COMPOSITE;
        p.layers_kept = GLOW_SHIFT_SUBTRACT | GLOW_SHIFT_ADD;
        frame_step& s = step(STEP_GLOW_FUSED);
        s.part = 1;
        stands_in_for_blends(s);
        return;
    }
    step(STEP_GLOW_COMPOSITE).part = 1;
    const uint32_t rules = p.rules;
    const uint8_t kept = weigh_layers(p, {p.glow.taken, 0.5f});
    p.skipped = false;   // the composite itself is always drawn
    p.rules |= rules;
    const float taken = p.glow.taken;
    if (kept & GLOW_SHIFT_SUBTRACT)
        layer({.texture = main_target, .r = 0, .alpha = taken, .draw_flags = layer_subtract}).part = 1;
    if (kept & GLOW_SHIFT_ADD)
        layer({.texture = second_target, .r = 0, .b = 0, .alpha = 0.5f}).part = 1;
}

// After the glow, whose composite finishes the scaled picture: a copy of it, filtered up over the output's picture.
// The title and end layers come after it: they read nothing of the picture, so they are drawn at the output's own
// resolution, sharp.
void planner::plan_scale_up() {
    if (plan.render_scale >= 1.0f)
        return;
    planned_pass& p = add(PASS_SCALE_UP, SOURCE_GLOW_LEVEL0);
    p.rules |= RULE_RENDER_SCALE;
    copy(TARGET_GLOW_LEVEL0);
    picture_area = TARGET_SCREEN;
    frame_step& s = step(STEP_SCALE_UP);
    s.source = TARGET_GLOW_LEVEL0;
    s.reads_target = true;
    s.state.alpha_function = ALPHA_ALWAYS;   // every texel goes up, whatever its alpha
}

void planner::plan_title() {
    const float t = plan.t;
    if (!title_or_end_on(t))
        return;
    float pp = t * 4.0f < 1.0f ? t * 4.0f : 1.0f;
    float q = 1.0f - 4.0f * t * t > 0.0f ? 1.0f - 4.0f * t * t : 0.0f;
    float r = 1.0f - 0.5f * t;
    if (t > 12.75f)
        pp = q = r = 1.0f;
    planned_pass& p = add(t < 1.0f ? PASS_TITLE : PASS_END);
    p.title = {pp, q, r};
    const texture_record* image = t < 1.0f ? titlescreen_texture : end_texture;
    const uint8_t kept = weigh_layers(p, {r, r, r * q * pp});
    // The image is flipped vertically.
    if (kept & TITLE_DARKEN)
        layer({.texture = image, .sy = -1, .alpha = r, .draw_flags = layer_subtract});
    if (kept & TITLE_ADD)
        layer({.texture = image, .sy = -1, .alpha = r});
    if (kept & TITLE_FADE_IN)
        layer({.texture = image, .sy = -1, .alpha = r * q * pp});
}

}   // namespace

// Rule (smaller picture): the scene and every pass drawn into scale x the targets' picture area (their viewports
// shrink; nothing is reallocated), then filtered up to the output. Needs the scale-up program.
static float planned_render_scale(const director_input& input, const plan_resources& have) {
    const float scale = input.render_scale;
    const bool allowed = have.rules_on && !(have.rules_off & RULE_RENDER_SCALE) && have.scale_up_program;
    return allowed && scale > 0.0f && scale < 1.0f ? std::max(scale, min_plan_render_scale) : 1.0f;
}

static void count_pass_steps(frame_plan& plan) {
    for (int i = 0; i < plan.pass_count; i++) {
        planned_pass& p = plan.passes[i];
        p.step_count = (i + 1 < plan.pass_count ? plan.passes[i + 1].first_step : plan.step_count) - p.first_step;
    }
}

frame_plan plan_frame(const director_input& input, const plan_resources& have) {
    frame_plan plan{};
    plan.input = input;
    plan.render_scale = planned_render_scale(input, have);
    plan.content_scale = plan.content_scale_after = input.content_scale > 0.0f ? input.content_scale : 1.0f;
    planner make{have, plan};
    const float t = input.demo_time;
    float sync[4];
    for (int c = 0; c < 4; c++)
        sync[c] = sample_sync(t, c);
    plan.t = t;
    plan.selector = sync[0] - sync[1] + sync[2] * sync[3];
    plan.energy = bass_energy(input.bands);
    plan.intensity = intensity(plan.energy, title_fade(t));
    plan.glow = glow_level(input.bands);
    plan.scene = choose_scene(t, plan.selector);
    plan.flash_weight = plan.scene.flash_weight;

    make.plan_scene();
    if (ring_pass_1_on(t)) {
        planned_pass& p = make.add(PASS_RING1);
        p.ring = {(0.1f * t + 3.0f) * plan.energy, input.bands[0]};
        make.step(STEP_RING);
    }
    make.plan_echo();
    make.plan_layers_over();
    make.plan_accent();
    make.plan_view_and_glow();
    make.plan_scale_up();
    make.plan_title();
    count_pass_steps(plan);
    return plan;
}

static int append_rules(uint32_t rules, char* text, int size, int used) {
    for (int k = 0; k < plan_rule_count; k++) {
        if (rules & (1u << k))
            used += std::snprintf(text + used, used < size ? size_t(size - used) : 0, " %s", plan_rule_names[k]);
    }
    return used;
}

int describe_pass(const planned_pass& pass, char* text, int size) {
    int used =
        std::snprintf(text, size_t(size), "%s -> %s", timeline_pass_names[pass.pass], pass_target_names[pass.target]);
    if (pass.skipped)
        return used + std::snprintf(text + used, used < size ? size_t(size - used) : 0, " skipped");
    return append_rules(pass.rules, text, size, used);
}

int describe_step(const frame_step& step, char* text, int size) {
    const char* name = step.kind == STEP_GLOW ? glow_step_names[step.glow.kind] : step_kind_names[step.kind];
    if (step.kind == STEP_SCENE && step.field != FIELD_ARRAYS)
        name = field_part_names[step.field];
    int used = std::snprintf(text, size_t(size), "  %s -> %s", name, pass_target_names[step.target]);
    if (step.area != step.target)
        used +=
            std::snprintf(text + used, used < size ? size_t(size - used) : 0, " at %s", pass_target_names[step.area]);
    return used;
}

int describe_scene(const frame_plan& plan, char* text, int size) {
    const int used = std::snprintf(text, size_t(size), "%s", scene_names[plan.scene.kind]);
    return append_rules(plan.scene_rules, text, size, used);
}
