// harness.h -- what the fuzz harnesses share: an input as a file the loaders can open, and fatal errors turned
// into a return to the harness
#pragma once
#include <cstddef>
#include <cstdint>

// The input as the contents of one in-memory file; returns its path ("/proc/self/fd/N").
const char* input_file(const uint8_t* data, size_t size);
// Runs load (which may end in fatal_error) and returns true when it returned, false when it was fatal. What the
// fatal path leaves allocated is not freed: the program exits there.
bool returns_without_fatal(void (*load)(const char* path), const char* path);
