// Solid and noise textures, the gamma-correct mipmap chain, the bokeh blur and its atlas, render targets.
#define GL_GLEXT_PROTOTYPES 1
#include "core/screen.h"
#include "gl_context.h"
#include "render/arena.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/texture_binder.h"
#include "resources/procedural.h"
#include "screen_globals.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Builds textures from code (solid, noise, blurred atlas, mipmap chain, render target) and checks
// them against independently worked-out values. Pixels from noisy_rgba go both to the tested
// filter and to a plain reference such as reference_mipmaps or reference_bokeh, and the two
// results must agree to the byte. Uploaded textures come back through read_texture_level. The
// tests share the GL context, the bound texture, random_state and the screen globals; set_screen
// changes those globals, and its callers end by setting 640 x 480 again. Tests that need GL use
// this fixture, whose TearDown fails on a pending GL error.
class ProceduralTextures : public testing::Test {
protected:
    saved_screen_globals saved_screen;
    void SetUp() override { open_test_gl_context(); }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
};

// Leaves the new texture bound, because upload_mipmaps_gamma is given no name and fills whatever
// GL_TEXTURE_2D is bound.
static uint32_t new_texture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    return name;
}

// The same seed gives the same bytes on every run. The top byte is taken because the low bits of a
// generator that wraps at 2^32 repeat quickly. Seed 7 steps to 1025555898, so the first byte is
// 61.
static std::vector<uint8_t> noisy_rgba(int width, int height, uint32_t seed) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (uint8_t& byte : pixels) {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    return pixels;
}

// The filters written out the slow, obvious way: taps scattered into a padded accumulator.
static uint8_t to_byte(float v, bool colour) {
    // Written as a negated comparison so that NaN ends up here too, along with zero and the
    // negative sums that the kernel's negative taps can produce.
    if (!(v > 0.0f))
        return 0;
    // The square root undoes the squaring done by expand_channel_row. Scaling by 255.9 makes
    // truncation give the original byte back: 128 / 255 * 255.9 is 128.45, hence 128. The cap
    // handles sums above 1.
    return uint8_t(std::min(int((colour ? std::sqrt(v) : v) * 255.9f), 255));
}

// Returns the levels from 1 downwards, without the full-size picture, so a 1 x 1 input gives an
// empty list. Each level is filtered from the rounded bytes of the one before, not from the
// original, and rounding errors therefore carry down the chain.
static std::vector<std::vector<uint8_t>> reference_mipmaps(int w, int h, std::vector<uint8_t> pixels) {
    const float* kernel = mipmap_kernel();
    std::vector<std::vector<uint8_t>> levels;
    // Scattering moves a sample by up to 15 places, so the accumulator has 16 spare rows and
    // columns. Both buffers are sized for the first level and reused for the smaller ones.
    std::vector<float> image(size_t(w) * h), scratch(size_t(w + 16) * (h + 16));
    while (w > 1 || h > 1) {
        // A side that has reached 1 stays there while the other goes on halving, and its filter
        // pass is skipped below.
        const int next_w = w >= 2 ? w / 2 : w, next_h = h >= 2 ? h / 2 : h;
        for (int c = 0; c < 4; c++) {
            for (int y = 0; y < h; y++)
                expand_channel_row(&image[size_t(y) * w], &pixels[size_t(y) * w * 4 + c], 4, w, c <= 2, false);
            // Columns are filtered before rows. Reading at 2 * m + 8 sums kernel[t] times source
            // row 2 * m + 8 - t, so the two largest taps, 7 and 8, fall on rows 2 * m + 1 and 2 *
            // m, the pair that output row m replaces. Rows outside the picture add nothing, which
            // darkens the borders.
            if (h >= 2) {
                std::fill(scratch.begin(), scratch.end(), 0.0f);
                for (int t = 0; t < 16; t++)
                    for (int r = 0; r < h; r++)
                        for (int x = 0; x < w; x++)
                            scratch[size_t(t + r) * w + x] += kernel[t] * image[size_t(r) * w + x];
                for (int m = 0; m < next_h; m++)
                    for (int x = 0; x < w; x++)
                        image[size_t(m) * w + x] = scratch[size_t(2 * m + 8) * w + x];
            }
            // Only the next_h rows left by the first pass are filtered. The source still has a
            // stride of w, while the result is packed to next_w.
            if (w >= 2) {
                std::fill(scratch.begin(), scratch.end(), 0.0f);
                for (int t = 0; t < 16; t++)
                    for (int r = 0; r < next_h; r++)
                        for (int x = 0; x < w; x++)
                            scratch[size_t(r) * (w + 16) + t + x] += kernel[t] * image[size_t(r) * w + x];
                for (int r = 0; r < next_h; r++)
                    for (int n = 0; n < next_w; n++)
                        image[size_t(r) * next_w + n] = scratch[size_t(r) * (w + 16) + 2 * n + 8];
            }
            // The smaller level is packed over the front of the same buffer. Only bytes at offset
            // c within a texel are written, so the channels still to come find their old values
            // intact.
            for (int i = 0; i < next_w * next_h; i++)
                pixels[size_t(i) * 4 + c] = to_byte(image[i], c <= 2);
        }
        // The size changes only after the fourth channel, since every channel reads the level at
        // its old size.
        w = next_w;
        h = next_h;
        levels.emplace_back(pixels.begin(), pixels.begin() + size_t(w) * h * 4);
    }
    return levels;
}

