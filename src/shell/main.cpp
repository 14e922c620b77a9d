// main.cpp -- process entry
#include "shell/demo.h"

int main(int argc, char** argv) { return win_main(argc, argv); }
