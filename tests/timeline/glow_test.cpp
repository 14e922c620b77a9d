// The glow pyramid: the tinted, squared first level and the composite's start level and weight.
#include "picture_fixture.h"
#include "timeline/glow.h"

namespace {

using GlowTest = PictureTest;

// The centre texel of a level's picture.
float level_centre(const texture_record& level, int channel) {
    std::vector<uint8_t> texels(size_t(level.width) * level.height * 4);
    glBindTexture(GL_TEXTURE_2D, level.gl_name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const int x = int(float(level.width) * level.scale_s * 0.5f), y = int(float(level.height) * level.scale_t * 0.5f);
    return texels[(size_t(y) * level.width + x) * 4 + channel] / 255.0f;
}

// Every level filled with its own grey, 8 (k + 1) / 255.
void fill_levels(const render_target_chain& chain) {
    for (int k = 0; k < chain.count; k++) {
        const texture_record& level = chain.levels[k];
        std::vector<uint8_t> texels(size_t(level.width) * level.height * 4, uint8_t(8 * (k + 1)));
        glBindTexture(GL_TEXTURE_2D, level.gl_name);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, level.width, level.height, GL_RGBA, GL_UNSIGNED_BYTE,
                        texels.data());
    }
}

int screen_centre_red() {
    current_render_target = nullptr;
    set_viewport();
    unsigned char pixel[4];
    PictureTest::picture_pixel(0.5f, 0.5f, pixel);
    return pixel[0];
}

TEST_F(GlowTest, UniformGreyGivesTheSquaredTintedLevel) {
    const float g = 0.6f, tint[4] = {0.9f, 0.8f, 0.7f, 1.0f};
    current_render_target = &glow_pyramid->levels[0];
    set_viewport();
    fill(g);
    build_glow_pyramid(glow_pyramid, 1, 4.0f, 8, tint);
    EXPECT_EQ(current_render_target, &glow_pyramid->levels[glow_pyramid->count - 1]);
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(level_centre(glow_pyramid->levels[1], c), (g * tint[c]) * (g * tint[c]), 3.0f / 255)
            << "channel " << c;
}

TEST_F(GlowTest, CompositeStartsAtTheLevelTheStartNames) {
    ASSERT_EQ(glow_pyramid->count, 9);   // 1024 x 512 down to 4 x 2
    fill_levels(*glow_pyramid);
    struct {
        float start;
        float expected;   // in units of 8 / 255
    } cases[] = {
        {0.0f, 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9},
        {0.5f, 5 + 6 + 7 + 8 + 9},
        {0.5625f, 0.5f * 5 + 6 + 7 + 8 + 9},
        {1.0f, 9},
    };
    for (const auto& c : cases) {
        current_render_target = nullptr;
        set_viewport();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        composite_glow_pyramid(glow_pyramid, c.start, RS_BLEND_ADD);
        const float expected = c.expected * 8 > 255 ? 255 : c.expected * 8;
        EXPECT_NEAR(screen_centre_red(), expected, 2.0f) << "start " << c.start;
    }
}

TEST_F(GlowTest, SingleLevelPyramidAddsLevelZeroAlone) {
    render_target_chain single = *glow_pyramid;
    single.count = 1;
    const float tint[4] = {1, 1, 1, 1};
    current_render_target = &single.levels[0];
    set_viewport();
    fill(0.3f);
    build_glow_pyramid(&single, 1, 4.0f, 8, tint);
    EXPECT_EQ(current_render_target, &single.levels[0]);
    current_render_target = nullptr;
    set_viewport();
    composite_glow_pyramid(&single, 0.0f, 0);   // clears first
    EXPECT_NEAR(screen_centre_red(), 77, 1);
}

TEST_F(GlowTest, AddFlagKeepsWhatTheViewportShows) {
    fill_levels(*glow_pyramid);
    struct {
        uint32_t flags;
        int expected;
    } cases[] = {{RS_BLEND_ADD, 100 + 72}, {0, 72}};
    for (const auto& c : cases) {
        current_render_target = nullptr;
        set_viewport();
        fill(100.0f / 255.0f);
        composite_glow_pyramid(glow_pyramid, 1.0f, c.flags);
        EXPECT_NEAR(screen_centre_red(), c.expected, 2) << std::hex << c.flags;
    }
}

}   // namespace
