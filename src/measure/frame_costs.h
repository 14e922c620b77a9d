// frame_costs.h -- what a frame plan costs the fill floor: the whole pictures its steps fill and copy, worked out
// from each step's kind, its target and the viewport it draws in
#pragma once
#include "timeline/frame_plan.h"

// Each target's viewport over the picture's area, the targets whole (as between frames), and the glow's levels.
struct target_shares {
    double main, second, glow[render_target_chain_capacity];
    int glow_levels;
};
target_shares current_target_shares();   // of the show's targets, as loading made them

// In wholes of the picture's area: full-picture fills, and copies of the frame buffer into a texture.
struct step_cost {
    double fills, copies;
};
step_cost cost_of_step(const frame_plan& plan, const frame_step& step, const target_shares& shares);

struct frame_costs {
    double scene_fills;
    step_cost passes[timeline_pass_count];   // by the pass's index in the plan: the sums over its steps
    double fills, copies;                    // the whole frame: the scene's and the passes'
};
frame_costs cost_frame(const frame_plan& plan, const target_shares& shares);
