// frame_plan.cpp -- the director's decisions for one frame, and the shortcuts as rules over them
#include "timeline/frame_plan.h"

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
    "taps_in_one_pass", "echo_in_one_pass",     "half_res_particles", "coarse_glow",       "render_scale"};

// A list of rule names turns off those rules only; any other value but 0 turns off all of them.
static uint32_t rules_named(const char* text) {
    uint32_t rules = 0;
    while (*text) {
        const char* end = std::strchr(text, ',');
        const size_t length = end ? size_t(end - text) : std::strlen(text);
        int k = 0;
        while (k < plan_rule_count &&
               !(std::strlen(plan_rule_names[k]) == length && std::strncmp(plan_rule_names[k], text, length) == 0))
            k++;
        if (k == plan_rule_count)
            return 0;
        rules |= 1u << k;
        text += length + (end ? 1 : 0);
    }
    return rules;
}

uint32_t rules_turned_off(const char* setting) {
    if (!setting || !*setting || std::strcmp(setting, "0") == 0)
        return 0;
    const uint32_t named = rules_named(setting);
    return named ? named : all_plan_rules;
}

static uint32_t rules_turned_off_here() {
    static const uint32_t off = rules_turned_off(std::getenv("TESK_NO_FAST_PATHS"));
    return off;
}

bool shortcuts_enabled() { return rules_turned_off_here() != all_plan_rules; }
uint32_t shortcuts_turned_off() { return rules_turned_off_here(); }

static float wave(double x) { return float(std::sin(x)); }

// The field particles' colour scale under which the half-resolution layer is left out.
constexpr float faint_particle_light = 0.2f;

namespace {

struct planner {
    const plan_resources& have;
    frame_plan& plan;

    bool allow(uint32_t rule) const { return have.rules_on && !(have.rules_off & rule); }

