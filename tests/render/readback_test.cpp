// Read-back: every frame drawn comes back once, in order, rows bottom-up, with and without pixel-buffer objects.
#include "gl_context.h"
#include "render/gl.h"
#include "render/readback.h"

#include <gtest/gtest.h>

#include <vector>

// Frame k: the whole screen grey level 40 k, the upper half's red channel 255.
static void draw_numbered_frame(int k, int width, int height) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(float(40 * k) / 255.0f, float(40 * k) / 255.0f, float(40 * k) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, height / 2, width, height / 2);
    glClearColor(1.0f, float(40 * k) / 255.0f, float(40 * k) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

static void check_frame(const uint8_t* pixels, int k, int width, int height) {
    const uint8_t* bottom = pixels + (size_t(2) * width + 3) * 4;
    const uint8_t* top = pixels + (size_t(height - 2) * width + 3) * 4;
    EXPECT_EQ(bottom[0], 40 * k) << "frame " << k;
    EXPECT_EQ(bottom[1], 40 * k);
    EXPECT_EQ(top[0], 255) << "frame " << k;
    EXPECT_EQ(top[1], 40 * k);
}

class Readback : public testing::TestWithParam<bool> {};

TEST_P(Readback, FramesReturnInOrderBottomUp) {
    const int width = 64, height = 48;
    // Any context holds 64 x 48; this is the size the other render cases in this process open.
    open_test_gl_context(1024, 768);
    readback_init(width, height, GetParam());
    if (GetParam())
        EXPECT_TRUE(readback_uses_pbo) << "Mesa offers pixel-buffer objects";
    else
        EXPECT_FALSE(readback_uses_pbo);
    std::vector<int> seen;
    for (int k = 0; k < 5; k++) {
        draw_numbered_frame(k, width, height);
        if (const uint8_t* pixels = readback_frame()) {
            check_frame(pixels, int(seen.size()), width, height);
            seen.push_back(int(seen.size()));
        }
    }
    if (const uint8_t* pixels = readback_finish()) {
        check_frame(pixels, int(seen.size()), width, height);
        seen.push_back(int(seen.size()));
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(readback_finish(), nullptr) << "nothing left in flight";
    readback_release();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Render, Readback, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "PixelBuffers" : "PlainReadPixels"; });
