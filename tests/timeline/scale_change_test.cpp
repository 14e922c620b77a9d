// The first frame after live play moves the render scale: the last frame's copy the field's floor reflects is read at
// the scale it was drawn at, so the frame comes out as after a steady run at the new scale, not with a corner of the
// old picture blown up in the floor.
#include "headless_show.h"
#include "rendered_png.h"
#include "render/gl.h"
#include "resources/loader.h"
#include "shell/options.h"
#include "shell/show.h"
#include "timeline/timeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int width = 320, height = 240;

// The moment drawn after 20 frames of its lead-in at scale `before`, itself at scale `at`, read back as RGB.
std::vector<unsigned char> frame_after(double moment, float before, float at) {
    clear_render_targets();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    frame_plan plan;
    for (int k = 20; k >= 0; k--) {
        director_input input = offline_director_input(moment - k / 60.0);
        input.render_scale = k > 0 ? before : at;
        run_timeline_frame(input, &plan);
    }
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

TEST(ScaleChangeTest, TheFrameAfterAChangeReadsTheLastCopyAtItsScale) {
    open_headless_show(width, height);
    // The field seen from above its floor. The histories differ in resolution, so the pictures are close, not the
    // same: 38.6 and 39.6 dB when this was written, 25.4 and 29.2 with the old picture read at the new scale.
    const double moment = 8.0;
    const std::vector<unsigned char> steady = frame_after(moment, 0.5f, 0.5f);
    for (const float before : {1.0f, 0.75f}) {
        const double psnr = picture_psnr(steady, frame_after(moment, before, 0.5f), width);
        std::printf("%.1f s: from scale %.2f to 0.5 against a steady 0.5, PSNR %.1f dB\n", moment, double(before),
                    psnr);
        EXPECT_GE(psnr, 34.0) << before;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    close_show();
}

// A second show in the process draws with its own context's programs and targets, not the first one's: the same
// moments, every pass and shortcut on, come out the same and leave no GL error. The tunnel under the echo and the
// collage draw nothing from the loader's random sequence, which a second loading continues.
TEST(ScaleChangeTest, ASecondShowInTheProcessDrawsAsTheFirst) {
    std::vector<unsigned char> drawn[2];
    for (int show = 0; show < 2; show++) {
        open_headless_show(width, height);
        std::vector<unsigned char> both;
        for (const double moment : {88.0, 30.0}) {
            const std::vector<unsigned char> rgb = frame_after(moment, 1.0f, 1.0f);
            both.insert(both.end(), rgb.begin(), rgb.end());
        }
        drawn[show] = both;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "show " << show;
        close_show();
    }
    EXPECT_TRUE(drawn[0] == drawn[1]);
}

}   // namespace
