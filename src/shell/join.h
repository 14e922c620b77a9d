// join.h -- --join: the segments of one capture (--segment K/N) made into one video with its soundtrack
#pragma once

struct launch_options;

// The output and segment names made absolute against the starting directory; call before the show enters its
// data directory. False with a message on stderr when one cannot be.
bool resolve_join_paths(launch_options* options);
// Checks that the segments belong together (one capture, each segment there once and whole), then copies their
// video in order and encodes the track's sound for the whole stretch; returns the exit status. Nothing is written
// unless every check passes.
int run_join_mode(const launch_options& options);
