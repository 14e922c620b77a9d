// rendered_png.h -- for tests that run the built tesk and read back the PNGs it writes
#pragma once
#include <cmath>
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

// PSNR over the rows that are not black in both pictures, so the letterbox's bars do not flatter it; +inf when
// they are the same.
inline double picture_psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width) {
    const size_t row = size_t(width) * 3;
    double squared = 0.0;
    size_t samples = 0;
    for (size_t start = 0; start + row <= a.size(); start += row) {
        bool black = true;
        for (size_t i = start; i < start + row && black; i++)
            black = a[i] == 0 && b[i] == 0;
        if (black)
            continue;
        for (size_t i = start; i < start + row; i++) {
            const double d = double(a[i]) - double(b[i]);
            squared += d * d;
        }
        samples += row;
    }
    if (squared == 0.0)
        return INFINITY;
    return 10.0 * std::log10(255.0 * 255.0 / (squared / double(samples)));
}
