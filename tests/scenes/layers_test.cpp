// Picture layers and frame echoes drawn into main_target's viewport and read back.
#include "picture_fixture.h"
#include "render/cg_registry.h"
#include "render/frame.h"
#include "scenes/layers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using LayersTest = PictureTest;

// Layers are drawn over one another in one plane, so depth testing and culling stay out of every
// draw here.
constexpr uint32_t no_depth = RS_NO_DEPTH | RS_NO_CULL;

// Add and subtract must both do nothing at alpha 0. The second draw, at alpha 0.5, is the control:
// without it the test would also pass if the layer were never drawn.
TEST_F(LayersTest, ZeroAlphaLeavesThePictureForAddAndSubtract) {
    texture_record* bright = make_grey_texture(230);
    for (uint32_t blend : {RS_BLEND_ADD, RS_BLEND_SUBTRACT_COLOR}) {
        set_viewport();
        fill(0.5f);
        draw_picture_layer({.texture = bright, .alpha = 0.0f, .draw_flags = blend | no_depth});
        unsigned char pixel[4];
        picture_pixel(0.5f, 0.5f, pixel);
        EXPECT_NEAR(pixel[0], 128, 1) << std::hex << blend;
        draw_picture_layer({.texture = bright, .alpha = 0.5f, .draw_flags = blend | no_depth});
        picture_pixel(0.5f, 0.5f, pixel);
        EXPECT_GT(std::abs(int(pixel[0]) - 128), 40) << "a visible alpha changes it, " << std::hex << blend;
    }
}

// Texture row 0 is the bottom of the image at a positive scale. The blue row holds no red, so the
// red channel alone tells which row landed where.
TEST_F(LayersTest, NegativeVerticalScaleFlipsTheImage) {
    // Row 0 red, row 1 blue.
    texture_record* rows = make_texture(1, 2, {255, 0, 0, 255, 0, 0, 255, 255});
    struct {
        float sy;
        int bottom_red, top_red;
    } cases[] = {{1.0f, 255, 0}, {-1.0f, 0, 255}};
    for (const auto& c : cases) {
        set_viewport();
        // Nearest sampling keeps the two rows from blending, and clamping keeps the opposite row
        // from bleeding in at the edges; the samples at 0.1 and 0.9 then fall well inside one row
        // each.
        draw_picture_layer({.texture = rows, .sy = c.sy, .draw_flags = no_depth | TEX_NEAREST | TEX_CLAMP});
        unsigned char bottom[4], top[4];
        picture_pixel(0.5f, 0.1f, bottom);
        picture_pixel(0.5f, 0.9f, top);
        EXPECT_EQ(bottom[0], c.bottom_red) << "sy " << c.sy;
        EXPECT_EQ(top[0], c.top_red) << "sy " << c.sy;
    }
}

// Alpha blending mixes to 50 + 100 = 150. For multiply, alpha scales the source instead of fading
// towards the background: 200 x 0.392 x 0.5 = 39, where a half-way mix with the background would
// give about 139.
TEST_F(LayersTest, TextureLayerAlphaAndMultiplyAtHalfLevel) {
    texture_record* grey = make_grey_texture(100);
    struct {
        uint32_t blend;
        float expected;   // 0..255
    } cases[] = {
        {RS_BLEND_ALPHA, 0.5f * 100 + 0.5f * 200},
        {RS_BLEND_MULTIPLY, 200 * (100.0f / 255.0f * 0.5f)},
    };
    for (const auto& c : cases) {
        set_viewport();
        fill(200.0f / 255.0f);
        draw_texture_layer(grey, 0, 0, 1, 1, 1, 0, 0.5f, c.blend | no_depth);
        unsigned char pixel[4];
        picture_pixel(0.5f, 0.5f, pixel);
        EXPECT_NEAR(pixel[1], c.expected, 2.0f) << std::hex << c.blend;
    }
}

