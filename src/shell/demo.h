// demo.h -- entry: the options decide the mode; the live show's loop
#pragma once
#include "shell/options.h"

int win_main(int argc, char** argv);   // returns the process exit status
// Until quit_requested is non-zero; a fixed_scale above 0 (--render-scale) stands in for the adaptive one, and
// frames come at most max_hz a second (--fps).
void run_main_loop(show_quality quality, float fixed_scale, int max_hz);
