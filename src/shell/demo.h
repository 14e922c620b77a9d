// demo.h -- entry: the options decide the mode; the live show's loop
#pragma once
#include "shell/options.h"

int win_main(int argc, char** argv);        // returns the process exit status
void run_main_loop(show_quality quality);   // until quit_requested is non-zero
