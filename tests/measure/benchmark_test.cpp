// The fragment floor's pure parts: which render-state class each counted stretch of a frame is charged at, and
// the floor those charges add up to.
#include "measure/benchmark.h"
#include "plan_fixture.h"
#include "measure/shade_counts.h"
#include "timeline/timeline.h"

#include <gtest/gtest.h>

namespace {

frame_plan plan_with(scene_kind kind) {
    frame_plan plan{};
    plan.scene.kind = kind;
    return plan;
}

// Every pass the plan makes, with the rules on and off, is charged at the class of what its steps draw (its
// second stretch, the glow's composite, at the composite's), whatever copies come first.
TEST(BenchmarkClasses, EveryPassIsChargedAtTheClassItsStepsDrawWith) {
    const struct {
        timeline_pass pass;
        shade_class first, second;
    } expected[] = {
        {PASS_RING1, SHADE_FLOOR, SHADE_FLOOR},
        {PASS_ECHO_SIMPLE, SHADE_ADDITIVE, SHADE_ADDITIVE},
        {PASS_TEXT, SHADE_ADDITIVE, SHADE_ADDITIVE},
        {PASS_OVERLAY, SHADE_ADDITIVE, SHADE_ADDITIVE},
        {PASS_HUE, SHADE_HUE, SHADE_HUE},
        {PASS_UV, SHADE_UV, SHADE_UV},
        {PASS_STRONG_VIEW, SHADE_VIEW, SHADE_VIEW},
        {PASS_LINE, SHADE_LINE, SHADE_LINE},
        {PASS_VIEW, SHADE_VIEW, SHADE_VIEW},
        {PASS_RING2, SHADE_FLOOR, SHADE_FLOOR},
        {PASS_OVERBRIGHT, SHADE_OVERBRIGHT, SHADE_OVERBRIGHT},
        {PASS_GLOW, SHADE_GLOW_TAPS, SHADE_GLOW_COMPOSITE},
        {PASS_SCALE_UP, SHADE_TEXTURED, SHADE_TEXTURED},
        {PASS_TITLE, SHADE_ADDITIVE, SHADE_ADDITIVE},
        {PASS_END, SHADE_ADDITIVE, SHADE_ADDITIVE},
    };
    for (bool rules_on : {true, false}) {
        plan_resources have = all_resources();
        have.rules_on = rules_on;
        for (int k = 0; k < 15 * 64; k++) {
            director_input input{};
            input.demo_time = float(k) / 64.0f;
            input.bands[0] = 0.4f;
            input.bands[1] = 0.3f;
            input.bands[2] = 0.2f;
            input.bands[3] = 0.9f;
            input.clock_seconds = 10 * 3600;
            input.render_scale = k % 3 == 0 ? 0.5f : 1.0f;
            const frame_plan plan = plan_frame(input, have);
            for (int s = 0; s < plan.step_count; s++) {
                const frame_step& step = plan.steps[s];
                if (step.pass < 0)
                    continue;
                const planned_pass& p = plan.passes[step.pass];
                SCOPED_TRACE(testing::Message() << timeline_pass_names[p.pass] << " at " << input.demo_time);
                const shade_class charged = class_of_group(plan, {step.pass, step.part, -1});
                if (p.pass == PASS_ECHO) {
                    EXPECT_EQ(charged, p.rules & RULE_ECHO_IN_ONE_PASS ? SHADE_ECHO : SHADE_ADDITIVE);
                    continue;
                }
                for (const auto& e : expected) {
                    if (e.pass == p.pass) {
                        EXPECT_EQ(charged, step.part == 1 ? e.second : e.first);
                    }
                }
            }
        }
    }
}

// A scene's stretches by its kind and the field's part.
TEST(BenchmarkClasses, AScenesStretchesAreChargedByItsKindAndTheFieldsPart) {
    const frame_plan field = plan_with(SCENE_FIELD);
    const frame_plan tunnel = plan_with(SCENE_TUNNEL);
    const frame_plan collage = plan_with(SCENE_LAYERS);
    const struct {
        const frame_plan* plan;
        int field_part;
        shade_class expected;
    } cases[] = {
        {&field, FIELD_ARRAYS, SHADE_SOLID}, {&field, FIELD_SKY, SHADE_SKY},
        {&field, FIELD_FLOOR, SHADE_FLOOR},  {&field, FIELD_PARTICLES, SHADE_SPRITE},
        {&field, FIELD_BURSTS, SHADE_SPARK}, {&tunnel, -1, SHADE_TUNNEL},
        {&collage, -1, SHADE_ADDITIVE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scene " << c.plan->scene.kind << " part " << c.field_part);
        EXPECT_EQ(class_of_group(*c.plan, {plan_step_scene, 0, c.field_part}), c.expected);
    }
}

TEST(BenchmarkClasses, FailedFragmentsAreChargedAtTheTestTheyFailInTheShow) {
    frame_plan plain = plan_with(SCENE_FIELD);
    frame_plan behind = plain;
    behind.scene_rules = RULE_SKY_BEHIND_FLOOR;
    EXPECT_EQ(class_fail_test(plain, SHADE_SKY), FAIL_ALPHA);
    EXPECT_EQ(class_fail_test(behind, SHADE_SKY), FAIL_DEPTH) << "the floor covers part of the domes";
    for (const frame_plan* plan : {&plain, &behind}) {
        EXPECT_EQ(class_fail_test(*plan, SHADE_SPRITE), FAIL_ALPHA);
        EXPECT_EQ(class_fail_test(*plan, SHADE_SPARK), FAIL_DEPTH);
        EXPECT_EQ(class_fail_test(*plan, SHADE_FLOOR), FAIL_DEPTH);
        EXPECT_EQ(class_fail_test(*plan, SHADE_DEBRIS), FAIL_DEPTH);
        EXPECT_EQ(class_fail_test(*plan, SHADE_ADDITIVE), FAIL_NONE);
        EXPECT_EQ(class_fail_test(*plan, SHADE_GLOW_COMPOSITE), FAIL_NONE);
    }
}

TEST(BenchmarkClasses, TheFloorChargesPassedAndFailedFragmentsAtTheirCostsAndAddsTheCopies) {
    double invocations[shade_class_count] = {}, passed[shade_class_count] = {};
    double pass_ns[shade_class_count] = {}, fail_ns[shade_class_count] = {};
    EXPECT_DOUBLE_EQ(fragment_floor_ms(invocations, passed, pass_ns, fail_ns, 0.0, 1.0), 0.0);
    // 2 million sprite invocations, 1.5 million passed at 6 ns and the rest at 2 ns: 9 + 1 ms.
    invocations[SHADE_SPRITE] = 2e6;
    passed[SHADE_SPRITE] = 1.5e6;
    pass_ns[SHADE_SPRITE] = 6.0;
    fail_ns[SHADE_SPRITE] = 2.0;
    // 1 million composite invocations at 20 ns: 20 ms.
    invocations[SHADE_GLOW_COMPOSITE] = 1e6;
    passed[SHADE_GLOW_COMPOSITE] = 1e6;
    pass_ns[SHADE_GLOW_COMPOSITE] = fail_ns[SHADE_GLOW_COMPOSITE] = 20.0;
    pass_ns[SHADE_SKY] = fail_ns[SHADE_SKY] = 100.0;   // a cost with nothing shaded at it adds nothing
    EXPECT_NEAR(fragment_floor_ms(invocations, passed, pass_ns, fail_ns, 0.0, 0.7), 30.0, 1e-9);
    EXPECT_NEAR(fragment_floor_ms(invocations, passed, pass_ns, fail_ns, 2.5, 0.4), 31.0, 1e-9);
    // Invocations count whole 4 x 4 blocks and fragments pixels: more passed than shaded is charged as shaded.
    passed[SHADE_SPRITE] = 3e6;
    EXPECT_NEAR(fragment_floor_ms(invocations, passed, pass_ns, fail_ns, 0.0, 0.0), 32.0, 1e-9);
}

}   // namespace
