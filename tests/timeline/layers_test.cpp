// Picture layers and frame echoes drawn into main_target's viewport and read back.
#include "picture_fixture.h"
#include "render/frame.h"
#include "scenes/layers.h"

#include <cmath>

namespace {

using LayersTest = PictureTest;

// Every layer in these tests is drawn with these flags, so neither the depth buffer's contents nor
// the quad's winding can hide it.
constexpr uint32_t no_depth = RS_NO_DEPTH | RS_NO_CULL;

TEST_F(LayersTest, ZeroAlphaLeavesThePictureForAddAndSubtract) {
    texture_record* bright = make_grey_texture(230);
    for (uint32_t blend : {RS_BLEND_ADD, RS_BLEND_SUBTRACT_COLOR}) {
        set_viewport();
        fill(0.5f);
        draw_picture_layer(bright, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0.0f, blend | no_depth);
        unsigned char pixel[4];
        picture_pixel(0.5f, 0.5f, pixel);
        EXPECT_NEAR(pixel[0], 128, 1) << std::hex << blend;
        // This draws over the picture the first layer left unchanged: 230 x 0.5 = 115 moves 128 to
        // about 243 when added and 13 when subtracted, so the zero-alpha check cannot pass merely
        // because nothing is drawn.
        draw_picture_layer(bright, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0.5f, blend | no_depth);
        picture_pixel(0.5f, 0.5f, pixel);
        EXPECT_GT(std::abs(int(pixel[0]) - 128), 40) << "a visible alpha changes it, " << std::hex << blend;
    }
}

TEST_F(LayersTest, NegativeVerticalScaleFlipsTheImage) {
    // Row 0 red, row 1 blue.
    texture_record* rows = make_texture(1, 2, {255, 0, 0, 255, 0, 0, 255, 255});
    struct {
        float sy;
        int bottom_red, top_red;
    } cases[] = {{1.0f, 255, 0}, {-1.0f, 0, 255}};
    for (const auto& c : cases) {
        set_viewport();
        // Nearest and clamp keep the two rows pure for the exact comparison; linear filtering with
        // repeat would mix about 30% of the other row in at 0.1.
        draw_picture_layer(rows, 0, 0, 1, 1, c.sy, 0, 1, 1, 1, 1, no_depth | TEX_NEAREST | TEX_CLAMP);
        unsigned char bottom[4], top[4];
        picture_pixel(0.5f, 0.1f, bottom);
        picture_pixel(0.5f, 0.9f, top);
        EXPECT_EQ(bottom[0], c.bottom_red) << "sy " << c.sy;
        EXPECT_EQ(top[0], c.top_red) << "sy " << c.sy;
    }
}

TEST_F(LayersTest, TextureLayerAlphaAndMultiplyAtHalfLevel) {
    texture_record* grey = make_grey_texture(100);
    // Alpha blending gives 150. For multiply, alpha scales the layer's colour before the product,
    // about 39, and does not fade towards the unchanged 200, which would give about 139.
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

TEST_F(LayersTest, EchoAtFullIntensityStillDarkens) {
    // A uniform copy g: the smear darkens by g x 0.2, the vertical smear adds 0.1 g, the echo adds tint x g.
    const float g = 0.4f;
    set_viewport();
    fill(g);
    // The echo reads main_target, so the fill must be copied there first.
    copy_frame_to_texture(main_target);
    draw_frame_echo(1.0f, 0.0f);
    const float tint[3] = {0.925f, 0.95f, 0.925f};   // t = 0
    unsigned char pixel[4];
    picture_pixel(0.5f, 0.5f, pixel);
    for (int c = 0; c < 3; c++) {
        // For red this is 0.4 x 0.92 + 0.04 + 0.925 x 0.4 = 0.778, about 198 of 255, so no channel
        // reaches the clamp.
        const float expected = g * (1 - 0.2f * g) + 0.1f * g + tint[c] * g;
        EXPECT_NEAR(pixel[c] / 255.0f, expected, 3.0f / 255) << "channel " << c;
    }
}

TEST_F(LayersTest, SimpleEchoAddsTheCopyOnce) {
    set_viewport();
    fill(0.25f);
    copy_frame_to_texture(main_target);
    draw_frame_echo_simple(0.5f);
    unsigned char pixel[4];
    picture_pixel(0.5f, 0.5f, pixel);
    // The fill reads as 64 and half of its copy adds 32; a second helping would give 128.
    EXPECT_NEAR(pixel[0], 64 + 32, 2);
}

}   // namespace
