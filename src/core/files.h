// files.h -- whole-file helpers for data files, each ending the program with "error opening file: <path>" and the
// reason when it cannot open; the checks and temporary names for files the user asks us to write
#pragma once
#include <cstdio>

// The whole file in a new buffer (not terminated), its length in *loaded_size when given; the caller frees it
// with free(). Use that length, not a second look at the file, which may have changed since.
char* load_file(const char* path, long* loaded_size = nullptr);
FILE* open_file(
    const char* path);              // opened "rb"; the caller reads and closes it; anything but a regular file is fatal
long file_size(const char* path);   // bytes
// Opens a data file for reading without ever blocking on it (a FIFO would wait for a writer forever). Null with
// the reason in `reason` when it cannot be opened or is not a regular file ("is a directory, not a file", "is
// not a regular file (a FIFO)", or the system's text); errno is kept for the caller to tell "not found".
FILE* open_regular_file(const char* path, char* reason, int reason_size);

// ---- files the user names for writing ----

// Only a missing or a regular file may be replaced, and a regular one only with `overwrite`; a symlink to a
// regular file is written through, so `resolved` receives the path to write to (the link's target). False with
// a message naming `path` in `error` when it must be refused: a directory, a device, a FIFO, a dangling link,
// a directory that does not exist or cannot be written.
bool check_output_file(const char* path, bool overwrite, char* resolved, int resolved_size, char* error,
                       int error_size);
// For several files: `path` is a directory we may write into, or one that can be made (its parent exists and may
// be written). False with a message naming `path` otherwise ("... is not a directory").
bool check_output_directory(const char* path, char* error, int error_size);
// Creates a new, empty temporary file beside `path` under a name no other run can share ("<path>.XXXXXX.part"),
// with the permissions a plain new file would get. Returns its descriptor and its name in `temporary`, or -1
// with errno. Until temporary_finished names it (renamed into place or removed), an exit removes it.
int create_temporary_beside(const char* path, char* temporary, int temporary_size);
void temporary_finished(const char* temporary);
// Removes every temporary not yet finished; safe in a signal handler.
void remove_unfinished_temporaries();

// Makes the directory holding the show's data the working directory: the first of the current one, the
// executable's and its ../share/tesk that has `marker` (a relative path such as data/x.mp3), else the first that
// has the marker's directory (the missing file is then named by whatever opens it). Fatal naming each place
// searched once when none has even the directory.
void enter_data_directory(const char* marker);
// A relative path given on the command line, made absolute against the starting directory; call before
// enter_data_directory. Returns `path` itself when absolute (or null), and null when the starting directory
// cannot be named (its path is longer than PATH_MAX, or it was removed) or the result would not fit in `size`.
const char* absolute_path(const char* path, char* buffer, int size);
