// main.cpp -- process entry
#include "shell/demo.h"

#include "core/errors.h"

int main(int argc, char** argv) { end_run(win_main(argc, argv)); }
