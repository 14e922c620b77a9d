// The frame plan without GL: moments of the schedule by the resources the shortcuts need, each plan checked
// against the schedule's own table.
#include "plan_fixture.h"
#include "timeline/frame_plan.h"
#include "timeline/glow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines(const frame_plan& plan) {
    char text[256];
    describe_scene(plan, text, sizeof text);
    std::vector<std::string> out{std::string("scene ") + text};
    for (int i = 0; i < plan.pass_count; i++) {
        describe_pass(plan.passes[i], text, sizeof text);
        out.push_back(text);
    }
    return out;
}

// "ECHO" stands for the echo the sync selector picks: the full one, drawn in one pass, when S < 2 or S > 14.
// "OVERLAY" for the colour overlay, whose two layers add nothing while the field's selector leaves W at 0.
std::vector<std::string> expected(std::vector<std::string> passes, const frame_plan& plan) {
    for (std::string& p : passes) {
        if (p.rfind("ECHO", 0) == 0) {
            const bool full = plan.selector < 2.0f || plan.selector > 14.0f;
            p = (full ? "echo" : "echo_simple") + p.substr(4) + (full ? " echo_in_one_pass" : "");
        }
        if (p == "OVERLAY")
            p = plan.flash_weight <= 0.0f ? "overlay -> screen skipped" : "overlay -> screen";
    }
    return passes;
}

// Which passes a moment asks for, with every shortcut's resource present. E = 0.125 s0 + 0.125 s1 + 0.25 s2 +
// 2 s3; ring 2 from 11.5 wants 2 (s0 + s1) > 0.5.
TEST(PlanTest, MomentsFollowTheScheduleTable) {
    struct moment {
        director_input input;
        std::vector<std::string> lines;
    };
    const std::string view = "view -> second_target into_second_target exposure_split";
    const std::string view_on_screen = "view -> screen exposure_split";
    const std::string glow = "glow -> screen picture_as_level0 levels_into_textures fused_composite taps_in_one_pass";
    const std::string glow_from_copy = "glow -> screen levels_into_textures fused_composite taps_in_one_pass";
    const moment moments[] = {
        // title fading in over the field; the title's third layer has weight P = 0
        {input_at(0.0f, 0, 0, 0, 0.01f),
         {"scene field early_fill sky_behind_floor particle_depth_unwritten", "ECHO -> screen", "OVERLAY", view, glow,
          "title -> screen zero_weight"}},
        {input_at(0.25f),
         {"scene field early_fill sky_behind_floor particle_depth_unwritten", "ECHO -> screen", "OVERLAY", view, glow,
          "title -> screen"}},
        // a text flash over the collage
        {input_at(2.6f, 0, 0, 0, 0.01f),
         {"scene layers first_layer_left_out", "ECHO -> screen", "text -> screen", "overlay -> screen skipped", view,
          glow}},
        // the line pass on the last eighth of a half-pattern at medium bass (E = 1)
        {input_at(3.45f, 0, 0, 0, 0.5f),
         {"scene field early_fill sky_behind_floor", "ECHO -> screen", "OVERLAY", "line -> screen", view, glow}},
        // the clock replaces the tunnel in [4, 4.25); ring 1 from 4
        {input_at(4.1f), {"scene clock", "ring1 -> screen", "ECHO -> screen", "overlay -> screen skipped", view, glow}},
        // UV on strong bass (E = 2) and the overbright pass in [9, 10): the view stays on the screen
        {input_at(9.3f, 0, 0, 0, 1.0f),
         {"scene field early_fill sky_behind_floor particle_depth_unwritten", "ring1 -> screen", "ECHO -> screen",
          "OVERLAY", "uv -> screen", view_on_screen, "overbright -> screen", glow_from_copy}},
        {input_at(9.3f),
         {"scene field early_fill sky_behind_floor particle_depth_unwritten", "ring1 -> screen", "ECHO -> screen",
          "OVERLAY", view_on_screen, "overbright -> screen", glow_from_copy}},
        {input_at(9.7f, 0, 0, 0, 1.0f),
         {"scene field early_fill sky_behind_floor particle_depth_unwritten", "ring1 -> screen", "ECHO -> screen",
          "OVERLAY", "uv -> screen", view_on_screen, "ring2 -> screen", "overbright -> screen", glow_from_copy}},
        // the hue pass and the strong view on very strong bass (E = 4) over the tunnel
        {input_at(10.6f, 0, 0, 0, 2.0f),
         {"scene tunnel", "ring1 -> screen", "ECHO -> screen", "overlay -> screen skipped", "hue -> screen",
          "strong_view -> screen exposure_split", view, glow}},
        // the end screen over the tunnel, past the sync table's last rows; ring 2 on the bass
        {input_at(13.8f, 0.5f),
         {"scene tunnel", "echo -> screen echo_in_one_pass", "overlay -> screen skipped", view_on_screen,
          "ring2 -> screen", glow_from_copy, "end -> screen"}},
    };
    for (const moment& m : moments) {
        SCOPED_TRACE(m.input.demo_time);
        const frame_plan plan = plan_frame(m.input, all_resources());
        EXPECT_EQ(lines(plan), expected(m.lines, plan));
        EXPECT_FLOAT_EQ(plan.t, m.input.demo_time);
    }
}

