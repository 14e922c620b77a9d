// benchmark.h -- the whole show timed headless against the fill floor and the fragment floor
#pragma once
#include "shell/shade_counts.h"
#include "timeline/frame_plan.h"

struct launch_options;

// --benchmark: every 1/60 s of the track rendered headless as fast as it goes; prints the floor costs, one row
// per schedule window and the whole-show line. Returns the exit status.
int run_benchmark(const launch_options& options);

// One class's share of the floor in ms: the passed fragments at pass_ns, the rest of the invocations at fail_ns.
double class_floor_ms(double invocations, double passed, double pass_ns, double fail_ns);

// What a frame cannot be drawn faster than, in ms: each class's invocations, those whose fragments passed the
// depth and alpha tests at pass_ns and the rest at fail_ns, and the copies.
double fragment_floor_ms(const double invocations[shade_class_count], const double passed[shade_class_count],
                         const double pass_ns[shade_class_count], const double fail_ns[shade_class_count],
                         double copies, double copy_ms);
