// plan_fixture.h -- what the shortcut rules need, all of it, for plans made without GL
#pragma once
#include "timeline/frame_plan.h"

// A 3-level pyramid whose levels halve: level 0 the picture's size.
inline plan_resources all_resources() {
    plan_resources r{};
    r.rules_on = true;
    r.second_target_framebuffer = r.glow_level_framebuffers = true;
    r.split_view_program = r.fused_composite_program = r.glow_taps_program = r.echo_program = true;
    r.second_target_fits_level0 = true;
    r.half_res_layer = true;
    r.scale_up_program = true;
    r.glow_levels = 3;
    r.main_share = r.second_share = 1.0;
    r.glow_shares[0] = 1.0;
    r.glow_shares[1] = 0.25;
    r.glow_shares[2] = 0.0625;
    return r;
}
