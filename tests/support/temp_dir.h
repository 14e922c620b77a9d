// temp_dir.h -- a fresh directory under /tmp, removed with everything in it when the owner goes away
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

struct temp_dir {
    std::string path;
    pid_t owner = getpid();   // a death-test child that exits through static destructors must not remove it
    explicit temp_dir(const char* prefix) {
        std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
        path = mkdtemp(pattern.data());
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    ~temp_dir() {
        std::error_code ignored;
        if (getpid() == owner)
            std::filesystem::remove_all(path, ignored);
    }
};