    planned_pass& add(timeline_pass kind, pass_source source = SOURCE_NONE) {
        planned_pass& p = plan.passes[plan.pass_count++];
        p = planned_pass{};
        p.pass = kind;
        p.source = source;
        p.target = TARGET_SCREEN;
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
    planned_pass& picture_pass(timeline_pass kind, float bri, float strength) {
        planned_pass& p = add(kind, SOURCE_MAIN);
        p.params[0] = bri;
        p.params[1] = strength;
        p.copies = have.main_share;
        p.fills = have.main_share;
        return p;
    }

    // Rule: the view program's exposure (twelve reads of the picture) is the same for every pixel, so a one-pixel
    // pass works it out once. Needs both halves of the split program.
    void split_exposure(planned_pass& p) {
        if (allow(RULE_EXPOSURE_SPLIT) && have.split_view_program)
            p.rules |= RULE_EXPOSURE_SPLIT;
    }
};

}   // namespace

// Rule (smaller picture): the scene and every pass drawn into scale x the targets' picture area (their viewports
// shrink; nothing is reallocated) and the result filtered up to the output. Every count shrinks with the area.
// Needs the scale-up program.
static float planned_render_scale(const director_input& input, const plan_resources& have) {
    const float scale = input.render_scale;
    const bool allowed = have.rules_on && !(have.rules_off & RULE_RENDER_SCALE) && have.scale_up_program;
    return allowed && scale > 0.0f && scale < 1.0f ? std::max(scale, min_plan_render_scale) : 1.0f;
}

frame_plan plan_frame(const director_input& input, const plan_resources& resources) {
    frame_plan plan{};
    plan.input = input;
    plan.render_scale = planned_render_scale(input, resources);
    plan_resources have = resources;
    const double area = double(plan.render_scale) * double(plan.render_scale);
    have.main_share *= area;
    have.second_share *= area;
    for (double& share : have.glow_shares)
        share *= area;
    planner make{have, plan};
    const float t = input.demo_time;
    const float* bands = input.bands;
    float sync[4];
    for (int c = 0; c < 4; c++)
        sync[c] = sample_sync(t, c);
    const float s = sync[0] - sync[1] + sync[2] * sync[3];
    const float fade = title_fade(t);
    const float energy = bass_energy(bands);
    const float a = intensity(energy, fade);
    const float glow = glow_level(bands);
    plan.t = t;
    plan.selector = s;
    plan.energy = energy;
    plan.intensity = a;
    plan.glow = glow;
    plan.scene = choose_scene(t, s);
    const float w = plan.flash_weight = plan.scene.flash_weight;

    switch (plan.scene.kind) {
    case SCENE_CLOCK:
        break;
    case SCENE_FIELD: {
        plan.scene_fills = 8.0 * have.main_share;   // the sky fill and seven domes
        // Rule: a flush changes no pixel; it lets the renderer's threads fill while this one works. Needs nothing.
        if (make.allow(RULE_EARLY_FILL))
            plan.scene_rules |= RULE_EARLY_FILL;
        // Rule: the floor is opaque and lies inside every dome, so a dome drawn after it, depth-tested, leaves
        // the pixels it covers as they were, and those fragments are never shaded. Needs nothing.
        if (make.allow(RULE_SKY_BEHIND_FLOOR))
            plan.scene_rules |= RULE_SKY_BEHIND_FLOOR;
        // Rule: the particles' depth is read only by the bursts drawn after them; with none live it is never
        // read, and the depth buffer is cleared before the next frame. Needs nothing.
        if (make.allow(RULE_PARTICLE_DEPTH_UNWRITTEN) && !field_bursts_live(plan.scene.field_args[0]))
            plan.scene_rules |= RULE_PARTICLE_DEPTH_UNWRITTEN;
        // Rule (fast): the particles and bursts shade a quarter of their fragments in a half-resolution layer that
        // holds the floor's depth, composited over the picture in one pass. Needs the layer. Not for faint
        // particles: drawn straight into the picture, most of their light rounds away against the floor, and the
        // reflection and the echo feed that back frame after frame, so the layer's more faithful sum drifts far
        // from it within half a second.
        const float particle_light =
            field_energy_dip(plan.scene.field_args[1], plan.scene.field_args[2] * energy);
        if (input.fast && make.allow(RULE_HALF_RES_PARTICLES) && have.half_res_layer &&
            particle_light >= faint_particle_light) {
            plan.scene_rules |= RULE_HALF_RES_PARTICLES;
            plan.scene_fills += have.main_share;   // the composite
        }
        break;
    }
    case SCENE_TUNNEL:
        plan.scene_fills = have.main_share;
        break;
    case SCENE_LAYERS:
        // Rule: the collage's first layer multiplies the cleared, black frame and leaves it black. Needs nothing.
        if (make.allow(RULE_FIRST_LAYER_LEFT_OUT))
            plan.scene_rules |= RULE_FIRST_LAYER_LEFT_OUT;
        plan.scene_fills = (plan.scene_rules & RULE_FIRST_LAYER_LEFT_OUT ? 3.0 : 4.0) * have.main_share;
        break;
    }

    if (ring_pass_1_on(t)) {
        planned_pass& p = make.add(PASS_RING1);
        p.params[0] = (0.1f * t + 3.0f) * energy;
        p.params[1] = bands[0];
    }
    if (s < 2.0f || s > 14.0f) {
        planned_pass& p = make.add(PASS_ECHO, SOURCE_MAIN);
        p.params[0] = a;
        p.params[1] = t;
        p.copies = have.main_share;
        make.weigh_layers(p, {(1.0f - a) * 0.7f + 0.2f, 0.1f * a, a}, have.main_share);
        // Rule: the three layers read the copy just made of the frame they blend into, so one program pass that
        // reads that copy for the frame too, and rounds as the blends do, draws them. Needs the program.
        if (make.allow(RULE_ECHO_IN_ONE_PASS) && have.echo_program && !p.skipped) {
            p.rules |= RULE_ECHO_IN_ONE_PASS;
            p.fills = have.main_share;
        }
    } else {
        planned_pass& p = make.add(PASS_ECHO_SIMPLE, SOURCE_MAIN);
        p.params[0] = 0.5f * a;
        p.copies = have.main_share;
        make.weigh_layers(p, {0.5f * a}, have.main_share);
    }
    if (text_flash_on(t)) {
        planned_pass& p = make.add(PASS_TEXT);
        p.params[0] = -float(std::fmod(0.25 * double(t) + 0.0125 * double(energy), 1.0));
        p.params[1] = wave(43.0 * M_PI * double(t)) * 0.5f + 0.5f + 0.3f * float(std::cos(13.0 * M_PI * double(t)));
        make.weigh_layers(p, {p.params[1]}, have.main_share);
    }
    {
        planned_pass& p = make.add(PASS_OVERLAY);
        p.params[0] = 1 - a;
        p.params[1] = w;
        make.weigh_layers(p, {w, w}, have.main_share);
    }
    if (hue_pass_on(t)) {
        planned_pass& p = make.add(PASS_HUE, SOURCE_MAIN);
        p.params[0] = wave(0.525 * M_PI * double(t)) * 0.5f + 0.5f;
        p.copies = p.fills = have.main_share;
    }
    switch (choose_accent(t, energy)) {
    case ACCENT_UV: {
        planned_pass& p = make.add(PASS_UV, SOURCE_MAIN);
        p.params[0] = std::fabs(wave(M_PI * double(t) + 0.2 * double(energy)));
        p.params[1] = (1.0f - float(std::fmod(16.0 * double(t), 1.0))) * energy;
        p.copies = p.fills = have.main_share;
        break;
    }
    case ACCENT_STRONG_VIEW: {
        const double pi2 = M_PI * M_PI;
        const float strength =
            2.75f + 1.75f * wave(0.95 * M_PI * double(t)) +
            0.75f * wave(10.59 * pi2 * double(t) + std::sin(pi2 * double(t)) + std::cos(7.53 * M_PI * double(t)));
        make.split_exposure(make.picture_pass(PASS_STRONG_VIEW, a * a * a, strength));
        break;
    }
    case ACCENT_LINE:
        make.picture_pass(PASS_LINE, a, 1.0f);
        break;
    case ACCENT_NONE:
        break;
    }

    const bool ring2 = ring_pass_2_on(t, bands), overbright = overbright_on(t), glow_wanted = glow_on(t);
    // Rule: second_target holds the picture the view pass left until a pass draws after it; then the glow can read
    // it as its level 0, in place of a copy of the same picture. Needs second_target of level 0's size and scale.
    const bool picture_as_level0 =
        make.allow(RULE_PICTURE_AS_LEVEL0) && glow_wanted && !ring2 && !overbright && have.second_target_fits_level0;
    {
        const double pi3 = M_PI * M_PI * M_PI;
        const float strength =
            2.75f + 1.75f * wave(1.25 * M_PI * double(t)) +
            0.75f * wave(10.59 * M_PI * double(t) + std::sin(pi3 * double(t)) + std::cos(8.53 * M_PI * double(t)));
        planned_pass& p = make.picture_pass(PASS_VIEW, a * a * a, strength);
        make.split_exposure(p);
        // Rule: when the glow reads the picture from second_target and its composite then covers the frame buffer,
        // nothing reads the frame buffer between: the view pass can go straight into second_target. Needs a
        // framebuffer object for second_target.
        if (picture_as_level0 && make.allow(RULE_INTO_SECOND_TARGET) && have.second_target_framebuffer) {
            p.rules |= RULE_INTO_SECOND_TARGET;
            p.target = TARGET_SECOND;
        } else {
            p.copies += have.second_share;
        }
    }
    if (ring2) {
        planned_pass& p = make.add(PASS_RING2);
        p.params[0] = energy;
        p.params[1] = bands[0];
    }
    if (overbright)
        make.picture_pass(PASS_OVERBRIGHT, a, 1.0f);
    if (glow_wanted) {
        planned_pass& p = make.add(PASS_GLOW, picture_as_level0 ? SOURCE_SECOND : SOURCE_GLOW_LEVEL0);
        const float b = 5.0f * glow;
        float tint[4] = {0.95f + 0.5f * b, 0.85f + 0.3f * b, 0.75f + 0.2f * b, 1.0f};
        for (int c = 0; c < 3; c++) {
            if (tint[c] > 1.0f)
                tint[c] = float(std::cos(double(16 + c) * M_PI * double(t))) * 0.5f + 0.5f;
        }
        for (int c = 0; c < 4; c++)
            p.params[c] = tint[c];
        p.params[4] = 0.5f * b;
        p.params[5] = wave(2.0 * M_PI * double(t)) * 0.5f + 0.5f;
        const int levels = have.glow_levels;
        if (picture_as_level0)
            p.rules |= RULE_PICTURE_AS_LEVEL0;
        else
            p.copies += have.glow_shares[0];
        // Rule: each level drawn straight into its texture instead of into the frame buffer and copied; the frame
        // buffer is then left as the copies leave it. Needs framebuffer objects for every level and the spare.
        const bool into_textures = make.allow(RULE_LEVELS_INTO_TEXTURES) && have.glow_level_framebuffers && levels > 1;
        if (into_textures)
            p.rules |= RULE_LEVELS_INTO_TEXTURES;
        // Rule: a program that adds the taps and squares the level, rounding and clipping as the blended tap
        // passes do, draws each level once instead of once a tap. Needs the levels drawn into their textures and
        // the program built.
        const bool one_pass = into_textures && make.allow(RULE_TAPS_IN_ONE_PASS) && have.glow_taps_program;
        if (one_pass)
            p.rules |= RULE_TAPS_IN_ONE_PASS;
        // Rule (fast): level 1 tapped, tinted and squared at level 2's size and scaled up, a quarter of its
        // fragments; the blur reaches as far. Needs the levels drawn into textures and a spare of level 2's size.
        // Not with the taps in one pass: level 1 is then one pass already, and the scaling up costs what it saves.
        const bool coarse = into_textures && !one_pass && input.fast && make.allow(RULE_COARSE_GLOW) &&
                            have.coarse_glow_framebuffers && levels > 2;
        if (coarse) {
            p.rules |= RULE_COARSE_GLOW;
            const double quarter = have.glow_shares[2];
            p.fills += (glow_taps + 1.0 + glow_squaring_passes) * quarter + have.glow_shares[1];
        }
        for (int k = coarse ? 1 : 0; k + 1 < levels; k++) {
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
        // Rule: the composite and the two colour-shift layers in one program pass, rounding as the frame buffer
        // does. Needs the composite program built for this pyramid.
        // The composite covers the screen's picture, or its scaled corner.
        if (make.allow(RULE_FUSED_COMPOSITE) && have.fused_composite_program) {
            p.rules |= RULE_FUSED_COMPOSITE;
            p.fills += area;
            p.layers_kept = 3;
        } else {
            p.fills += double(levels - glow_composite_first_level(levels, p.params[4])) * area;
            const uint32_t rules = p.rules;
            make.weigh_layers(p, {p.params[5], 0.5f}, area);
            p.skipped = false;   // the composite itself is always drawn
            p.rules |= rules;
        }
    }
    if (plan.render_scale < 1.0f) {
        // After the glow, whose composite finishes the scaled picture, and before the title and end layers: they
        // come last and read nothing of the picture, so they are drawn at the output's own resolution.
        planned_pass& p = make.add(PASS_SCALE_UP, SOURCE_GLOW_LEVEL0);
        p.rules |= RULE_RENDER_SCALE;
        p.copies = have.main_share;
        p.fills = resources.main_share;
    }
    if (title_or_end_on(t)) {
        float pp = t * 4.0f < 1.0f ? t * 4.0f : 1.0f;
        float q = 1.0f - 4.0f * t * t > 0.0f ? 1.0f - 4.0f * t * t : 0.0f;
        float r = 1.0f - 0.5f * t;
        if (t > 12.75f)
            pp = q = r = 1.0f;
        planned_pass& p = make.add(t < 1.0f ? PASS_TITLE : PASS_END);
        p.params[0] = pp;
        p.params[1] = q;
        p.params[2] = r;
        make.weigh_layers(p, {r, r, r * q * pp}, glow_wanted || plan.render_scale < 1.0f ? 1.0 : have.main_share);
    }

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
