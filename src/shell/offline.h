// offline.h -- any moment of a headless show (see show.h) rendered on demand, the frame export and the benchmark
#pragma once

struct launch_options;
struct frame_plan;
struct progress_line;

// Renders the picture at that second of the soundtrack into the back buffer, with the spectrum of the 1024
// frames before it, and gives the frame's plan; the caller renders the frames before it first when feedback
// matters.
void render_offline_frame(double seconds, frame_plan* plan);
// The half second before that second at 60 frames a second, so the feedback is what live play carries, from render
// targets cleared as loading left them, so the moment does not depend on what was rendered before. False when a
// signal stopped it (checked between its frames). With `progress`, reports its frames as done of them and the
// moment itself.
bool render_offline_preroll(double seconds, progress_line* progress = nullptr);
// How much of the show a capture's segment draws before its first frame, from cleared targets. The feedback (the
// echo, the floor's reflection, the glow's reuse) leaves no trace in the picture after it; half a second, the
// pre-roll above, still left pixels a unit apart at one boundary of the show.
constexpr double segment_history_seconds = 1.0;
// What a capture from `from` at fps draws before its frame first_frame: for frame 0 the pre-roll; for a later one
// the frames the whole capture draws in the segment_history_seconds before it (its pre-roll's too, where they reach
// back past `from`), from cleared targets, so that frame comes out as the whole capture has it. False when a signal
// stopped it.
bool render_capture_preroll(double from, int fps, int first_frame);
// --frame: writes the PNGs (and with --describe the drive values and passes); returns the exit status.
int run_frame_export(const launch_options& options);
// --benchmark (see measure/benchmark.h) on a headless show; returns the exit status.
int run_benchmark_mode(const launch_options& options);
