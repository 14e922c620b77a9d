// The fast paths keep the picture: moments of the show rendered with TESK_NO_FAST_PATHS=1 and without, compared.
#include "rendered_png.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Renders these moments of the show twice with the tesk binary, with the fast paths and without,
// and compares the two sets of pictures sample by sample. The strings serve both as the --frame
// list and as the source of the picture file names. Both runs share one command with a fixed clock
// and window size, so the environment variable is the setting that differs.
const char* const moments[] = {"2.000",  "17.000", "21.500", "30.000", "37.500",
                               "47.000", "61.000", "64.500", "79.000", "91.000"};

TEST(FastPathsTest, PictureIsTheSameWithAndWithoutThem) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    std::string list;
    for (const char* m : moments)
        list += std::string(list.empty() ? "" : ",") + m;
    const temp_dir scratch("tesk_fast_paths");
    const std::string on_dir = scratch.path + "/on", off_dir = scratch.path + "/off";
    const std::string frame = "./tesk --window 320x240 --clock 10:08:00 --frame " + list;
    // The closing false keeps the failure status; without it a successful tail would turn a failed
    // render into 0.
    ASSERT_EQ(run_in_build_dir(frame + " --out '" + on_dir + "' >/dev/null 2>'" + on_dir + ".log' || { tail -3 '" + on_dir +
                  ".log'; false; }"),
              0);
    // A fast path whose program does not build falls back with a warning; ours must all build.
    EXPECT_NE(run_in_build_dir("grep -q warning '" + on_dir + ".log'"), 0) << "the fast paths warned";
    ASSERT_EQ(run_in_build_dir("TESK_NO_FAST_PATHS=1 " + frame + " --out '" + off_dir + "' >/dev/null 2>'" + off_dir +
                  ".log' || { tail -3 '" + off_dir + ".log'; false; }"),
              0);
    for (const char* m : moments) {
        SCOPED_TRACE(m);
        char name[32];
        // Seven characters, padded with zeros, to match the names in the output directory: 2.000
        // becomes /t002.000.png.
        std::snprintf(name, sizeof name, "/t%07.3f.png", std::atof(m));
        int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        const std::vector<unsigned char> on = read_rgb(on_dir + name, &w1, &h1);
        const std::vector<unsigned char> off = read_rgb(off_dir + name, &w2, &h2);
        ASSERT_FALSE(on.empty());
        // The loop indexes both pictures by the first one's size, so a mismatch has to stop the
        // test here.
        ASSERT_EQ(on.size(), off.size());
        double squared = 0.0;
        size_t differing = 0;
        for (size_t i = 0; i < on.size(); i++) {
            const double d = double(on[i]) - double(off[i]);
            squared += d * d;
            differing += on[i] != off[i];
        }
        // Identical pictures have a squared error of zero, which would put a division by zero into
        // the PSNR.
        if (differing == 0) {
            std::printf("%s s: the same pixels\n", m);
        } else {
            const double psnr = 10.0 * std::log10(255.0 * 255.0 / (squared / double(on.size())));
            std::printf("%s s: %zu of %zu samples differ, PSNR %.1f dB\n", m, differing, on.size(), psnr);
            // 50 dB allows a mean squared error of 255² / 100000, about 0.65, or roughly 0.8 of a
            // level per sample.
            EXPECT_GE(psnr, 50.0);
        }
    }
}

}   // namespace
