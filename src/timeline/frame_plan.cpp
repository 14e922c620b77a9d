// frame_plan.cpp -- the director's decisions for one frame, and the shortcuts as rules over them
#include "timeline/frame_plan.h"

#include "core/numbers.h"
#include "scenes/field.h"
#include "timeline/glow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

const char* const pass_target_names[pass_target_count] = {"screen", "second_target"};
const char* const plan_rule_names[plan_rule_count] = {
    "zero_weight",      "into_second_target",   "exposure_split",     "picture_as_level0", "levels_into_textures",
    "fused_composite",  "first_layer_left_out", "early_fill",         "sky_behind_floor",  "particle_depth_unwritten",
    "taps_in_one_pass", "echo_in_one_pass",     "half_res_particles", "render_scale"};
const char* const shade_class_names[shade_class_count] = {
    "solid", "textured", "additive",   "sky", "floor", "sprite",    "spark",          "debris", "tunnel",
    "view",  "line",     "overbright", "hue", "uv",    "glow_taps", "glow_composite", "echo"};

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

namespace {

struct planner {
    const plan_resources& have;   // with every share shrunk to the render scale's area
    frame_plan& plan;
    double screen_share;   // the screen's part the picture is drawn in: 1, or the render scale's area

    bool allow(uint32_t rule) const { return have.rules_on && !(have.rules_off & rule); }

    planned_pass& add(timeline_pass kind, shade_class shade, pass_source source = SOURCE_NONE) {
        planned_pass& p = plan.passes[plan.pass_count++];
        p = planned_pass{};
        p.pass = kind;
        p.source = source;
        p.target = TARGET_SCREEN;
        p.shade = p.composite_shade = shade;
        return p;
    }

    // Rule: a layer that adds or subtracts black keeps the picture, since fixed-function colours clamp at 0.
    // Every layer of the show has a colour of no negative channel, so its weight alone decides. Needs nothing.
    void weigh_layers(planned_pass& p, std::initializer_list<float> weights, double share) {
        int k = 0;
        for (float weight : weights) {
            if (!(allow(RULE_ZERO_WEIGHT) && weight <= 0.0f))
                p.layers_kept |= uint8_t(1u << k);
            k++;
        }
        if (p.layers_kept != (1u << k) - 1)
            p.rules |= RULE_ZERO_WEIGHT;
        p.skipped = p.layers_kept == 0;
        for (int j = 0; j < k; j++)
            p.fills += (p.layers_kept >> j & 1u) ? share : 0.0;
    }

    // A pass that draws a program's output over the picture copied into main_target.
    planned_pass& picture_pass(timeline_pass kind, shade_class shade, float bri, float strength) {
        planned_pass& p = add(kind, shade, SOURCE_MAIN);
        p.picture = {bri, strength};
        p.copies = have.main_share;
        p.fills = have.main_share;
        return p;
    }

    // Rule: the view program's exposure (twelve reads of the picture) is the same for every pixel, so a two-pixel
    // pass works it out once and stores it in full, which the picture pass reads back. Needs both halves of the
    // split program.
    void split_exposure(planned_pass& p) {
        if (allow(RULE_EXPOSURE_SPLIT) && have.split_view_program)
            p.rules |= RULE_EXPOSURE_SPLIT;
    }

    void plan_scene();
    void plan_echo();
    void plan_layers_over();
    void plan_accent();
    void plan_view_and_glow();
    void plan_glow(bool picture_as_level0);
    void plan_scale_up(const plan_resources& whole);
    void plan_title();
};

void planner::plan_scene() {
    switch (plan.scene.kind) {
    case SCENE_CLOCK:
        break;
    case SCENE_TUNNEL:
        plan.scene_fills = have.main_share;
        break;
    case SCENE_FIELD: {
        plan.alpha_tested = true;                   // the domes and sprites blend by alpha
        plan.scene_fills = 8.0 * have.main_share;   // the sky fill and seven domes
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
            plan.scene_fills += have.main_share;   // the composite
        }
        break;
    }
    case SCENE_LAYERS:
        plan.alpha_tested = true;   // two of its layers blend by alpha
        // Rule: the collage's first layer multiplies the cleared, black frame and leaves it black. Needs nothing.
        if (allow(RULE_FIRST_LAYER_LEFT_OUT))
            plan.scene_rules |= RULE_FIRST_LAYER_LEFT_OUT;
        plan.scene_fills = (plan.scene_rules & RULE_FIRST_LAYER_LEFT_OUT ? 3.0 : 4.0) * have.main_share;
        break;
    }
}

