// benchmark.h -- the whole show timed headless against the fill floor
#pragma once

struct launch_options;

// --benchmark: every 1/60 s of the track rendered headless as fast as it goes; prints the floor costs, one row
// per schedule window and the whole-show line. Returns the exit status.
int run_benchmark(const launch_options& options);