// Blurs with a five-sided aperture whose radius is the fraction f of the width. For w = 40 and f =
// 0.1 the radius rf is 4 and the kernel is 12 x 12, with tap r + 2 = 6 next to the centre.
static std::vector<uint8_t> reference_bokeh(const std::vector<uint8_t>& in, float f, int w, int h) {
    const float rf = float(w) * f;
    const int r = int(rf), k = 2 * r + 4;
    // Directions about a fifth of a turn apart, one for each side of the pentagon.
    const double angles[5] = {2.5, 3.76, 5.02, 6.28, 7.54};
    std::vector<float> kernel(size_t(k) * k);
    float sum = 0.0f;
    for (int i = 0; i < k; i++)
        for (int j = 0; j < k; j++) {
            // The fractions put the aperture's centre slightly off the tap grid, so the kernel is
            // not symmetric and its orientation matters.
            const float dx = float(j - r - 2) + 0.23f, dy = float(i - r - 2) + 0.17f;
            float p = -1e30f;
            for (double theta : angles)
                p = std::max(p, dx * float(std::sin(theta)) + dy * float(std::cos(theta)));
            // The largest projection p grows outwards in pentagon-shaped steps, and d is that
            // distance scaled. g fades the weight to zero over the last half texel before rf.
            // Inside, weight rises towards the rim: with rf = 4 it is 4 where d is 0 and 14.5
            // where d is 3.5.
            const float d = float(1.1 * p), g = 2.0f * (rf - d);
            kernel[size_t(i) * k + j] = g < 0.0f ? 0.0f : g > 1.0f ? rf + 3.0f * d : (rf + 3.0f * d) * g;
            sum += kernel[size_t(i) * k + j];
        }
    std::vector<uint8_t> out(in.size(), 0);
    // With a zero radius every tap falls outside the aperture. Returning the cleared image here
    // avoids dividing by a zero sum.
    if (sum == 0.0f)
        return out;
    for (float& weight : kernel)
        weight *= 1.0f / sum;
    std::vector<float> acc(w + k), v(w);
    for (int y = 0; y < h; y++)
        for (int c = 0; c < 4; c++) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            for (int i = 0; i < k; i++) {
                // Rows beyond the picture are skipped without rescaling the remaining weights, so
                // colour and alpha both fall off near the borders.
                const int sy = y + i - r - 2;
                if (sy < 0 || sy >= h)
                    continue;
                // Colour is boosted and squared before blurring; alpha is blurred as plain
                // coverage.
                expand_channel_row(v.data(), &in[size_t(sy) * w * 4 + c], 4, w, c <= 2, c <= 2);
                for (int x = 0; x < w; x++)
                    for (int j = 0; j < k; j++)
                        acc[x + j] += v[x] * kernel[size_t(i) * k + j];
            }
            // Dropping the r + 2 columns of padding lines the result up with the source. Across,
            // tap j reads column x + r + 2 - j, whereas down, tap i reads row y + i - r - 2, so
            // the kernel is mirrored in one direction only.
            for (int x = 0; x < w; x++)
                out[(size_t(y) * w + x) * 4 + c] = to_byte(acc[x + r + 2], c <= 2);
        }
    return out;
}