void planner::plan_echo() {
    const float a = plan.intensity, t = plan.t;
    if (plan.selector < 2.0f || plan.selector > 14.0f) {
        planned_pass& p = add(PASS_ECHO, SHADE_ADDITIVE, SOURCE_MAIN);
        p.echo = {a, t};
        p.copies = have.main_share;
        weigh_layers(p, {(1.0f - a) * 0.7f + 0.2f, 0.1f * a, a}, have.main_share);
        // Rule: the three layers read the copy just made of the frame they blend into, so one program pass that
        // reads that copy for the frame too, and rounds and alpha-tests as the blends do, draws them. Needs the
        // program.
        if (allow(RULE_ECHO_IN_ONE_PASS) && have.echo_program && !p.skipped) {
            p.rules |= RULE_ECHO_IN_ONE_PASS;
            p.shade = p.composite_shade = SHADE_ECHO;
            p.fills = have.main_share;
        }
    } else {
        planned_pass& p = add(PASS_ECHO_SIMPLE, SHADE_ADDITIVE, SOURCE_MAIN);
        p.echo_simple.weight = 0.5f * a;
        p.copies = have.main_share;
        weigh_layers(p, {0.5f * a}, have.main_share);
    }
}

// The text band, the colour overlay and the hue turn.
void planner::plan_layers_over() {
    const float t = plan.t, energy = plan.energy;
    if (text_flash_on(t)) {
        planned_pass& p = add(PASS_TEXT, SHADE_ADDITIVE);
        p.text.scroll = -float(std::fmod(0.25 * double(t) + 0.0125 * double(energy), 1.0));
        p.text.alpha = wave(43.0 * M_PI * double(t)) * 0.5f + 0.5f + 0.3f * float(std::cos(13.0 * M_PI * double(t)));
        weigh_layers(p, {p.text.alpha}, have.main_share);
    }
    {
        const float w = plan.flash_weight;
        planned_pass& p = add(PASS_OVERLAY, SHADE_ADDITIVE);
        p.overlay = {1 - plan.intensity, w};
        weigh_layers(p, {w, w}, have.main_share);
    }
    if (hue_pass_on(t)) {
        planned_pass& p = add(PASS_HUE, SHADE_HUE, SOURCE_MAIN);
        p.hue.hue = wave(0.525 * M_PI * double(t)) * 0.5f + 0.5f;
        p.copies = p.fills = have.main_share;
    }
}

void planner::plan_accent() {
    const float t = plan.t, energy = plan.energy, a = plan.intensity;
    switch (choose_accent(t, energy)) {
    case ACCENT_UV: {
        planned_pass& p = add(PASS_UV, SHADE_UV, SOURCE_MAIN);
        p.uv.strength = std::fabs(wave(M_PI * double(t) + 0.2 * double(energy)));
        p.uv.nuke = (1.0f - float(std::fmod(16.0 * double(t), 1.0))) * energy;
        p.copies = p.fills = have.main_share;
        break;
    }
    case ACCENT_STRONG_VIEW: {
        const double pi2 = M_PI * M_PI;
        const float strength =
            2.75f + 1.75f * wave(0.95 * M_PI * double(t)) +
            0.75f * wave(10.59 * pi2 * double(t) + std::sin(pi2 * double(t)) + std::cos(7.53 * M_PI * double(t)));
        split_exposure(picture_pass(PASS_STRONG_VIEW, SHADE_VIEW, a * a * a, strength));
        break;
    }
    case ACCENT_LINE:
        picture_pass(PASS_LINE, SHADE_LINE, a, 1.0f);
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
        planned_pass& p = picture_pass(PASS_VIEW, SHADE_VIEW, a * a * a, strength);
        split_exposure(p);
        // Rule: when the glow reads the picture from second_target and its composite then covers the frame buffer,
        // nothing reads the frame buffer between: the view pass can go straight into second_target. Where the
        // alpha test would drop a fragment, the program leaves the frame's own pixel there, as the frame buffer
        // copied would hold it. Needs a framebuffer object for second_target.
        if (picture_as_level0 && allow(RULE_INTO_SECOND_TARGET) && have.second_target_framebuffer) {
            p.rules |= RULE_INTO_SECOND_TARGET;
            p.target = TARGET_SECOND;
        } else {
            p.copies += have.second_share;
        }
    }
    if (ring2) {
        planned_pass& p = add(PASS_RING2, SHADE_FLOOR);
        p.ring = {plan.energy, plan.input.bands[0]};
    }
    if (overbright)
        picture_pass(PASS_OVERBRIGHT, SHADE_OVERBRIGHT, a, 1.0f);
    if (glow_wanted)
        plan_glow(picture_as_level0);
}

