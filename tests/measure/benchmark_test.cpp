// The fragment floor's pure parts: which render-state class each counted stretch of a frame is charged at, and
// the floor those charges add up to.
#include "measure/benchmark.h"
#include "measure/shade_counts.h"
#include "timeline/timeline.h"

#include <gtest/gtest.h>

namespace {

frame_plan plan_with(scene_kind kind, std::initializer_list<shade_class> pass_shades) {
    frame_plan plan{};
    plan.scene.kind = kind;
    for (shade_class shade : pass_shades) {
        planned_pass& p = plan.passes[plan.pass_count++];
        p.shade = shade;
        p.composite_shade = shade == SHADE_GLOW_TAPS ? SHADE_GLOW_COMPOSITE : shade;
    }
    return plan;
}

// A scene's stretches by its kind and the field's phase; a pass's by the shade its plan gives it (PlanTest checks
// the plan's), its glow composite by the second.
TEST(BenchmarkClasses, EachStretchIsChargedAtTheStateItDrawsWith) {
    const frame_plan field = plan_with(SCENE_FIELD, {SHADE_ECHO, SHADE_VIEW, SHADE_GLOW_TAPS});
    const frame_plan tunnel = plan_with(SCENE_TUNNEL, {SHADE_HUE});
    const frame_plan collage = plan_with(SCENE_LAYERS, {SHADE_ADDITIVE, SHADE_ADDITIVE});
    const struct {
        const frame_plan* plan;
        shade_group group;
        shade_class expected;
    } cases[] = {
        // The field's parts in the order its phase hook gives them.
        {&field, {plan_step_scene, 0, 0}, SHADE_SOLID},
        {&field, {plan_step_scene, 0, 1}, SHADE_SKY},
        {&field, {plan_step_scene, 0, 2}, SHADE_FLOOR},
        {&field, {plan_step_scene, 0, 3}, SHADE_SPRITE},
        {&field, {plan_step_scene, 0, 4}, SHADE_SPARK},
        {&field, {0, 0, -1}, SHADE_ECHO},
        {&field, {1, 0, -1}, SHADE_VIEW},
        {&field, {2, 0, -1}, SHADE_GLOW_TAPS},
        {&field, {2, 1, -1}, SHADE_GLOW_COMPOSITE},
        {&tunnel, {plan_step_scene, 0, -1}, SHADE_TUNNEL},
        {&tunnel, {0, 0, -1}, SHADE_HUE},
        {&collage, {plan_step_scene, 0, -1}, SHADE_ADDITIVE},
        {&collage, {1, 0, -1}, SHADE_ADDITIVE},
        // A step past the plan's passes is never read as a pass out of the array.
        {&collage, {5, 0, -1}, SHADE_ADDITIVE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scene " << c.plan->scene.kind << " step " << c.group.step << " part "
                                        << c.group.part << " phase " << c.group.phase);
        EXPECT_EQ(class_of_group(*c.plan, c.group), c.expected) << shade_class_names[c.expected];
    }
}

TEST(BenchmarkClasses, FailedFragmentsAreChargedAtTheTestTheyFailInTheShow) {
    frame_plan plain = plan_with(SCENE_FIELD, {});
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