TEST(MipmapKernel, IsTheNormalisedWindowedSinc) {
    // Half of the 16 taps; the other half mirrors them exactly. These eight add up to 0.5, so the
    // whole kernel sums to 1 and flat areas keep their brightness.
    const float expected[8] = {-0.000391f, 0.000587f,  0.012856f, 0.00405f,
                               -0.052123f, -0.041123f, 0.163413f, 0.412731f};
    const float* kernel = mipmap_kernel();
    float sum = 0.0f;
    for (int i = 0; i < 8; i++) {
        EXPECT_NEAR(kernel[i], expected[i], 5e-7f) << i;
        EXPECT_EQ(kernel[15 - i], kernel[i]) << i;
    }
    for (int i = 0; i < 16; i++)
        sum += kernel[i];
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
}

TEST(ExpandChannelRow, ScalesBoostsAndSquares) {
    // The 99s are filler between samples two bytes apart; they would show up in the results if the
    // stride were ignored.
    const uint8_t bytes[8] = {0, 99, 255, 99, 230, 99, 128, 99};
    float plain[4], squared[4], boosted[4];
    expand_channel_row(plain, bytes, 2, 4, false, false);
    expand_channel_row(squared, bytes, 2, 4, true, false);
    expand_channel_row(boosted, bytes, 2, 4, true, true);
    const float v255 = 255.0f * 0.00392156862745098f, v230 = 230.0f * 0.00392156862745098f;
    EXPECT_EQ(plain[0], 0.0f);
    EXPECT_FLOAT_EQ(plain[1], 1.0f);
    EXPECT_FLOAT_EQ(squared[2], v230 * v230);
    // The boost comes before the squaring and applies above 0.85. Byte 255 becomes 1 + 0.15 * 0.15
    // * 20 = 1.45, then about 2.10, so boosted values may exceed 1.
    const float lifted = v255 + (v255 - 0.85f) * (v255 - 0.85f) * 20.0f;
    EXPECT_FLOAT_EQ(boosted[1], lifted * lifted);
    EXPECT_FLOAT_EQ(boosted[3], squared[3]);   // 128 is below the boost threshold
}

TEST_F(ProceduralTextures, MipmapChainsHalveDownToOneTexel) {
    const struct {
        int w, h;
        std::vector<std::pair<int, int>> levels;
    } cases[] = {
        {256, 1, {{256, 1}, {128, 1}, {64, 1}, {32, 1}, {16, 1}, {8, 1}, {4, 1}, {2, 1}, {1, 1}}},
        {4, 4, {{4, 4}, {2, 2}, {1, 1}}},
        {1, 8, {{1, 8}, {1, 4}, {1, 2}, {1, 1}}},
    };
    for (const auto& c : cases) {
        const uint32_t name = new_texture();
        std::vector<uint8_t> pixels = noisy_rgba(c.w, c.h, 7);
        upload_mipmaps_gamma(c.w, c.h, pixels.data());
        // Runs one level past the end of the list, where GL reports a size of 0 x 0 for a level
        // that was never defined.
        for (size_t level = 0; level <= c.levels.size(); level++) {
            int w = 0, h = 0;
            read_texture_level(name, int(level), &w, &h);
            const auto expected = level < c.levels.size() ? c.levels[level] : std::pair<int, int>(0, 0);
            EXPECT_EQ(std::make_pair(w, h), expected) << c.w << " x " << c.h << " level " << level;
        }
    }
}

TEST_F(ProceduralTextures, MipmapLevelsMatchTheScatteredFilter) {
    for (auto [w, h] : {std::pair(32, 16), std::pair(8, 64), std::pair(1, 4)}) {
        std::vector<uint8_t> pixels = noisy_rgba(w, h, 11);
        // Computed before the upload, which overwrites the pixels it is given.
        const auto expected = reference_mipmaps(w, h, pixels);
        const uint32_t name = new_texture();
        // A zero-byte request probes the top of the arena. Getting the same address afterwards
        // shows that the upload gave back its temporary memory.
        void* top = tempmalloc(0);
        upload_mipmaps_gamma(w, h, pixels.data());
        EXPECT_EQ(tempmalloc(0), top);
        for (size_t level = 0; level < expected.size(); level++)
            EXPECT_EQ(read_texture_level(name, int(level) + 1), expected[level]) << w << " x " << h << " " << level;
        // The upload reduces the picture inside the caller's buffer, so its first texel ends up as
        // the 1 x 1 level.
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), expected.back());
    }
}