// Each rule falls back on its own when what it needs is missing, and all of them with the rules off.
TEST(PlanTest, RulesFallBackWithoutTheirResources) {
    struct resource_case {
        const char* name;
        void (*take)(plan_resources*);
        const char* scene;
        const char* overlay;
        const char* view;
        const char* glow;
    } cases[] = {
        {"all", [](plan_resources*) {}, "field early_fill sky_behind_floor particle_depth_unwritten",
         "overlay -> screen skipped", "view -> second_target into_second_target exposure_split",
         "glow -> screen picture_as_level0 levels_into_textures fused_composite taps_in_one_pass"},
        {"no framebuffer objects",
         [](plan_resources* r) { r->second_target_framebuffer = r->glow_level_framebuffers = false; },
         "field early_fill sky_behind_floor particle_depth_unwritten", "overlay -> screen skipped",
         "view -> screen exposure_split", "glow -> screen picture_as_level0 fused_composite"},
        {"no glow level framebuffers", [](plan_resources* r) { r->glow_level_framebuffers = false; },
         "field early_fill sky_behind_floor particle_depth_unwritten", "overlay -> screen skipped",
         "view -> second_target into_second_target exposure_split", "glow -> screen picture_as_level0 fused_composite"},
        {"no programs built",
         [](plan_resources* r) { r->split_view_program = r->fused_composite_program = r->glow_taps_program = false; },
         "field early_fill sky_behind_floor particle_depth_unwritten", "overlay -> screen skipped",
         "view -> second_target into_second_target", "glow -> screen picture_as_level0 levels_into_textures"},
        // The view pass may only skip its copy while the glow takes second_target as level 0.
        {"second_target unlike level 0", [](plan_resources* r) { r->second_target_fits_level0 = false; },
         "field early_fill sky_behind_floor particle_depth_unwritten", "overlay -> screen skipped",
         "view -> screen exposure_split", "glow -> screen levels_into_textures fused_composite taps_in_one_pass"},
        {"no glow taps program", [](plan_resources* r) { r->glow_taps_program = false; },
         "field early_fill sky_behind_floor particle_depth_unwritten", "overlay -> screen skipped",
         "view -> second_target into_second_target exposure_split",
         "glow -> screen picture_as_level0 levels_into_textures fused_composite"},
        {"one glow level", [](plan_resources* r) { r->glow_levels = 1; },
         "field early_fill sky_behind_floor particle_depth_unwritten", "overlay -> screen skipped",
         "view -> second_target into_second_target exposure_split", "glow -> screen picture_as_level0 fused_composite"},
        {"rules off", [](plan_resources* r) { r->rules_on = false; }, "field", "overlay -> screen", "view -> screen",
         "glow -> screen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plan_resources have = all_resources();
        c.take(&have);
        const frame_plan plan = plan_frame(input_at(0.25f), have);
        const std::vector<std::string> got = lines(plan);
        ASSERT_EQ(got.size(), 6u);
        EXPECT_EQ(got[0], std::string("scene ") + c.scene);
        EXPECT_EQ(got[2], c.overlay);
        EXPECT_EQ(got[3], c.view);
        EXPECT_EQ(got[4], c.glow);
    }
}

// TESK_NO_FAST_PATHS: a list of rule names turns off only those, 1 all of them; anything else is refused and turns
// off nothing.
TEST(PlanTest, RulesAreTurnedOffByNameOrAll) {
    const struct {
        const char* setting;
        bool accepted;
        uint32_t off;
    } cases[] = {{nullptr, true, 0},
                 {"", true, 0},
                 {"0", true, 0},
                 {"1", true, all_plan_rules},
                 {"echo_in_one_pass", true, RULE_ECHO_IN_ONE_PASS},
                 {"sky_behind_floor,zero_weight", true, RULE_SKY_BEHIND_FLOOR | RULE_ZERO_WEIGHT},
                 {"zero_weight,no_such_rule", false, 0},
                 {"zero_weight,", false, 0},
                 {"yes", false, 0}};
    for (const auto& c : cases) {
        char error[1024] = "";
        uint32_t off = 12345;
        EXPECT_EQ(parse_fast_path_setting(c.setting, &off, error, sizeof error), c.accepted)
            << (c.setting ? c.setting : "unset");
        EXPECT_EQ(off, c.off) << (c.setting ? c.setting : "unset");
    }
    plan_resources have = all_resources();
    have.rules_off = RULE_ECHO_IN_ONE_PASS | RULE_SKY_BEHIND_FLOOR;
    const std::vector<std::string> got = lines(plan_frame(input_at(0.25f), have));
    EXPECT_EQ(got[0], "scene field early_fill particle_depth_unwritten");
    EXPECT_EQ(got[1], "echo -> screen");
}

// The fast rules apply only when the input asks for speed, each only with its resources, and never with the rules
// off; they change the field's scene, nothing else.
TEST(PlanTest, FastRulesOnlyWhenAskedAndResourced) {
    const std::string glow = "glow -> screen picture_as_level0 levels_into_textures fused_composite";
    struct fast_case {
        const char* name;
        bool fast;
        void (*take)(plan_resources*);
        const char* scene;
        std::string glow;
    } cases[] = {
        {"exact", false, [](plan_resources*) {}, "field early_fill sky_behind_floor particle_depth_unwritten", glow},
        {"fast", true, [](plan_resources*) {},
         "field early_fill sky_behind_floor particle_depth_unwritten half_res_particles", glow},
        {"no layer", true, [](plan_resources* r) { r->half_res_layer = false; },
         "field early_fill sky_behind_floor particle_depth_unwritten", glow},
        {"rules off", true, [](plan_resources* r) { r->rules_on = false; }, "field", "glow -> screen"},
        {"taps in one pass", true, [](plan_resources* r) { r->glow_taps_program = true; },
         "field early_fill sky_behind_floor particle_depth_unwritten half_res_particles", glow + " taps_in_one_pass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plan_resources have = all_resources();
        have.glow_taps_program = false;
        c.take(&have);
        director_input input = input_at(0.25f, 0, 0, 0, 0.5f);   // E = 1: the particles at full light
        input.fast = c.fast;
        const std::vector<std::string> got = lines(plan_frame(input, have));
        ASSERT_EQ(got.size(), 6u);
        EXPECT_EQ(got[0], std::string("scene ") + c.scene);
        EXPECT_EQ(got[4], c.glow);
    }
    // Faint particles stay in the picture.
    {
        director_input faint = input_at(0.25f, 0, 0, 0, 0.05f);   // E = 0.1
        faint.fast = true;
        plan_resources have = all_resources();
        have.glow_taps_program = false;
        const std::vector<std::string> got = lines(plan_frame(faint, have));
        ASSERT_EQ(got.size(), 6u);
        EXPECT_EQ(got[0], "scene field early_fill sky_behind_floor particle_depth_unwritten");
        EXPECT_EQ(got[4], glow);
    }
    // Only the field has particles to draw apart.
    for (int step = 0; step < 15 * 16; step++) {
        director_input later = input_at(float(step) / 16.0f, 0, 0, 0, 0.5f);
        later.fast = true;
        const frame_plan plan = plan_frame(later, all_resources());
        if (plan.scene.kind != SCENE_FIELD) {
            EXPECT_EQ(plan.scene_rules & RULE_HALF_RES_PARTICLES, 0u) << step;
        }
    }
}

// A reduced render scale within its bounds, where the rules and the program allow it, and the picture scaled up
// after the glow and before the title or end layers (drawn at the output's own size).
TEST(PlanTest, RenderScaleScalesThePictureUpLast) {
    const struct {
        const char* name;
        float asked;
        void (*take)(plan_resources*);
        float scale;
    } cases[] = {
        {"half", 0.5f, [](plan_resources*) {}, 0.5f},
        {"three quarters", 0.75f, [](plan_resources*) {}, 0.75f},
        {"below the lowest", 0.1f, [](plan_resources*) {}, min_plan_render_scale},
        {"whole", 1.0f, [](plan_resources*) {}, 1.0f},
        {"not given", 0.0f, [](plan_resources*) {}, 1.0f},
        {"no program", 0.5f, [](plan_resources* r) { r->scale_up_program = false; }, 1.0f},
        {"rules off", 0.5f, [](plan_resources* r) { r->rules_on = false; }, 1.0f},
        {"turned off by name", 0.5f, [](plan_resources* r) { r->rules_off = RULE_RENDER_SCALE; }, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plan_resources have = all_resources();
        c.take(&have);
        for (float t : {5.0f, 0.25f, 13.9f}) {
            SCOPED_TRACE(t);
            director_input input = input_at(t, 0.5f, 0, 0, 0.5f);
            const frame_plan whole = plan_frame(input, have);
            input.render_scale = c.asked;
            const frame_plan scaled = plan_frame(input, have);
            EXPECT_FLOAT_EQ(scaled.render_scale, c.scale);
            std::vector<std::string> want = lines(whole);
            if (c.scale == 1.0f) {
                EXPECT_EQ(lines(scaled), want);
                continue;
            }
            auto glow = std::find_if(want.begin(), want.end(), [](const std::string& l) { return !l.find("glow"); });
            ASSERT_NE(glow, want.end());
            want.insert(glow + 1, "scale_up -> screen render_scale");
            EXPECT_EQ(lines(scaled), want);
        }
    }
}

// Each rule has its own name, and --describe prints every name a plan can carry.
TEST(PlanTest, RuleNamesAreDistinct) {
    for (int k = 0; k < plan_rule_count; k++) {
        ASSERT_NE(plan_rule_names[k], nullptr) << k;
        for (int j = 0; j < k; j++) {
            if (*plan_rule_names[k]) {
                EXPECT_STRNE(plan_rule_names[k], plan_rule_names[j]) << k << " " << j;
            }
        }
    }
    EXPECT_STREQ(plan_rule_names[12], "half_res_particles");
    EXPECT_STREQ(plan_rule_names[13], "render_scale");
}

// Every pass has a name and a place in the plan; what it draws are steps, and the drawing's table has a drawer for
// every step kind (a static_assert there).
TEST(PlanTest, EveryPassHasANameAndIsPlannedSomewhere) {
    std::vector<bool> planned(timeline_pass_count);
    for (int step = 0; step < 15 * 64; step++) {
        const float t = float(step) / 64.0f;
        for (float s3 : {0.0f, 0.3f, 0.6f, 1.0f, 1.6f, 3.0f}) {
            director_input input = input_at(t, 0.5f, 0, 0, s3);
            input.render_scale = step % 2 ? 0.5f : 1.0f;
            const frame_plan plan = plan_frame(input, all_resources());
            for (int i = 0; i < plan.pass_count; i++)
                planned[plan.passes[i].pass] = true;
        }
    }
    for (int p = 0; p < timeline_pass_count; p++) {
        ASSERT_NE(timeline_pass_names[p], nullptr) << p;
        EXPECT_TRUE(planned[size_t(p)]) << timeline_pass_names[p];
    }
}

// The steps are the whole frame: the scene first, each pass's steps together and in order, every copy read from
// the frame buffer, every framebuffer object drawn in its own viewport (the view pass into second_target keeps
// main_target's, and the squared level's taps into the spare keep level 1's).
TEST(PlanTest, StepsCarryTheFrame) {
    for (const plan_variant& variant : plan_variants()) {
        SCOPED_TRACE(variant.name);
        const frame_plan& plan = variant.plan;
        ASSERT_GT(plan.step_count, 0);
        EXPECT_EQ(plan.steps[0].kind, STEP_SCENE);
        EXPECT_EQ(plan.steps[0].pass, plan_step_scene);
        int last_pass = plan_step_scene;
        for (int k = 0; k < plan.step_count; k++) {
            const frame_step& step = plan.steps[k];
            EXPECT_GE(step.pass, last_pass);
            last_pass = step.pass;
            if (step.pass >= 0) {
                const planned_pass& pass = plan.passes[step.pass];
                EXPECT_GE(k, pass.first_step);
                EXPECT_LT(k, pass.first_step + pass.step_count);
            }
            if (step.kind == STEP_COPY || (step.kind == STEP_GLOW && step.glow.kind == GLOW_COPY)) {
                EXPECT_EQ(step.framebuffer, TARGET_SCREEN);
                EXPECT_EQ(step.source, TARGET_SCREEN);
            } else {
                EXPECT_EQ(step.framebuffer, step.target);
            }
            const pass_target own_area = step.framebuffer == TARGET_SECOND         ? TARGET_MAIN
                                         : step.framebuffer == TARGET_SPARE_LEVEL1 ? pass_target(TARGET_GLOW_LEVEL0 + 1)
                                                                                   : step.framebuffer;
            if (step.framebuffer != TARGET_SCREEN) {
                EXPECT_EQ(step.area, own_area);
            }
            // A program standing in for blends draws with the test off and drops what the frame's test
            // would have dropped; the steps around it draw with the frame's test.
            if (step.state.emulated_alpha != ALPHA_ALWAYS) {
                EXPECT_EQ(step.state.alpha_function, ALPHA_ALWAYS);
                EXPECT_TRUE(plan.alpha_tested);
            }
            if (step.kind == STEP_GLOW_FUSED || step.kind == STEP_ECHO_IN_ONE_PASS) {
                EXPECT_EQ(step.state.emulated_alpha, plan.alpha_tested ? ALPHA_GREATER : ALPHA_ALWAYS);
            }
            if (step.kind == STEP_LAYER || step.kind == STEP_RING || step.kind == STEP_GLOW_COMPOSITE) {
                EXPECT_EQ(step.state.alpha_function, plan.alpha_tested ? ALPHA_GREATER : ALPHA_ALWAYS);
            }
        }
    }
}

// The glow's build, step by step, for each way of drawing it: the copying build clears, taps and copies each level
// and squares level 1 between two copies; into textures the squared level's taps go to the spare first; in one
// pass each level is a clear and one program pass. Both texture builds end with the last level put in the frame
// buffer's corner.
TEST(PlanTest, TheGlowBuildNamesEveryLevel) {
    plan_resources copying = all_resources();
    copying.glow_level_framebuffers = false;
    plan_resources blended_taps = all_resources();
    blended_taps.glow_taps_program = false;
    const struct {
        const plan_resources have;
        std::vector<std::string> build;
    } cases[] = {
        {copying,
         {"copy -> glow_level0", "clear -> screen at glow_level1", "taps -> screen at glow_level1",
          "copy -> glow_level1", "square -> screen at glow_level1", "copy -> glow_level1",
          "clear -> screen at glow_level2", "taps -> screen at glow_level2", "copy -> glow_level2"}},
        {blended_taps,
         {"copy -> glow_level0", "clear -> spare_level1 at glow_level1", "taps -> spare_level1 at glow_level1",
          "put -> glow_level1", "square -> glow_level1", "clear -> glow_level2", "taps -> glow_level2",
          "clear -> screen at glow_level2", "put -> screen at glow_level2"}},
        {all_resources(),
         {"copy -> glow_level0", "clear -> glow_level1", "taps_in_one_pass -> glow_level1", "clear -> glow_level2",
          "taps_in_one_pass -> glow_level2", "clear -> screen at glow_level2", "put -> screen at glow_level2"}},
    };
    for (const auto& c : cases) {
        // Ring 2 keeps the glow from reading second_target: level 0 is copied.
        const frame_plan plan = plan_frame(input_at(11.6f, 0.5f, 0.5f), c.have);
        std::vector<std::string> build;
        for (int k = 0; k < plan.step_count; k++) {
            const frame_step& step = plan.steps[k];
            if (step.pass >= 0 && plan.passes[step.pass].pass == PASS_GLOW && step.part == 0) {
                char text[128];
                describe_step(step, text, sizeof text);
                build.push_back(text + 2);
            }
        }
        EXPECT_EQ(build, c.build);
    }
}

}   // namespace
