// benchmark.h -- the whole show timed headless against the fill floor and the fragment floor
#pragma once
#include "timeline/frame_plan.h"

struct launch_options;

// --benchmark: every 1/60 s of the track rendered headless as fast as it goes; prints the floor costs, one row
// per schedule window and the whole-show line. Returns the exit status.
int run_benchmark(const launch_options& options);

// One stretch of a frame counted by its own query: the scene (step plan_step_scene; phase is the field's part
// 0..4 as its phase hook gives it, -1 elsewhere) or a pass (step: its index in the plan; part 1: a glow
// composite).
struct shade_group {
    int step, part, phase;
};
shade_class class_of_group(const frame_plan& plan, const shade_group& group);

// The test a scene class's failing fragments mostly fail in the show: the sprites' corners the alpha test; sparks,
// debris and the floor the depth test; the sky the alpha test, or the depth test when drawn behind the floor.
enum fail_test : int { FAIL_NONE, FAIL_ALPHA, FAIL_DEPTH };
fail_test class_fail_test(const frame_plan& plan, shade_class c);

// One class's share of the floor in ms: the passed fragments at pass_ns, the rest of the invocations at fail_ns.
double class_floor_ms(double invocations, double passed, double pass_ns, double fail_ns);

// What a frame cannot be drawn faster than, in ms: each class's invocations, those whose fragments passed the
// depth and alpha tests at pass_ns and the rest at fail_ns, and the copies.
double fragment_floor_ms(const double invocations[shade_class_count], const double passed[shade_class_count],
                         const double pass_ns[shade_class_count], const double fail_ns[shade_class_count],
                         double copies, double copy_ms);
