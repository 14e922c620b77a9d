// offline.h -- the show without a display, a window or an audio device: any moment rendered on demand
#pragma once

struct launch_options;

// The headless window (SDL's offscreen driver unless the environment names one), every resource, and the
// soundtrack decoded without an output device. Never frame-limited.
void open_offline_show(int width, int height, float aspect);
// Renders the picture at that second of the soundtrack into the back buffer, with the spectrum of the 1024
// frames before it; the caller renders the frames before it first when feedback matters.
void render_offline_frame(double seconds);
// The half second before that second at 60 frames a second, so the feedback is what live play carries.
void render_offline_preroll(double seconds);
// The last rendered frame, the whole screen as RGB rows top first, in a buffer of width x height x 3 from the
// arena (released by the caller with tmpfree).
unsigned char* read_offline_frame(int* width, int* height);
// --frame: writes the PNGs (and with --describe the drive values and passes); returns the exit status.
int run_frame_export(const launch_options& options);
