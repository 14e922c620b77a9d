// The fill floor's counts of a plan, without GL: the whole pictures each step fills and copies follow what it
// draws and the viewport it draws in, whatever the rules made of the frame.
#include "measure/frame_costs.h"
#include "plan_fixture.h"
#include "timeline/glow.h"

#include <gtest/gtest.h>

namespace {

// all_resources()'s targets: main_target and second_target the picture's size, 3 glow levels that halve.
target_shares all_shares() { return {1.0, 1.0, {1.0, 0.25, 0.0625}, 3}; }

frame_costs costs_at(const director_input& input, const plan_resources& have) {
    return cost_frame(plan_frame(input, have), all_shares());
}

// At t = 0.25 over the field with B = 0: sky and seven domes, echo (one copy, three layers), the view (a copy and a
// fill, plus the copy into second_target unless it draws there), the glow over 3 levels (8 taps into levels 1 and
// 2, the squaring of level 1) and the title's three layers.
TEST(FrameCosts, CountsFollowWhatIsDrawn) {
    plan_resources off = all_resources();
    off.rules_on = false;
    const frame_costs plain = costs_at(input_at(0.25f), off);
    // glow: copies of levels 0, 1 (twice: taps, then squared) and 2; fills of 8 taps on levels 1 and 2, the
    // squaring, the composite's 3 levels and the two colour-shift layers
    EXPECT_DOUBLE_EQ(plain.copies, 1 + 2 + 1.5625);
    EXPECT_DOUBLE_EQ(plain.fills, 8 + 3 + 2 + 1 + (2.5 + 0.25 + 3 + 2) + 3);
    EXPECT_DOUBLE_EQ(plain.scene_fills, 8);
    const frame_costs fast = costs_at(input_at(0.25f), all_resources());
    // echo's copy and the view's copy into main_target only; the echo in one pass; the overlay left out; the
    // glow's levels drawn into their textures, each in one pass of its taps and squaring, the last level into the
    // frame buffer, and one composite
    EXPECT_DOUBLE_EQ(fast.copies, 2);
    EXPECT_DOUBLE_EQ(fast.fills, 8 + 1 + 1 + (0.25 + 0.0625 + 0.0625 + 1) + 3);
    plan_resources no_taps_program = all_resources();
    no_taps_program.glow_taps_program = false;
    // taps, the spare put in place and squared
    EXPECT_DOUBLE_EQ(costs_at(input_at(0.25f), no_taps_program).fills, 8 + 1 + 1 + (2.5 + 0.5 + 0.0625 + 1) + 3);
    plan_resources no_echo_program = all_resources();
    no_echo_program.echo_program = false;
    EXPECT_DOUBLE_EQ(costs_at(input_at(0.25f), no_echo_program).fills, 8 + 3 + 1 + (0.25 + 0.0625 + 0.0625 + 1) + 3);
}

// A deep pyramid (a 1920x1080 or 4K picture): every level is counted, none read past the chain.
TEST(FrameCosts, CountsEveryLevelOfADeepPyramid) {
    plan_resources deep = all_resources();
    deep.glow_levels = render_target_chain_capacity;
    deep.glow_taps_program = false;
    deep.fused_composite_program = false;
    target_shares shares = all_shares();
    shares.glow_levels = render_target_chain_capacity;
    double levels_past_0 = 0;
    for (int k = 0; k < render_target_chain_capacity; k++) {
        shares.glow[k] = 1.0 / double(1 << (2 * k));
        levels_past_0 += k ? shares.glow[k] : 0.0;
    }
    const frame_plan plan = plan_frame(input_at(0.25f), deep);
    const frame_costs costs = cost_frame(plan, shares);
    int glow = -1;
    for (int i = 0; i < plan.pass_count; i++)
        glow = plan.passes[i].pass == PASS_GLOW ? i : glow;
    ASSERT_GE(glow, 0);
    // 8 taps into every level past 0, the spare put in place and squared on level 1, the last level into the frame
    // buffer, and the composite's levels with the two colour-shift layers
    const double composite = render_target_chain_capacity -
                             glow_composite_first_level(render_target_chain_capacity, plan.passes[glow].glow.start) +
                             2.0;
    EXPECT_DOUBLE_EQ(costs.passes[glow].fills, 8 * levels_past_0 + 2 * shares.glow[1] +
                                                   shares.glow[render_target_chain_capacity - 1] + composite);
}

// Fast against exact at one moment: the half-resolution layer's composite is one more fill; nothing else changes.
TEST(FrameCosts, FastCountsFollowWhatIsDrawn) {
    director_input input = input_at(0.25f, 0, 0, 0, 0.5f);
    const frame_costs exact = costs_at(input, all_resources());
    input.fast = true;
    const frame_costs fast = costs_at(input, all_resources());
    EXPECT_DOUBLE_EQ(fast.copies, exact.copies);
    EXPECT_DOUBLE_EQ(fast.fills - exact.fills, 1.0);
    EXPECT_DOUBLE_EQ(fast.scene_fills - exact.scene_fills, 1.0);
}

// A reduced render scale shrinks every count by the area, then one copy and one fill at the output's size scale
// the picture up; the title and end layers after it keep their whole-picture counts.
TEST(FrameCosts, RenderScaleShrinksTheCountsButTheScaleUpsAndTheTitles) {
    for (float scale : {0.5f, 0.75f, min_plan_render_scale}) {
        for (float t : {5.0f, 0.25f, 13.9f}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", t " << t);
            director_input input = input_at(t, 0.5f, 0, 0, 0.5f);
            const frame_plan whole_plan = plan_frame(input, all_resources());
            const frame_costs whole = cost_frame(whole_plan, all_shares());
            input.render_scale = scale;
            const frame_costs scaled = costs_at(input, all_resources());
            const int last = whole_plan.pass_count - 1;
            const timeline_pass last_pass = whole_plan.passes[last].pass;
            const double kept = last_pass == PASS_TITLE || last_pass == PASS_END ? whole.passes[last].fills : 0.0;
            const double area = double(scale) * double(scale);
            EXPECT_NEAR(scaled.fills, (whole.fills - kept) * area + 1.0 + kept, 1e-9);
            EXPECT_NEAR(scaled.copies, whole.copies * area + area, 1e-9);
        }
    }
}

// Only the copies of the frame buffer into a texture count as copies, each a positive share; a pass's counts are
// its steps' and the frame's the scene's and the passes', for every way the rules draw it.
TEST(FrameCosts, CopiesAreTheCopyStepsAndTheFrameIsTheSumOfItsSteps) {
    for (const plan_variant& variant : plan_variants()) {
        SCOPED_TRACE(variant.name);
        const frame_plan& plan = variant.plan;
        const frame_costs costs = cost_frame(plan, all_shares());
        double fills = 0, copies = 0;
        for (int k = 0; k < plan.step_count; k++) {
            const frame_step& step = plan.steps[k];
            const step_cost cost = cost_of_step(plan, step, all_shares());
            if (step.kind == STEP_COPY || (step.kind == STEP_GLOW && step.glow.kind == GLOW_COPY)) {
                EXPECT_GT(cost.copies, 0.0);
                EXPECT_EQ(cost.fills, 0.0);
            } else {
                EXPECT_EQ(cost.copies, 0.0);
            }
            fills += cost.fills;
            copies += cost.copies;
        }
        EXPECT_NEAR(costs.fills, fills, 1e-9);
        EXPECT_NEAR(costs.copies, copies, 1e-9);
    }
}

}   // namespace
