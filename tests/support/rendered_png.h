// rendered_png.h -- for tests that run the built tesk and read back the PNGs it writes
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Runs command in the build directory, where tesk finds its data; returns system()'s status.
inline int run_in_build_dir(const std::string& command) {
    return std::system(("cd '" TESK_BINARY_DIR "' && " + command).c_str());
}

// The PNG's RGB samples through ImageMagick's PPM output; empty when it cannot be read.
inline std::vector<unsigned char> read_rgb(const std::string& path, int* width, int* height) {
    FILE* pipe = popen(("convert '" + path + "' -depth 8 ppm:-").c_str(), "r");
    std::vector<unsigned char> rgb;
    int max_value = 0;
    if (pipe && std::fscanf(pipe, "P6 %d %d %d", width, height, &max_value) == 3 && max_value == 255) {
        std::fgetc(pipe);
        rgb.resize(size_t(*width) * size_t(*height) * 3);
        if (std::fread(rgb.data(), 1, rgb.size(), pipe) != rgb.size())
            rgb.clear();
    }
    if (pipe)
        pclose(pipe);
    return rgb;
}
