// temp_dir.h -- a fresh directory under /tmp, removed with everything in it when the owner goes away
#pragma once
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

// Directories of this process still alive; a death-test child leaves through exit(), which skips the owners'
// destructors, so an exit handler removes what is left.
struct live_temp_dir {
    std::string path;
    pid_t owner;
    bool operator==(const live_temp_dir&) const = default;
};

inline std::vector<live_temp_dir>& live_temp_dirs() {
    static std::vector<live_temp_dir>* dirs = [] {
        std::atexit([] {
            std::error_code ignored;
            for (const live_temp_dir& dir : live_temp_dirs())
                if (dir.owner == getpid())
                    std::filesystem::remove_all(dir.path, ignored);
        });
        return new std::vector<live_temp_dir>;
    }();
    return *dirs;
}

struct temp_dir {
    std::string path;
    pid_t owner = getpid();   // a forked death-test child must not remove its parent's directory
    explicit temp_dir(const char* prefix) {
        std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
        path = mkdtemp(pattern.data());
        live_temp_dirs().push_back({path, owner});
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    ~temp_dir() {
        if (getpid() != owner)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        auto& dirs = live_temp_dirs();
        dirs.erase(std::remove(dirs.begin(), dirs.end(), live_temp_dir{path, owner}), dirs.end());
    }
};
