// files.cpp -- whole-file helpers for the track, the images and the shader sources; where data/ is found
#include "core/files.h"

#include "core/errors.h"

#include <climits>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

void refuse_directory(FILE* file, const char* path) {
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        fatal_errorf("%s is a directory, not a file", path);
    }
}

FILE* open_file(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file)
        fatal_errorf("error opening file: %s", path);
    refuse_directory(file, path);
    return file;
}

long file_size(const char* path) {
    FILE* file = open_file(path);
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fclose(file);
    return size;
}

char* load_file(const char* path, long* loaded_size) {
    FILE* file = open_file(path);
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size < 0)
        fatal_errorf("error opening file: %s", path);
    char* buffer = static_cast<char*>(std::malloc(size > 0 ? size_t(size) : 1));
    if (!buffer)
        fatal_errorf("%s: no memory for its %ld bytes", path, size);
    if (std::fread(buffer, 1, size_t(size), file) != size_t(size))
        fatal_errorf("error opening file: %s", path);
    std::fclose(file);
    if (loaded_size)
        *loaded_size = size;
    return buffer;
}

static bool has_entry(const char* place, const char* name, bool directory) {
    char path[PATH_MAX * 2];
    std::snprintf(path, sizeof path, "%s/%s", place, name);
    struct stat info;
    return stat(path, &info) == 0 && (!directory || S_ISDIR(info.st_mode));
}

void enter_data_directory(const char* marker) {
    if (has_entry(".", marker, false))
        return;
    char directory[PATH_MAX];
    std::snprintf(directory, sizeof directory, "%s", marker);
    if (char* slash = std::strrchr(directory, '/'))
        *slash = '\0';
    char cwd[PATH_MAX] = "?";
    if (!getcwd(cwd, sizeof cwd))
        std::snprintf(cwd, sizeof cwd, ".");
    // The kernel's own link names the executable, symlinks resolved; nothing of it comes from the user.
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        fatal_errorf("No show data: %s has no %s/ and the executable's place is unknown", cwd, directory);
    exe[length] = '\0';
    if (char* slash = std::strrchr(exe, '/'))
        *slash = '\0';
    char shared[PATH_MAX + 32];
    std::snprintf(shared, sizeof shared, "%s/../share/tesk", exe);
    const char* const places[3] = {cwd, exe, shared};
    for (const char* place : places) {
        if (has_entry(place, marker, false) && chdir(place) == 0)
            return;
    }
    // A data directory without the marker: whatever is missing from it is reported under its own name by the
    // code that opens it.
    for (const char* place : places) {
        if (has_entry(place, directory, true) && chdir(place) == 0)
            return;
    }
    if (std::strcmp(cwd, exe) == 0)
        fatal_errorf("No show data: no %s/ in %s or %s", directory, cwd, shared);
    fatal_errorf("No show data: no %s/ in %s, %s or %s", directory, cwd, exe, shared);
}

const char* absolute_path(const char* path, char* buffer, int size) {
    char cwd[PATH_MAX];
    if (!path || path[0] == '/' || !getcwd(cwd, sizeof cwd))
        return path;
    const int written = std::snprintf(buffer, size_t(size), "%s/%s", cwd, path);
    return written > 0 && written < size ? buffer : path;
}
