// frame_costs.cpp -- the fill floor's counts of a frame plan, from its steps and the targets' viewports
#include "measure/frame_costs.h"

#include "render/render_state.h"
#include "resources/loader.h"
#include "timeline/glow.h"

#include <bit>

target_shares current_target_shares() {
    target_shares shares{};
    shares.main = render_target_share(main_target);
    shares.second = render_target_share(second_target);
    shares.glow_levels = glow_pyramid->count;
    for (int k = 0; k < glow_pyramid->count; k++)
        shares.glow[k] = render_target_share(&glow_pyramid->levels[k]);
    return shares;
}

// A target's viewport in this frame: every target and the screen's corner shrink to the render scale's area; the
// screen's own picture, which the scale-up and what follows it fill, stays whole.
static double share_of(pass_target target, const target_shares& whole, double area) {
    switch (target) {
    case TARGET_SCREEN:
        return 1.0;
    case TARGET_SCALED_SCREEN:
        return area;
    case TARGET_MAIN:
        return whole.main * area;
    case TARGET_SECOND:
        return whole.second * area;
    case TARGET_EXPOSURE:
    case TARGET_SPARE_LEVEL1:
        return 0.0;
    default:
        return whole.glow[target - TARGET_GLOW_LEVEL0] * area;
    }
}

// Whole pictures a step of the scene fills: the tunnel's one, the collage's layers, the field's sky fill and seven
// domes, and the half-resolution layer's composite after the bursts.
static double scene_fills(const frame_plan& plan, const frame_step& step) {
    switch (plan.scene.kind) {
    case SCENE_CLOCK:
        return 0.0;
    case SCENE_TUNNEL:
        return 1.0;
    case SCENE_LAYERS:
        return plan.collage_first_layer ? 4.0 : 3.0;
    case SCENE_FIELD:
        return step.field == FIELD_SKY ? 8.0 : step.field == FIELD_BURSTS && plan.field.half_res_particles ? 1.0 : 0.0;
    }
    return 0.0;
}

static double glow_fills(const frame_step& step, double share) {
    switch (step.glow.kind) {
    case GLOW_TAPS:
        return glow_taps * share;
    case GLOW_TAPS_IN_ONE_PASS:
    case GLOW_SQUARE:
    case GLOW_PUT:
        return share;
    case GLOW_COPY:
    case GLOW_BEGIN_LEVEL:
    case glow_step_kind_count:
        break;
    }
    return 0.0;
}

// A copy takes its target's viewport; a drawing fills the viewport it draws in once, a layer at a time, a tap at a
// time or a glow level at a time. The rings and the exposure's two pixels fill no whole picture.
step_cost cost_of_step(const frame_plan& plan, const frame_step& step, const target_shares& shares) {
    const double area = double(plan.render_scale) * double(plan.render_scale);
    const double share = share_of(step.area, shares, area);
    const planned_pass* pass = step.pass >= 0 ? &plan.passes[step.pass] : nullptr;
    switch (step.kind) {
    case STEP_SCENE:
        return {scene_fills(plan, step) * share, 0.0};
    case STEP_COPY:
        return {0.0, share_of(step.target, shares, area)};
    case STEP_ECHO:
        return {double(std::popcount(pass->layers_kept)) * share, 0.0};
    case STEP_GLOW:
        return {glow_fills(step, share), step.glow.kind == GLOW_COPY ? share : 0.0};
    case STEP_GLOW_COMPOSITE:
        return {double(shares.glow_levels - glow_composite_first_level(shares.glow_levels, pass->glow.start)) * share,
                0.0};
    case STEP_ECHO_IN_ONE_PASS:
    case STEP_ECHO_SIMPLE:
    case STEP_LAYER:
    case STEP_HUE:
    case STEP_UV:
    case STEP_PICTURE:
    case STEP_GLOW_FUSED:
    case STEP_SCALE_UP:
        return {share, 0.0};
    case STEP_RING:
    case STEP_EXPOSURE:
    case step_kind_count:
        break;
    }
    return {0.0, 0.0};
}

frame_costs cost_frame(const frame_plan& plan, const target_shares& shares) {
    frame_costs costs{};
    for (int k = 0; k < plan.step_count; k++) {
        const frame_step& step = plan.steps[k];
        const step_cost cost = cost_of_step(plan, step, shares);
        if (step.pass < 0) {
            costs.scene_fills += cost.fills;
            continue;
        }
        costs.passes[step.pass].fills += cost.fills;
        costs.passes[step.pass].copies += cost.copies;
    }
    costs.fills = costs.scene_fills;
    for (int i = 0; i < plan.pass_count; i++) {
        costs.fills += costs.passes[i].fills;
        costs.copies += costs.passes[i].copies;
    }
    return costs;
}
