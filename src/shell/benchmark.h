// benchmark.h -- the whole show timed headless against the fill floor, and the live frame-time log
#pragma once

struct launch_options;

// --benchmark: every 1/60 s of the track rendered headless as fast as it goes; prints the floor costs, one row
// per schedule window and the whole-show line. Returns the exit status.
int run_benchmark(const launch_options& options);

// TESK_FRAME_LOG=path: the live loop writes one line per presented frame (milliseconds since the last one,
// demo time). Both do nothing when the variable is unset.
void frame_log_open();
void frame_log_frame(float demo_time);
void frame_log_close();
