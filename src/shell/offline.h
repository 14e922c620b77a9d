// offline.h -- any moment of a headless show (see show.h) rendered on demand, and the frame export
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
// --frame: writes the PNGs (and with --describe the drive values and passes); returns the exit status.
int run_frame_export(const launch_options& options);
