// benchmark.h -- the whole show timed headless against the fill floor and the fragment floor
#pragma once
#include "measure/shade_counts.h"

// What the shell hands the benchmark: the show is open headless, and these draw and report it.
struct benchmark_setup {
    int stride;                                         // every stride-th 1/60 s step is timed
    double length;                                      // seconds of the track
    bool quality_fast;                                  // the headless show draws at fast quality
    director_input (*moment)(double seconds);           // the director's input at that second of the track
    void (*progress)(int done, int total, bool last);   // done 0: the timed frames start
    void (*check_errors)();                             // fatal on a pending GL error
};

// --benchmark: every stride-th 1/60 s of the track rendered as fast as it goes; prints the floor costs, one row
// per schedule window and the whole-show line. Returns the exit status; the caller closes the show.
int run_benchmark(const benchmark_setup& setup);

// One class's share of the floor in ms: the passed fragments at pass_ns, the rest of the invocations at fail_ns.
double class_floor_ms(double invocations, double passed, double pass_ns, double fail_ns);

// What a frame cannot be drawn faster than, in ms: each class's invocations, those whose fragments passed the
// depth and alpha tests at pass_ns and the rest at fail_ns, and the copies.
double fragment_floor_ms(const double invocations[shade_class_count], const double passed[shade_class_count],
                         const double pass_ns[shade_class_count], const double fail_ns[shade_class_count],
                         double copies, double copy_ms);