TEST_F(ProceduralTextures, UniformGreyKeepsItsValueAwayFromTheBorders) {
    const uint32_t name = new_texture();
    std::vector<uint8_t> pixels(128 * 64 * 4);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = i % 4 == 3 ? 200 : 128;
    upload_mipmaps_gamma(128, 64, pixels.data());
    for (int level = 1; level <= 2; level++) {
        int w = 0, h = 0;
        const std::vector<uint8_t> texels = read_texture_level(name, level, &w, &h);
        // Taps beyond the border count as black, so a margin is left out. At level 1 (64 x 32),
        // output row m draws on source rows 2 * m - 7 to 2 * m + 8; rows 8 to 23 therefore need
        // only 9 to 54 of the 64.
        for (int y = 8; y < h - 8; y++)
            for (int x = 8; x < w - 8; x++) {
                const uint8_t* texel = &texels[(size_t(y) * w + x) * 4];
                ASSERT_EQ(texel[0], 128) << level << " " << x << " " << y;
                ASSERT_EQ(texel[1], 128);
                ASSERT_EQ(texel[2], 128);
                ASSERT_EQ(texel[3], 200);
            }
    }
}

TEST_F(ProceduralTextures, SolidTextures) {
    texture_record* white = make_solid_texture(1, 1, 255, 255, 255, 255, 1.0f, 1.0f, 1.0f, TEX_NO_MIPMAP);
    EXPECT_EQ(white->flags, uint32_t(TEX_NO_MIPMAP));
    EXPECT_EQ(read_texture_level(white->gl_name, 0), std::vector<uint8_t>(4, 255));
    // Starts at -1 so that the 0 must have come from GL, which has no level 1 for this texture.
    int w = -1;
    read_texture_level(white->gl_name, 1, &w);
    EXPECT_EQ(w, 0);

    texture_record* clear = make_solid_texture(128, 128, 0, 0, 0, 0, 1.0f, 0.5f, 2.0f, TEX_CLAMP);
    EXPECT_EQ(clear->flags, 0u);
    EXPECT_EQ(clear->width, 128);
    EXPECT_EQ(clear->scale_t, 0.5f);
    EXPECT_EQ(clear->scale_r, 2.0f);
    // Level 7 of a 128-texel side is 128 >> 7 = 1 texel, the end of the chain.
    EXPECT_EQ(read_texture_level(clear->gl_name, 7), std::vector<uint8_t>(4, 0));
}

TEST_F(ProceduralTextures, NoiseTakesTwoDrawsPerTexel) {
    random_state = 12345;
    uint32_t expected_state = random_state;
    // Two draws for each of 256 x 256 texels make 131072 steps. The final state exposes any extra
    // or missing draw, even though only 16 texels are compared below.
    for (int i = 0; i < 131072; i++)
        expected_state = expected_state * 69069u + 1u;
    texture_record* noise = make_noise_texture(256, 256, TEX_NO_MIPMAP);
    EXPECT_EQ(random_state, expected_state);
    EXPECT_EQ(noise->scale_s, 1.0f);
    const std::vector<uint8_t> texels = read_texture_level(noise->gl_name, 0);
    // Rewinds the generator to replay the sequence. The order matters: grey is drawn first, then
    // alpha, texel by texel.
    random_state = 12345;
    for (int i = 0; i < 16; i++) {
        const int grey = random_int15() & 0xFF;
        EXPECT_EQ(texels[4 * i], grey);
        EXPECT_EQ(texels[4 * i + 1], grey);
        EXPECT_EQ(texels[4 * i + 2], grey);
        EXPECT_EQ(texels[4 * i + 3], int(random_unit() * 255.0f));
    }
}

