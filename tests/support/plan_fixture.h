// plan_fixture.h -- what the shortcut rules need, all of it, for plans made without GL
#pragma once
#include "timeline/frame_plan.h"

#include <string>
#include <vector>

// A 3-level pyramid.
inline plan_resources all_resources() {
    plan_resources r{};
    r.rules_on = true;
    r.second_target_framebuffer = r.glow_level_framebuffers = true;
    r.split_view_program = r.fused_composite_program = r.glow_taps_program = r.echo_program = true;
    r.second_target_fits_level0 = true;
    r.half_res_layer = true;
    r.scale_up_program = true;
    r.glow_levels = 3;
    return r;
}

// A moment of the track with those bands, at ten in the morning.
inline director_input input_at(float t, float s0 = 0, float s1 = 0, float s2 = 0, float s3 = 0) {
    director_input in{};
    in.demo_time = t;
    in.bands[0] = s0;
    in.bands[1] = s1;
    in.bands[2] = s2;
    in.bands[3] = s3;
    in.clock_seconds = 10 * 3600;
    return in;
}

// Plans of moments across the track (every scene, the glow, the title and the end) at full and half scale, with
// every resource, without framebuffer objects, with the rules off and with the glow's taps blended.
struct plan_variant {
    std::string name;
    frame_plan plan;
};
inline std::vector<plan_variant> plan_variants() {
    plan_resources copying = all_resources();
    copying.glow_level_framebuffers = copying.second_target_framebuffer = false;
    plan_resources rules_off = all_resources();
    rules_off.rules_on = false;
    plan_resources blended_taps = all_resources();
    blended_taps.glow_taps_program = false;
    const struct {
        const char* name;
        plan_resources have;
    } resources[] = {
        {"all", all_resources()}, {"copying", copying}, {"rules off", rules_off}, {"blended taps", blended_taps}};
    std::vector<plan_variant> variants;
    for (const auto& r : resources) {
        for (float t : {0.1f, 2.6f, 4.6f, 8.6f, 9.6f, 13.9f}) {
            for (float scale : {1.0f, 0.5f}) {
                director_input input = input_at(t, 0.5f, 0.2f, 0.3f, 1.0f);
                input.render_scale = scale;
                variants.push_back(
                    {std::string(r.name) + " resources, t " + std::to_string(t) + ", scale " + std::to_string(scale),
                     plan_frame(input, r.have)});
            }
        }
    }
    return variants;
}
