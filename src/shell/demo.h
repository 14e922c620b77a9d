// demo.h -- entry, start-up order, main loop and shutdown
#pragma once
#include <atomic>

struct launch_options;

extern std::atomic<int> quit_requested;   // every quit source adds 1; the audio thread and signals write it
extern int loading_done;                  // 0 while resources load, 1 once the show runs

int win_main(int argc, char** argv);      // returns the process exit status
void init_demo(const launch_options& options);   // dialog or options, window, extensions, start-up textures
void apply_launch_options(const launch_options& options);   // the launcher's results, taken from the command line
void run_main_loop();                     // until quit_requested is non-zero
