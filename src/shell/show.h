// show.h -- opening and closing the show, the same way for every mode
#pragma once
#include "timeline/frame_plan.h"

struct launch_options;

// The soundtrack, read by every mode; where it is found is where the show's data is.
constexpr const char* show_track_path = "data/vezudez_edit.mp3";

// The size of a headless picture: the options' mode; where not given 1280 x 720, or 640 x 480 for the benchmark.
int headless_width(const launch_options& options);
int headless_height(const launch_options& options);

enum class show_mode {
    live,       // the launcher or the options' mode, the loading screen held, the music playing on a device
    headless,   // SDL's offscreen driver unless the environment names one, no audio device, never frame-limited
};

// The launcher's results, taken from the command line.
void apply_launch_options(const launch_options& options);
// The track decoded without an output device; does nothing when it is open already.
void open_offline_track();
// Window, extensions, start-up textures, every resource and program, then the track. Headless windows are
// options.width x options.height (640 x 480 where not given). Returns false when a quit came while the
// finished loading screen was held (live only); the caller still calls close_show.
bool open_show(const launch_options& options, show_mode mode);
// --gl-info with no mode to play: the report of a headless 640 x 480 context, then the exit status (0); needs no
// display, so it answers on a server or in a container too.
int report_gl_info_headless(const launch_options& options);
void close_show();   // the music, then the GL context, the window and the display mode

// The director's input for the frame about to be drawn: the playing track's clock and spectrum, or that second of
// the headless track; the wall clock as --clock set it or the local time; the output as opened.
// fast, render_scale: the moment may be drawn at fast quality, at that fraction of the output (the live loop's
// choices); the headless modes draw at the quality and scale open_show was given.
director_input live_director_input(bool fast, float render_scale);
director_input offline_director_input(double seconds);
bool headless_quality_fast();   // the headless modes draw at fast quality
float headless_scale();         // and at this render scale
