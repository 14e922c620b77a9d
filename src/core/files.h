// files.h -- whole-file helpers; each ends the program with "error opening file: <path>" when it cannot open
#pragma once
#include <cstdio>

char* load_file(const char* path);    // the whole file in a new buffer (not terminated); the caller frees it with free()
FILE* open_file(const char* path);    // opened "rb"; the caller reads and closes it
long file_size(const char* path);     // bytes
