// files.h -- whole-file helpers; each ends the program with "error opening file: <path>" when it cannot open
#pragma once
#include <cstdio>

// The whole file in a new buffer (not terminated), its length in *loaded_size when given; the caller frees it
// with free(). Use that length, not a second look at the file, which may have changed since.
char* load_file(const char* path, long* loaded_size = nullptr);
FILE* open_file(const char* path);    // opened "rb"; the caller reads and closes it; a directory is fatal
long file_size(const char* path);     // bytes
// Fatal when the opened file is a directory: fopen accepts one on Linux and reads fail in misleading ways.
void refuse_directory(FILE* file, const char* path);

// Makes the directory holding the show's data the working directory: the first of the current one, the
// executable's and its ../share/tesk that has `marker` (a relative path such as data/x.mp3), else the first that
// has the marker's directory (the missing file is then named by whatever opens it). Fatal naming each place
// searched once when none has even the directory.
void enter_data_directory(const char* marker);
// A relative path given on the command line, made absolute against the starting directory; call before
// enter_data_directory. Returns `path` itself when absolute or when the result would not fit in `size`.
const char* absolute_path(const char* path, char* buffer, int size);
