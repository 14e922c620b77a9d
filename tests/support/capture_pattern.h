// capture_pattern.h -- a stand-in picture for capture tests and benchmarks
#pragma once

// A colour ramp turning with time and a bar sweeping once a second, so a dropped or repeated frame shows.
void draw_capture_test_pattern(double seconds);
