// The glow pyramid: the tinted, squared first level and the composite's start level and weight.
#include "picture_fixture.h"
#include "render/cg_registry.h"
#include "timeline/glow.h"
#include "scenes/layers.h"

#include <algorithm>

namespace {

using GlowTest = PictureTest;

// The centre texel of a level's picture.
float level_centre(const texture_record& level, int channel) {
    // The buffer holds four bytes for each texel of the whole level, since glGetTexImage has no
    // size argument and writes the full image.
    std::vector<uint8_t> texels(size_t(level.width) * level.height * 4);
    glBindTexture(GL_TEXTURE_2D, level.gl_name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // The picture fills only the scale_s by scale_t part of the texture, so its centre is half of
    // that part: a level 1024 wide with scale_s 0.625 is read at x = 320, not 512.
    const int x = int(float(level.width) * level.scale_s * 0.5f), y = int(float(level.height) * level.scale_t * 0.5f);
    return texels[(size_t(y) * level.width + x) * 4 + channel] / 255.0f;
}

// Every level filled with its own grey, 8 (k + 1) / 255.
void fill_levels(const render_target_chain& chain) {
    for (int k = 0; k < chain.count; k++) {
        const texture_record& level = chain.levels[k];
        // All four channels, alpha included, get the same value. Nine levels reach 72; a byte
        // would wrap to 0 at k = 31.
        std::vector<uint8_t> texels(size_t(level.width) * level.height * 4, uint8_t(8 * (k + 1)));
        glBindTexture(GL_TEXTURE_2D, level.gl_name);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, level.width, level.height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }
}

int screen_centre_red() {
    // A build leaves current_render_target on a pyramid level, so the window has to be chosen
    // again, and its viewport set, before the pixel is read.
    current_render_target = nullptr;
    set_viewport();
    unsigned char pixel[4];
    PictureTest::picture_pixel(0.5f, 0.5f, pixel);
    return pixel[0];
}

TEST_F(GlowTest, UniformGreyGivesTheSquaredTintedLevel) {
    // Tint comes before the square: red should be (0.6 x 0.9)^2 = 0.2916, about 74 of 255, green
    // about 59 and blue about 45.
    const float g = 0.6f, tint[4] = {0.9f, 0.8f, 0.7f, 1.0f};
    // The grey is drawn in level 0's viewport first, because the build starts from what it finds
    // there.
    current_render_target = &glow_pyramid->levels[0];
    set_viewport();
    fill(g);
    build_glow_pyramid(glow_pyramid, 1, 4.0f, 8, tint, {});
    // The build ends with the last level as the target, so a caller that goes on drawing to the
    // window must reset it.
    EXPECT_EQ(current_render_target, &glow_pyramid->levels[glow_pyramid->count - 1]);
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(level_centre(glow_pyramid->levels[1], c), (g * tint[c]) * (g * tint[c]), 3.0f / 255)
            << "channel " << c;
}

TEST_F(GlowTest, CompositeStartsAtTheLevelTheStartNames) {
    // The expected sums below name nine greys, so another level count would make them meaningless
    // and the test stops here.
    ASSERT_EQ(glow_pyramid->count, 9);   // 1024 x 512 down to 4 x 2
    fill_levels(*glow_pyramid);
    struct {
        // The start is spread over the eight steps between nine levels: 0.5625 x 8 = 4.5, so level
        // 4, grey 5, counts half and the levels after it count in full.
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
        // The composite is added to what the window holds, so each case needs black underneath or
        // the previous case's sum would remain in it.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        composite_glow_pyramid(glow_pyramid, c.start, RS_BLEND_ADD);
        // The frame buffer stops at 255, so start 0 with its sum of 45 x 8 = 360 is expected as
        // 255, while start 1 gives 9 x 8 = 72.
        const float expected = c.expected * 8 > 255 ? 255 : c.expected * 8;
        EXPECT_NEAR(screen_centre_red(), expected, 2.0f) << "start " << c.start;
    }
}

TEST_F(GlowTest, SingleLevelPyramidAddsLevelZeroAlone) {
    // Only the copy's count is changed; the fixture's pyramid keeps its nine levels for the other
    // tests, though both use the same textures.
    render_target_chain single = *glow_pyramid;
    single.count = 1;
    const float tint[4] = {1, 1, 1, 1};
    current_render_target = &single.levels[0];
    set_viewport();
    fill(0.3f);
    build_glow_pyramid(&single, 1, 4.0f, 8, tint, {});
    EXPECT_EQ(current_render_target, &single.levels[0]);
    current_render_target = nullptr;
    set_viewport();
    composite_glow_pyramid(&single, 0.0f, 0);   // clears first
    // Level 0 is neither tinted nor squared: 0.3 x 255 = 76.5 reads as 77, where a squared level
    // would give about 23.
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
        // Start 1 draws the last level alone, 9 x 8 = 72, so even the sum with the fill, 172,
        // stays below the clamp at 255 and shows whether the 100 was kept.
        composite_glow_pyramid(glow_pyramid, 1.0f, c.flags);
        EXPECT_NEAR(screen_centre_red(), c.expected, 2) << std::hex << c.flags;
    }
}

// The one-pass composite against the composite and the two shift layers drawn one by one, over pictures with
// every shade (alpha too) so each rounding step is met, with the alpha test off and dropping alpha 0.
TEST_F(GlowTest, OnePassCompositeMatchesTheSeparatePasses) {
    // The profiles are chosen before the programs are prepared, and both come before the first
    // composite_glow_with_shift.
    select_cg_profiles();
    prepare_glow_programs(glow_pyramid);
    std::vector<uint8_t> ramp(256 * 4), other(256 * 4);
    for (int i = 0; i < 256; i++) {
        for (int c = 0; c < 4; c++) {
            ramp[size_t(4 * i + c)] = uint8_t(i);
            // 7 is odd, so i x 7 modulo 256 meets each value once in every channel, and the 60 c
            // offset keeps the channels from being equal.
            other[size_t(4 * i + c)] = uint8_t((i * 7 + 60 * c) % 256);
        }
    }
    texture_record* subtracted = make_texture(256, 1, ramp);
    texture_record* added = make_texture(256, 1, other);
    subtracted->scale_s = added->scale_s = glow_pyramid->levels[0].scale_s;
    subtracted->scale_t = added->scale_t = glow_pyramid->levels[0].scale_t;
    fill_levels(*glow_pyramid);
    struct {
        float start, taken;
    } cases[] = {{0.0f, 1.0f}, {0.0f, 0.37f}, {0.5625f, 0.81f}, {1.0f, 0.0f}};
    for (const auto& c : cases) {
        for (bool alpha_tested : {false, true}) {
            // These colours are already multiplied by the layer's alpha: the separate passes give
            // alpha 0.37 and red 0, which becomes {0, 0.37, 0.37, 0.37} here.
            const float subtract_colour[4] = {0.0f, c.taken, c.taken, c.taken},
                        add_colour[4] = {0.0f, 0.5f, 0.0f, 0.5f};
            std::vector<unsigned char> pictures[2];
            // Picture 0 comes from the separate passes and picture 1 from the single one, both
            // from a cleared window with the same alpha test.
            for (int fused = 0; fused < 2; fused++) {
                current_render_target = nullptr;
                set_viewport();
                glClearColor(0, 0, 0, 0);
                glClear(GL_COLOR_BUFFER_BIT);
                set_alpha_test(alpha_tested);
                if (fused) {
                    composite_glow_with_shift(glow_pyramid, c.start, nullptr, subtracted, subtract_colour, added,
                                              add_colour, false, alpha_tested);
                } else {
                    // The order matters because each blend clamps: 200 less 230 plus 50 ends at
                    // 50, but adding before subtracting would end at 20.
                    composite_glow_pyramid(glow_pyramid, c.start, RS_BLEND_ADD);
                    draw_picture_layer({.texture = subtracted,
                                        .r = 0,
                                        .alpha = c.taken,
                                        .draw_flags = RS_BLEND_SUBTRACT_COLOR | RS_NO_DEPTH | RS_NO_CULL});
                    draw_picture_layer({.texture = added,
                                        .r = 0,
                                        .b = 0,
                                        .alpha = 0.5f,
                                        .draw_flags = RS_BLEND_ADD | RS_NO_DEPTH | RS_NO_CULL});
                }
                // Every fifth column of the middle row gives 128 samples, and only their red,
                // green and blue are kept for the comparison.
                for (int x = 0; x < 640; x += 5) {
                    unsigned char rgba[4];
                    picture_pixel(float(x) / 640.0f, 0.5f, rgba);
                    pictures[fused].insert(pictures[fused].end(), rgba, rgba + 3);
                }
            }
            // The test is switched off again so that it does not reach the next case's clear and
            // draws, or a later test.
            set_alpha_test(false);
            int worst = 0;
            for (size_t i = 0; i < pictures[0].size(); i++)
                worst = std::max(worst, std::abs(int(pictures[0][i]) - int(pictures[1][i])));
            EXPECT_LE(worst, 1) << "start " << c.start << ", taken " << c.taken << ", alpha tested " << alpha_tested;
        }
    }
}

std::vector<uint8_t> level_texels(const texture_record& level) {
    std::vector<uint8_t> texels(size_t(level.width) * level.height * 4);
    glBindTexture(GL_TEXTURE_2D, level.gl_name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

// Levels drawn into their textures, and each level's taps drawn in one program pass, hold what the copying build
// leaves there, and so does the frame buffer's corner, to one step: llvmpipe rounds some blends into the window's
// buffer one step apart from the same blends into a texture (seen on the levels from 4 down). The program finds
// a few of llvmpipe's rounding ties on the other side, two taps at most in a texel.
TEST_F(GlowTest, LevelsDrawnIntoTexturesMatchTheCopiedLevels) {
    static render_target_chain* spare = make_render_target_chain();
    // The noise is the same on every run, so the three builds and repeated runs start from equal
    // texels: byte 0 is 0, byte 1 is 158, byte 2 is 60.
    std::vector<uint8_t> noise(64 * 64 * 4);
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = uint8_t((i * 2654435761u) >> 24);
    texture_record* picture = make_texture(64, 64, noise);
    const float tint[4] = {0.95f, 0.8f, 0.6f, 1.0f};
    select_cg_profiles();
    prepare_glow_programs(glow_pyramid);
    ASSERT_TRUE(glow_taps_program_ready());
    // copied has to stay first: it is the reference, and the loops below treat every later value
    // as a build that draws into textures.
    enum build { copied, into_textures, taps_in_one_pass, build_count };
    std::vector<std::vector<uint8_t>> levels[build_count];
    unsigned char corner[build_count][4];
    for (int b = copied; b < build_count; b++) {
        // The copying build runs before the framebuffers are prepared; the others need them, with
        // the second chain's level 1 as the spare.
        if (b != copied)
            prepare_glow_framebuffers(glow_pyramid, &spare->levels[1]);
        for (int k = 0; k < glow_pyramid->count; k++) {
            // Each level is zeroed before each build, or a level that a build failed to write
            // would still hold the last build's texels and pass.
            std::vector<uint8_t> zeros(size_t(glow_pyramid->levels[k].width) * glow_pyramid->levels[k].height * 4);
            glBindTexture(GL_TEXTURE_2D, glow_pyramid->levels[k].gl_name);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, glow_pyramid->levels[k].width, glow_pyramid->levels[k].height,
                            GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
        }
        current_render_target = &glow_pyramid->levels[0];
        set_viewport();
        draw_picture_layer({.texture = picture, .draw_flags = RS_NO_DEPTH | RS_NO_CULL});
        // As an alpha-blended scene leaves it: taps whose alpha rounds to 0 are thrown away.
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.0f);
        // Only the second and third options change between builds: both off, then the second on,
        // then both on.
        build_glow_pyramid(glow_pyramid, 1, 4.0f, 8, tint, {nullptr, b != copied, b == taps_in_one_pass, true});
        glAlphaFunc(GL_ALWAYS, 0.0f);
        // The corner is read now because the next round draws over the same frame buffer.
        read_pixel(0, 0, corner[b]);
        for (int k = 0; k < glow_pyramid->count; k++)
            levels[b].push_back(level_texels(glow_pyramid->levels[k]));
    }
    for (int b = into_textures; b < build_count; b++) {
        SCOPED_TRACE(b == into_textures ? "into textures" : "taps in one pass");
        for (int k = 0; k < glow_pyramid->count; k++) {
            int worst = 0;
            for (size_t i = 0; i < levels[copied][size_t(k)].size(); i++)
                worst = std::max(worst, std::abs(int(levels[copied][size_t(k)][i]) - int(levels[b][size_t(k)][i])));
            EXPECT_LE(worst, b == into_textures ? 1 : 2) << "level " << k;
        }
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(corner[copied][c], corner[b][c], 1) << "corner channel " << c;
    }
}

TEST_F(GlowTest, OnePassCompositeIsReadyOnlyForTheChainItWasMadeFor) {
    // This chain comes from the same function but is never given to prepare_glow_programs, so
    // readiness must depend on the chain and not only on the programs existing.
    static render_target_chain* other = make_render_target_chain();
    select_cg_profiles();
    prepare_glow_programs(glow_pyramid);
    EXPECT_TRUE(glow_composite_ready(glow_pyramid));
    EXPECT_FALSE(glow_composite_ready(other));
}

}   // namespace