// With g = 0.4 the smear leaves 0.368, the vertical smear brings it to 0.408, and the red echo
// adds 0.37 for 0.778. Without the darkening red would be 0.81, eight steps of 255 higher and
// outside the tolerance.
TEST_F(LayersTest, EchoAtFullIntensityStillDarkens) {
    // A uniform copy g: the smear darkens by g x 0.2, the vertical smear adds 0.1 g, the echo adds tint x g.
    const float g = 0.4f;
    set_viewport();
    fill(g);
    // The echo samples this copy, so it has to be taken after the fill and before the echo draws
    // over the picture.
    copy_frame_to_texture(main_target);
    draw_frame_echo(1.0f, 0.0f);
    const float tint[3] = {0.925f, 0.95f, 0.925f};   // t = 0
    unsigned char pixel[4];
    picture_pixel(0.5f, 0.5f, pixel);
    for (int c = 0; c < 3; c++) {
        const float expected = g * (1 - 0.2f * g) + 0.1f * g + tint[c] * g;
        EXPECT_NEAR(pixel[c] / 255.0f, expected, 3.0f / 255) << "channel " << c;
    }
}

// The picture holds 0.25 x 255 = 64 and the copy at intensity 0.5 adds 32; adding it twice would
// give 128.
TEST_F(LayersTest, SimpleEchoAddsTheCopyOnce) {
    set_viewport();
    fill(0.25f);
    copy_frame_to_texture(main_target);
    draw_frame_echo_simple(0.5f);
    unsigned char pixel[4];
    picture_pixel(0.5f, 0.5f, pixel);
    EXPECT_NEAR(pixel[0], 64 + 32, 2);
}

// The echo drawn in one program pass leaves what the three blending passes leave, to one step where llvmpipe's
// rounding ties fall the other way; with and without the alpha test a scene may leave on.
TEST_F(LayersTest, EchoInOnePassMatchesTheBlendedLayers) {
    // The program is prepared only after the profiles are selected, and the test stops here if it
    // is not ready, since the comparison needs both paths.
    select_cg_profiles();
    prepare_echo_program();
    ASSERT_TRUE(echo_program_ready());
    std::vector<uint8_t> noise(64 * 64 * 4);
    // A multiplicative hash gives noise that is the same on every run, so a failure can be
    // repeated. Bits 24 to 31 of the product are kept: i = 1 gives 158, i = 2 gives 60.
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = uint8_t((i * 2654435761u) >> 24);
    texture_record* picture = make_texture(64, 64, noise);
    GLint viewport[4];
    // Draws the noise, copies it, lays one of the two echoes on top and reads back the whole
    // viewport. Both paths start from the same picture, so a difference can come only from the
    // echo.
    auto render = [&](bool one_pass, float intensity, bool alpha_tested) {
        set_viewport();
        glGetIntegerv(GL_VIEWPORT, viewport);
        draw_picture_layer({.texture = picture, .draw_flags = no_depth});
        copy_frame_to_texture(main_target);
        // Set after the picture and its copy are made, so the alpha test acts on the echo alone;
        // it is switched off again below before the next picture is drawn.
        set_alpha_test(alpha_tested);
        if (one_pass)
            draw_frame_echo_in_one_pass(intensity, 0.37f, alpha_tested);
        else
            draw_frame_echo(intensity, 0.37f);
        glDisable(GL_ALPHA_TEST);
        std::vector<uint8_t> pixels(size_t(viewport[2]) * size_t(viewport[3]) * 4);
        glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    for (float intensity : {0.0f, 0.35f, 1.0f}) {
        for (bool alpha_tested : {false, true}) {
            SCOPED_TRACE(testing::Message() << "A " << intensity << (alpha_tested ? ", alpha-tested" : ""));
            const std::vector<uint8_t> blended = render(false, intensity, alpha_tested);
            const std::vector<uint8_t> fused = render(true, intensity, alpha_tested);
            // The loop indexes both buffers by the size of the first, so unequal sizes must stop
            // the test.
            ASSERT_EQ(blended.size(), fused.size());
            int worst = 0;
            size_t differing = 0;
            for (size_t i = 0; i < blended.size(); i++) {
                const int d = std::abs(int(blended[i]) - int(fused[i]));
                worst = std::max(worst, d);
                differing += d != 0;
            }
            // Two limits work together: no byte may be off by more than one step, and fewer than
            // one byte in a hundred may be off at all, so a slight shift over the whole picture
            // still fails.
            EXPECT_LE(worst, 1);
            EXPECT_LT(differing, blended.size() / 100);
        }
    }
}

}   // namespace
