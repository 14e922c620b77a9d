// --render-scale draws the picture smaller and scales it up: moments of every scene at 320x240, whole, at half scale
// and at 5/8 (whose 112.5 rows are not whole), compared inside the picture; the letterbox's bars stay black.
#include "rendered_png.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The clock, the field, the tunnel and the collage under the echo's full feedback.
const char* const scene_moments[] = {"4.000", "21.500", "30.000", "34.000"};

TEST(RenderScaleTest, HalfScaleStaysCloseAndKeepsTheBarsBlack) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    std::string list;
    for (const char* m : scene_moments)
        list += std::string(list.empty() ? "" : ",") + m;
    const temp_dir scratch("tesk_render_scale");
    const std::string frame = "./tesk --window 320x240 --clock 10:08:00 --describe --frame " + list;
    for (const char* scale : {"1", "0.5", "0.625"}) {
        const std::string out = scratch.path + "/" + scale;
        ASSERT_EQ(run_in_build_dir(frame + " --render-scale " + scale + " --out '" + out + "' >'" + out + ".txt' 2>'" +
                                   out + ".log' || { tail -3 '" + out + ".log'; false; }"),
                  0)
            << scale;
    }
    // The scaled run names its scale and the scale-up on every frame; the whole one neither.
    const std::string half = scratch.path + "/0.5.txt", whole = scratch.path + "/1.txt";
    EXPECT_EQ(run_in_build_dir("test $(grep -c '^scale 0.5000$' '" + half + "') -eq 4"), 0);
    EXPECT_EQ(run_in_build_dir("test $(grep -c '^scale_up -> screen render_scale$' '" + half + "') -eq 4"), 0);
    EXPECT_NE(run_in_build_dir("grep -q 'scale' '" + whole + "'"), 0);
    for (const char* m : scene_moments) {
        SCOPED_TRACE(m);
        char name[32];
        std::snprintf(name, sizeof name, "/t%07.3f.png", std::atof(m));
        int width = 0, height = 0, w2 = 0, h2 = 0;
        const std::vector<unsigned char> exact = read_rgb(scratch.path + "/1" + name, &width, &height);
        const std::vector<unsigned char> scaled = read_rgb(scratch.path + "/0.5" + name, &w2, &h2);
        const std::vector<unsigned char> finer = read_rgb(scratch.path + "/0.625" + name, &w2, &h2);
        ASSERT_FALSE(exact.empty());
        ASSERT_EQ(exact.size(), scaled.size());
        ASSERT_EQ(exact.size(), finer.size());
        const double psnr = picture_psnr(exact, scaled, width), finer_psnr = picture_psnr(exact, finer, width);
        std::printf("%s s: against whole, PSNR %.1f dB at half scale, %.1f dB at 5/8\n", m, psnr, finer_psnr);
        EXPECT_GE(psnr, 22.0);
        EXPECT_TRUE(std::isfinite(psnr));
        // More rows, not further: a part row drawn and read back differently drifts through the echo's feedback.
        EXPECT_GE(finer_psnr, psnr - 1.0);
        // 4:3 letterboxes the 16:9 picture: 30 rows of bar above and below at 320x240.
        size_t lit = 0;
        const size_t row = size_t(width) * 3;
        for (size_t i = 0; i < 30 * row; i++)
            lit += (scaled[i] != 0) + (scaled[scaled.size() - 1 - i] != 0);
        EXPECT_EQ(lit, 0u);
    }
}

}   // namespace
