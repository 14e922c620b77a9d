// --quality fast softens the picture, within bounds: field moments rendered exact and fast at 640x480, compared.
#include "rendered_png.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Field moments where the particles are bright enough to be drawn in the layer: the field's second visit with its
// bursts, and its third.
const char* const field_moments[] = {"22.500", "24.000", "42.000"};

// PSNR over the rows that are not black in both pictures, so the letterbox's bars do not flatter it; +inf when
// they are the same.
double picture_psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width) {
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

TEST(FastQualityTest, FieldMomentsStayWithin35Db) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    std::string list;
    for (const char* m : field_moments)
        list += std::string(list.empty() ? "" : ",") + m;
    const temp_dir scratch("tesk_fast_quality");
    const std::string frame = "./tesk --window 640x480 --clock 10:08:00 --describe --frame " + list;
    for (const char* quality : {"exact", "fast"}) {
        const std::string out = scratch.path + "/" + quality;
        ASSERT_EQ(run_in_build_dir(frame + " --quality " + quality + " --out '" + out + "' >'" + out + ".txt' 2>'" + out +
                      ".log' || { tail -3 '" + out + ".log'; false; }"),
                  0)
            << quality;
    }
    // The fast run did take the fast rules, and the exact one did not.
    EXPECT_EQ(run_in_build_dir("grep -q half_res_particles '" + scratch.path + "/fast.txt'"), 0);
    EXPECT_NE(run_in_build_dir("grep -q 'half_res_particles' '" + scratch.path + "/exact.txt'"), 0);
    for (const char* m : field_moments) {
        SCOPED_TRACE(m);
        char name[32];
        std::snprintf(name, sizeof name, "/t%07.3f.png", std::atof(m));
        int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        const std::vector<unsigned char> exact = read_rgb(scratch.path + "/exact" + name, &w1, &h1);
        const std::vector<unsigned char> fast = read_rgb(scratch.path + "/fast" + name, &w2, &h2);
        ASSERT_FALSE(exact.empty());
        ASSERT_EQ(exact.size(), fast.size());
        const double psnr = picture_psnr(exact, fast, w1);
        std::printf("%s s: fast against exact, PSNR %.1f dB\n", m, psnr);
        EXPECT_GE(psnr, 35.0);
        // Something must differ, or the fast rules did nothing here.
        EXPECT_TRUE(std::isfinite(psnr));
    }
}

}   // namespace
