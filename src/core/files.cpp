// files.cpp -- whole-file helpers for the track, the images and the shader sources
#include "core/files.h"

#include "core/errors.h"

#include <cstdlib>

FILE* open_file(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file)
        fatal_errorf("error opening file: %s", path);
    return file;
}

long file_size(const char* path) {
    FILE* file = open_file(path);
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fclose(file);
    return size;
}

char* load_file(const char* path) {
    FILE* file = open_file(path);
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    char* buffer = static_cast<char*>(std::malloc(size > 0 ? size_t(size) : 1));
    if (!buffer || std::fread(buffer, 1, size_t(size), file) != size_t(size))
        fatal_errorf("error opening file: %s", path);
    std::fclose(file);
    return buffer;
}