TEST(BokehBlur, MatchesTheScatteredFilter) {
    std::vector<uint8_t> in = noisy_rgba(40, 24, 3);
    // 37 leaves a remainder of 1 when divided by 4, so successive hits move through red, green,
    // blue and alpha.
    for (size_t i = 0; i < in.size(); i += 37)
        in[i] = 255;   // bright texels take the highlight boost
    // Radii of 2, 4 and 12 texels; the last needs a 28-row kernel, taller than the picture.
    for (float f : {0.05f, 0.1f, 0.3f}) {
        std::vector<uint8_t> out(in.size());
        bokeh_blur(in.data(), out.data(), f, 40, 24);
        EXPECT_EQ(out, reference_bokeh(in, f, 40, 24)) << f;
    }
}

TEST(BokehBlur, ZeroRadiusGivesAnEmptyImage) {
    const std::vector<uint8_t> in = noisy_rgba(16, 16, 5);
    // Filled with 77 so that output left untouched would fail the comparison.
    std::vector<uint8_t> out(in.size(), 77);
    bokeh_blur(in.data(), out.data(), 0.0f, 16, 16);
    EXPECT_EQ(out, std::vector<uint8_t>(in.size(), 0));
}

TEST_F(ProceduralTextures, BlurAtlasWithoutBlurHoldsOnlyTheSharpLevel) {
    const std::string path = write_jpeg("sprite.jpg", 16, 8, 3, gradient_rgb(16, 8));
    int w = 0, h = 0;
    // JPEG is lossy, so the atlas is compared with the decoded file and not with the gradient that
    // was written.
    uint8_t* decoded = load_jpeg(path.c_str(), &w, &h);
    texture_record* atlas = make_blur_atlas(path.c_str(), path.c_str(), 0.0f, 0x22);
    EXPECT_EQ(atlas->width, 32);
    EXPECT_EQ(atlas->height, 16);
    EXPECT_EQ(atlas->scale_s, 0.5f);
    EXPECT_EQ(atlas->scale_r, 0.5f);
    EXPECT_EQ(atlas->flags, 0x20u);
    const std::vector<uint8_t> texels = read_texture_level(atlas->gl_name, 0);
    int wrong = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++) {
            const uint8_t* texel = &texels[(size_t(y) * 32 + x) * 4];
            if (x < 16 && y < 8) {
                const uint8_t* rgb = decoded + (y * 16 + x) * 3;
                // Alpha equals red because the same file is passed as colour and as alpha image.
                wrong += texel[0] != rgb[0] || texel[1] != rgb[1] || texel[2] != rgb[2] || texel[3] != rgb[0];
            } else {
                wrong += texel[0] || texel[1] || texel[2] || texel[3];
            }
        }
    EXPECT_EQ(wrong, 0);
    std::free(decoded);
}

TEST_F(ProceduralTextures, BlurAtlasPlacesShrinkingLevelsInTheirCells) {
    const std::string path = write_jpeg("white.jpg", 32, 32, 3, std::vector<uint8_t>(32 * 32 * 3, 255));
    texture_record* atlas = make_blur_atlas(path.c_str(), nullptr, 10.0f, TEX_NO_MIPMAP);
    const std::vector<uint8_t> texels = read_texture_level(atlas->gl_name, 0);
    // The picture is plain white, so coverage is read from alpha.
    auto alpha = [&](int x, int y) { return texels[(size_t(y) * 64 + x) * 4 + 3]; };
    // Cell corners in texels of the 64 x 64 atlas and the level's size there.
    const struct {
        // Three cells of 32 fill three quadrants of the atlas, three of 16 fill most of the
        // fourth, and four of 8 fill what is left.
        int x, y, size;
    } cells[] = {{0, 0, 32},   {32, 0, 32}, {0, 32, 32}, {32, 32, 16}, {48, 32, 16},
                 {32, 48, 16}, {48, 48, 8}, {56, 48, 8}, {48, 56, 8},  {56, 56, 8}};
    for (const auto& cell : cells) {
        const int middle = cell.size / 2;
        EXPECT_GT(alpha(cell.x + middle, cell.y + middle), 0) << cell.x << " " << cell.y;
    }
    EXPECT_EQ(alpha(0, 0), 255);
    EXPECT_LT(alpha(32, 0), 255);   // a blurred level loses coverage at its borders
}

