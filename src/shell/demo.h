// demo.h -- entry, start-up order, main loop and shutdown
#pragma once

struct launch_options;

// The soundtrack, read by every mode; where it is found is where the show's data is.
constexpr const char* show_track_path = "data/vezudez_edit.mp3";

int win_main(int argc, char** argv);      // returns the process exit status
void init_demo(const launch_options& options);   // dialog or options, window, extensions, start-up textures
void apply_launch_options(const launch_options& options);   // the launcher's results, taken from the command line
void run_main_loop();                     // until quit_requested is non-zero