void planner::plan_glow(bool picture_as_level0) {
    const float t = plan.t;
    planned_pass& p = add(PASS_GLOW, SHADE_GLOW_TAPS, picture_as_level0 ? SOURCE_SECOND : SOURCE_GLOW_LEVEL0);
    p.composite_shade = SHADE_GLOW_COMPOSITE;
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
    const int levels = have.glow_levels;
    if (picture_as_level0)
        p.rules |= RULE_PICTURE_AS_LEVEL0;
    else
        p.copies += have.glow_shares[0];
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
    for (int k = 0; k + 1 < levels; k++) {
        const double share = have.glow_shares[k + 1];
        const bool squared = k == 0 && glow_squaring_passes > 0;
        if (one_pass) {
            p.fills += share;
            continue;
        }
        p.fills += glow_taps * share;
        if (!into_textures) {
            p.copies += share;
            if (squared) {
                p.fills += glow_squaring_passes * share;
                p.copies += share;
            }
        } else if (squared) {
            p.fills += (1 + glow_squaring_passes) * share;
        }
    }
    if (into_textures)
        p.fills += have.glow_shares[levels - 1];
    // Rule: the composite and the two colour-shift layers in one program pass, rounding and alpha-testing as the
    // frame buffer's blends do, over the last level's image where the frame buffer holds it inside the picture.
    // Needs the composite program built for this pyramid.
    if (allow(RULE_FUSED_COMPOSITE) && have.fused_composite_program) {
        p.rules |= RULE_FUSED_COMPOSITE;
        p.fills += screen_share;
        p.layers_kept = 3;
    } else {
        p.fills += double(levels - glow_composite_first_level(levels, p.glow.start)) * screen_share;
        const uint32_t rules = p.rules;
        weigh_layers(p, {p.glow.taken, 0.5f}, screen_share);
        p.skipped = false;   // the composite itself is always drawn
        p.rules |= rules;
    }
}

// After the glow, whose composite finishes the scaled picture: one copy of it and one fill of the output's picture.
// The title and end layers come after it: they read nothing of the picture, so they are drawn at the output's own
// resolution, sharp.
void planner::plan_scale_up(const plan_resources& whole) {
    if (plan.render_scale >= 1.0f)
        return;
    planned_pass& p = add(PASS_SCALE_UP, SHADE_TEXTURED, SOURCE_GLOW_LEVEL0);
    p.rules |= RULE_RENDER_SCALE;
    p.copies = have.main_share;
    p.fills = whole.main_share;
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
    planned_pass& p = add(t < 1.0f ? PASS_TITLE : PASS_END, SHADE_ADDITIVE);
    p.title = {pp, q, r};
    weigh_layers(p, {r, r, r * q * pp}, glow_on(t) || plan.render_scale < 1.0f ? 1.0 : have.main_share);
}

}   // namespace

// Rule (smaller picture): the scene and every pass drawn into scale x the targets' picture area (their viewports
// shrink; nothing is reallocated), then filtered up to the output; every count shrinks with the area. Needs the
// scale-up program.
static float planned_render_scale(const director_input& input, const plan_resources& have) {
    const float scale = input.render_scale;
    const bool allowed = have.rules_on && !(have.rules_off & RULE_RENDER_SCALE) && have.scale_up_program;
    return allowed && scale > 0.0f && scale < 1.0f ? std::max(scale, min_plan_render_scale) : 1.0f;
}

frame_plan plan_frame(const director_input& input, const plan_resources& whole) {
    frame_plan plan{};
    plan.input = input;
    plan.render_scale = planned_render_scale(input, whole);
    const double area = double(plan.render_scale) * double(plan.render_scale);
    plan_resources have = whole;
    have.main_share *= area;
    have.second_share *= area;
    for (double& share : have.glow_shares)
        share *= area;
    planner make{have, plan, area};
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
        planned_pass& p = make.add(PASS_RING1, SHADE_FLOOR);
        p.ring = {(0.1f * t + 3.0f) * plan.energy, input.bands[0]};
    }
    make.plan_echo();
    make.plan_layers_over();
    make.plan_accent();
    make.plan_view_and_glow();
    make.plan_scale_up(whole);
    make.plan_title();

    plan.fills = plan.scene_fills;
    for (int i = 0; i < plan.pass_count; i++) {
        plan.fills += plan.passes[i].fills;
        plan.copies += plan.passes[i].copies;
    }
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

int describe_scene(const frame_plan& plan, char* text, int size) {
    const int used = std::snprintf(text, size_t(size), "%s", scene_names[plan.scene.kind]);
    return append_rules(plan.scene_rules, text, size, used);
}