static void set_screen(int width, int height, float letterbox) {
    screen_width = width;
    screen_height = height;
    letterbox_scale = letterbox;
    // Comes last because the copy size is derived from the globals set above.
    update_copy_size();
}

TEST_F(ProceduralTextures, RenderTargetsCoverTheLetterboxedPicture) {
    set_screen(1024, 768, 0.75f);
    texture_record* target = make_render_target();
    EXPECT_EQ(target->width, 1024);
    EXPECT_EQ(target->height, 1024);
    EXPECT_EQ(target->scale_s, 1.0f);
    // The letterboxed picture is 768 * 0.75 = 576 rows high, which pads to 1024, and 576 / 1024 is
    // 0.5625.
    EXPECT_EQ(target->scale_t, 0.5625f);
    EXPECT_EQ(target->scale_r, 1.0f);
    EXPECT_EQ(target->flags, uint32_t(TEX_NO_MIPMAP | TEX_CLAMP));

    render_target_chain* chain = make_render_target_chain();
    // Nine levels run from 1024 down to 1024 >> 8 = 4. The scale factors stay the same because
    // picture and texture halve together.
    ASSERT_EQ(chain->count, 9);
    for (int i = 0; i < chain->count; i++) {
        const texture_record& level = chain->levels[i];
        EXPECT_EQ(level.width, 1024 >> i);
        EXPECT_EQ(level.height, 1024 >> i);
        EXPECT_EQ(level.scale_s, 1.0f);
        EXPECT_EQ(level.scale_t, 0.5625f);
        EXPECT_EQ(level.flags, uint32_t(TEX_NO_MIPMAP));
        int w = 0;
        read_texture_level(level.gl_name, 0, &w);
        EXPECT_EQ(w, 1024 >> i);
    }
    set_screen(640, 480, 1.0f);
}

TEST_F(ProceduralTextures, CopyFormatFollowsTheFrameBufferBits) {
    const struct {
        GLenum storage;
        // Only a colour buffer with alpha bits gives GL_RGBA8; 565 and 888 storage both give
        // GL_RGB8.
        GLint format;
    } cases[] = {{GL_RGB565, GL_RGB8}, {GL_RGBA8, GL_RGBA8}, {GL_RGB8, GL_RGB8}};
    for (const auto& c : cases) {
        GLuint framebuffer = 0, colour = 0;
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, c.storage, 16, 16);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        // The format is queried from the bound framebuffer, so an incomplete one would make the
        // checks below meaningless.
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        EXPECT_EQ(copy_texture_format(), c.format) << std::hex << c.storage;
        set_screen(64, 32, 1.0f);
        texture_record* target = make_render_target();
        glBindTexture(GL_TEXTURE_2D, target->gl_name);
        GLint internal = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        EXPECT_EQ(internal, c.format);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
    }
    set_screen(640, 480, 1.0f);
}

TEST_F(ProceduralTextures, EveryCreatorButTheChainIsOneLoadingStep) {
    const std::string path = write_jpeg("step.jpg", 8, 8, 3, gradient_rgb(8, 8));
    set_screen(64, 32, 1.0f);
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas must not capture anything; the fixture's path
        // comes in as the argument.
        void (*create)(const char* path);
        int steps;
    } cases[] = {
        {"solid", [](const char*) { make_solid_texture(2, 2, 1, 2, 3, 4, 1.0f, 1.0f, 1.0f, 0); }, 1},
        {"noise", [](const char*) { make_noise_texture(4, 4, 0); }, 1},
        {"blur atlas", [](const char* p) { make_blur_atlas(p, nullptr, 1.0f, 0); }, 1},
        {"image", [](const char* p) { load_texture(p, p, 1.0f, 1.0f, 1.0f, 0); }, 1},
        {"atlas", [](const char* p) { load_particle_atlas(p, nullptr, 2, 2, 0); }, 1},
        {"render target", [](const char*) { make_render_target(); }, 1},
        {"render target chain", [](const char*) { make_render_target_chain(); }, 0},
    };
    for (const auto& c : cases) {
        // The counter keeps growing across creators, so only the difference is compared.
        const int before = loading_bar_steps();
        c.create(path.c_str());
        EXPECT_EQ(loading_bar_steps() - before, c.steps) << c.name;
    }
    set_screen(640, 480, 1.0f);
}
