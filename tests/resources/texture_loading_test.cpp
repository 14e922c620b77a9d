// JPEG decoding, image textures padded to powers of two, their scale factors, flags and failure paths.
#include "core/screen.h"
#include "gl_context.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/texture.h"
#include "screen_globals.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

// Writes small JPEG files, loads them as textures and compares the GL texels with what load_jpeg
// returns for the same file, which takes JPEG's own losses out of the comparison. Size padding,
// scale factors, flags and the alpha source are checked this way. Failures end the program, so
// those tests run the call in a child process and match its exit code and message. Damaged inputs
// are made by copying a good file and changing, cutting or inserting bytes. The tests share one GL
// context, and a pending GL error fails the test in TearDown.
class TextureLoading : public testing::Test {
protected:
    saved_screen_globals saved_screen;
    void SetUp() override {
        // This style starts the test program afresh for each death test instead of only forking,
        // which matters once a GL driver may have started threads. The child runs the test body
        // again up to the checked statement, so the files written earlier in the body are written
        // again there.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        open_test_gl_context();
    }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
};

TEST_F(TextureLoading, PadsToPowersOfTwoWithWhiteAndScalesTheFactors) {
    const std::string path = write_jpeg("wide.jpg", 100, 50, 3, gradient_rgb(100, 50));
    int width = 0, height = 0;
    uint8_t* decoded = load_jpeg(path.c_str(), &width, &height);
    ASSERT_EQ(width, 100);
    ASSERT_EQ(height, 50);

    // Both sides are padded by the same ratio, 100 / 128 = 50 / 64 = 0.78125, and that ratio
    // multiplies the s and t factors. The sign of the t factor survives, and the r factor is
    // passed through unscaled.
    texture_record* texture = load_texture(path.c_str(), nullptr, 2.0f, -1.0f, 0.5f, TEX_NO_MIPMAP);
    EXPECT_EQ(texture->width, 128);
    EXPECT_EQ(texture->height, 64);
    EXPECT_FLOAT_EQ(texture->scale_s, 0.78125f * 2.0f);
    EXPECT_FLOAT_EQ(texture->scale_t, 0.78125f * -1.0f);
    EXPECT_EQ(texture->scale_r, 0.5f);

    const std::vector<uint8_t> texels = read_texture_level(texture->gl_name, 0);
    int wrong_image = 0, wrong_padding = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++) {
            const uint8_t* texel = &texels[(size_t(y) * 128 + x) * 4];
            // The picture keeps its row order and sits at the texture's origin, so texel (x, y)
            // matches decoded pixel (x, y). With no alpha image it is opaque.
            if (x < 100 && y < 50) {
                const uint8_t* rgb = decoded + (size_t(y) * 100 + x) * 3;
                wrong_image += texel[0] != rgb[0] || texel[1] != rgb[1] || texel[2] != rgb[2] || texel[3] != 255;
            } else {
                // The padding is opaque white, alpha included.
                wrong_padding += texel[0] != 255 || texel[1] != 255 || texel[2] != 255 || texel[3] != 255;
            }
        }
    EXPECT_EQ(wrong_image, 0);
    EXPECT_EQ(wrong_padding, 0);
    std::free(decoded);
}

TEST_F(TextureLoading, PowerOfTwoImagesKeepTheFactorsExactly) {
    const std::string path = write_jpeg("square.jpg", 64, 32, 3, gradient_rgb(64, 32));
    // Compared with exact equality: no padding means a ratio of exactly 1, so even values such as
    // 0.3 that a float can't hold exactly must come back bit for bit.
    const struct { float s, t; } cases[] = {{1.0f, 1.0f}, {0.3f, -1.7f}, {-2.5f, 0.01f}};
    for (const auto& c : cases) {
        texture_record* texture = load_texture(path.c_str(), nullptr, c.s, c.t, 1.0f, 0);
        EXPECT_EQ(texture->scale_s, c.s);
        EXPECT_EQ(texture->scale_t, c.t);
        EXPECT_EQ(texture->width, 64);
        EXPECT_EQ(texture->height, 32);
    }
}

TEST_F(TextureLoading, AlphaIsTheRedChannelOfTheAlphaImage) {
    const std::string path = write_jpeg("alpha.jpg", 16, 8, 3, gradient_rgb(16, 8));
    int width = 0, height = 0;
    uint8_t* decoded = load_jpeg(path.c_str(), &width, &height);

    // Without a colour image the texture is white and only its alpha varies.
    texture_record* alpha_only = load_texture(nullptr, path.c_str(), 1.0f, 1.0f, 1.0f, 0);
    texture_record* same_file = load_texture(path.c_str(), path.c_str(), 1.0f, 1.0f, 1.0f, 0);
    const std::vector<uint8_t> white = read_texture_level(alpha_only->gl_name, 0);
    const std::vector<uint8_t> both = read_texture_level(same_file->gl_name, 0);
    for (int i = 0; i < 16 * 8; i++) {
        const uint8_t* rgb = decoded + i * 3;
        EXPECT_EQ(white[i * 4 + 0], 255);
        EXPECT_EQ(white[i * 4 + 1], 255);
        EXPECT_EQ(white[i * 4 + 2], 255);
        // Red changes along x, green along y, and blue is constant, so taking alpha from the wrong
        // channel would show.
        EXPECT_EQ(white[i * 4 + 3], rgb[0]);
        EXPECT_EQ(both[i * 4 + 0], rgb[0]);
        EXPECT_EQ(both[i * 4 + 3], rgb[0]);
    }
    std::free(decoded);
}

TEST_F(TextureLoading, KeepsOnlyTheMipmapAndCubeBitsAndBuildsMipmapsWithoutNoMipmap) {
    const std::string path = write_jpeg("flags.jpg", 8, 8, 3, gradient_rgb(8, 8));
    const struct {
        uint32_t flags, stored;
        bool mipmaps;
    } cases[] = {
        {0x22, 0x20, false},
        {0x0C00003F, 0x08000020, false},
        {0x08000000, 0x08000000, true},
        {0xF3FFFFDF, 0, true},
    };
    for (const auto& c : cases) {
        texture_record* texture = load_texture(path.c_str(), nullptr, 1.0f, 1.0f, 1.0f, c.flags);
        EXPECT_EQ(texture->flags, c.stored) << std::hex << c.flags;
        int level_1_width = 0, last_width = 0;
        read_texture_level(texture->gl_name, 1, &level_1_width);
        // An 8 x 8 picture has levels of 8, 4, 2 and 1 texels, so level 3 is the last. A level
        // that does not exist reads as width 0.
        read_texture_level(texture->gl_name, 3, &last_width);
        EXPECT_EQ(level_1_width, c.mipmaps ? 4 : 0) << std::hex << c.flags;
        EXPECT_EQ(last_width, c.mipmaps ? 1 : 0) << std::hex << c.flags;
    }
}

TEST_F(TextureLoading, NegativeTFactorShowsThePictureUpright) {
    // Top half of the picture red, bottom half blue; a full-screen quad's t runs upwards.
    std::vector<uint8_t> rgb(32 * 32 * 3);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            uint8_t* texel = &rgb[(y * 32 + x) * 3];
            texel[0] = y < 16 ? 255 : 0;
            texel[1] = 0;
            texel[2] = y < 16 ? 0 : 255;
        }
    const std::string path = write_jpeg("halves.jpg", 32, 32, 3, rgb);
    const struct {
        float t_factor;
        // The first row of the file lies at t = 0, the bottom of the quad, so a factor of 1 shows
        // the picture upside down. A factor of -1 runs t from 0 down to -1, and wrapping then puts
        // the first row at the top.
        bool red_on_top;
    } cases[] = {{-1.0f, true}, {1.0f, false}};
    screen_width = 640;
    screen_height = 480;
    letterbox_scale = 1.0f;
    for (const auto& c : cases) {
        texture_record* texture = load_texture(path.c_str(), nullptr, 1.0f, c.t_factor, 1.0f, TEX_NO_MIPMAP);
        reset_frame_state(nullptr);
        set_overlay_state(0);
        bind_texture(texture, TEX_NEAREST);
        // Keeps a colour left over from earlier drawing from tinting the texture.
        glColor4f(1, 1, 1, 1);
        draw_fullscreen_quad();
        unsigned char top[4], bottom[4];
        // Window rows count from the bottom, so 400 of 480 lies in the upper half and 80 in the
        // lower.
        read_pixel(320, 400, top);
        read_pixel(320, 80, bottom);
        // When the picture is upside down, the top is blue and the bottom red, so both comparisons
        // turn false together. The threshold of 200 leaves room for JPEG losses.
        EXPECT_EQ(top[0] > 200, c.red_on_top) << c.t_factor;
        EXPECT_EQ(bottom[2] > 200, c.red_on_top) << c.t_factor;
    }
}

TEST_F(TextureLoading, GreyscaleFilesDecodeAsRgb) {
    std::vector<uint8_t> grey(12 * 10);
    for (size_t i = 0; i < grey.size(); i++)
        grey[i] = uint8_t(i % 12 < 6 ? 40 : 220);
    const std::string path = write_jpeg("grey.jpg", 12, 10, 1, grey);
    int width = 0, height = 0;
    uint8_t* decoded = load_jpeg(path.c_str(), &width, &height);
    ASSERT_EQ(width, 12);
    ASSERT_EQ(height, 10);
    for (int i = 0; i < 12 * 10; i++) {
        // The three channels must be identical, while the grey level itself may be off by a few
        // steps because compression rounds.
        EXPECT_EQ(decoded[3 * i + 1], decoded[3 * i]);
        EXPECT_EQ(decoded[3 * i + 2], decoded[3 * i]);
        EXPECT_NEAR(decoded[3 * i], grey[i], 3);
    }
    std::free(decoded);
    texture_record* texture = load_texture(path.c_str(), path.c_str(), 1.0f, 1.0f, 1.0f, 0);
    // 12 columns pad to 16.
    EXPECT_EQ(texture->width, 16);
}

TEST_F(TextureLoading, PowerOfTwoRule) {
    const struct {
        int n, expected;
    } cases[] = {{1, 1}, {2, 2}, {3, 4}, {100, 128}, {576, 1024}, {1024, 1024}, {32769, 65536}, {65536, 65536}};
    for (const auto& c : cases)
        EXPECT_EQ(next_pow2(c.n), c.expected) << c.n;
}

TEST_F(TextureLoading, ParticleAtlasKeepsItsCellCounts) {
    const std::string path = write_jpeg("atlas.jpg", 32, 32, 3, gradient_rgb(32, 32));
    // Different column and row counts, so swapping the two would be noticed.
    particle_atlas* atlas = load_particle_atlas(path.c_str(), path.c_str(), 8, 4, 0x22);
    EXPECT_EQ(atlas->columns, 8);
    EXPECT_EQ(atlas->rows, 4);
    EXPECT_EQ(atlas->texture->scale_s, 1.0f);
    EXPECT_EQ(atlas->texture->scale_t, 1.0f);
    EXPECT_EQ(atlas->texture->flags, 0x20u);
}

using TextureLoadingDeath = TextureLoading;

TEST_F(TextureLoadingDeath, FailuresEndTheProgramNamingTheFile) {
    const std::string small = write_jpeg("small.jpg", 4, 4, 3, gradient_rgb(4, 4));
    const std::string large = write_jpeg("large.jpg", 8, 4, 3, gradient_rgb(8, 4));
    const std::string corrupt = fixture_path("corrupt.jpg");
    FILE* file = std::fopen(corrupt.c_str(), "wb");
    std::fputs("this is not a JPEG file at all", file);
    std::fclose(file);
    const std::string truncated = fixture_path("truncated.jpg");
    file = std::fopen(truncated.c_str(), "wb");
    // Just the start-of-image marker and the first byte of the next one: enough to pass as a JPEG,
    // after which the data runs out.
    std::fwrite("\xFF\xD8\xFF", 1, 3, file);
    std::fclose(file);
    // libjpeg has no conversion from CMYK to RGB, so this intact file is refused as well.
    const std::string cmyk = write_jpeg("cmyk.jpg", 4, 4, 4, std::vector<uint8_t>(4 * 4 * 4, 100));
    const std::string missing = fixture_path("missing.jpg");

    // The expected text is a regular expression searched for in the child's error output. It
    // leaves out the directory, which differs between runs.
    EXPECT_EXIT(load_texture(missing.c_str(), nullptr, 1, 1, 1, 0), testing::ExitedWithCode(1),
                "missing.jpg not found");
    EXPECT_EXIT(load_texture(nullptr, nullptr, 1, 1, 1, 0), testing::ExitedWithCode(1), "stoopid");
    EXPECT_EXIT(load_texture(corrupt.c_str(), nullptr, 1, 1, 1, 0), testing::ExitedWithCode(1),
                "corrupt.jpg: Not a JPEG file");
    EXPECT_EXIT(load_texture(truncated.c_str(), nullptr, 1, 1, 1, 0), testing::ExitedWithCode(1), "truncated.jpg: ");
    EXPECT_EXIT(load_texture(cmyk.c_str(), nullptr, 1, 1, 1, 0), testing::ExitedWithCode(1),
                "cmyk.jpg: Unsupported color conversion");
    // The mismatch is tried both ways round, with the larger picture as colour and then as alpha.
    // The `.*` skips the directory in front of the second name.
    EXPECT_EXIT(load_texture(large.c_str(), small.c_str(), 1, 1, 1, 0), testing::ExitedWithCode(1),
                "large.jpg is 8 x 4 but its alpha image .*small.jpg is 4 x 4");
    EXPECT_EXIT(load_texture(small.c_str(), large.c_str(), 1, 1, 1, 0), testing::ExitedWithCode(1),
                "small.jpg is 4 x 4 but its alpha image .*large.jpg is 8 x 4");
    // Zero, a negative number and the first value above the limit. 65536 itself is accepted in
    // PowerOfTwoRule.
    for (int n : {0, -3, 65537})
        EXPECT_EXIT(next_pow2(n), testing::ExitedWithCode(1), "outside 1..65536") << n;
}

// A copy of `source` whose frame header claims width x height pixels.
static std::string with_claimed_size(const std::string& source, const char* name, int width, int height) {
    FILE* file = std::fopen(source.c_str(), "rb");
    std::vector<unsigned char> bytes(size_t(1) << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    // Walks the header segments, starting after the two-byte start-of-image marker. A segment's
    // big-endian length counts itself but not its marker, hence the extra 2: length bytes 00 43
    // mean 67, a step of 69. The bound of 9 keeps the size fields read and written below inside
    // the file.
    for (size_t at = 2; at + 9 <= bytes.size(); at += 2 + size_t(bytes[at + 2] << 8 | bytes[at + 3])) {
        // 0xC0 marks a baseline frame header, the kind write_jpeg produces because it asks libjpeg
        // for baseline tables.
        if (bytes[at + 1] == 0xC0) {
            // Marker, length and precision take five bytes; height then comes before width, each
            // high byte first. A height of 8193 is stored as 0x20 0x01.
            bytes[at + 5] = uint8_t(height >> 8), bytes[at + 6] = uint8_t(height);
            bytes[at + 7] = uint8_t(width >> 8), bytes[at + 8] = uint8_t(width);
            break;
        }
    }
    const std::string path = fixture_path(name);
    file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

TEST_F(TextureLoadingDeath, DamagedOversizedAndMisplacedImagesAreRefused) {
    const std::string whole = write_jpeg("whole.jpg", 64, 64, 3, gradient_rgb(64, 64));
    FILE* file = std::fopen(whole.c_str(), "rb");
    std::vector<char> bytes(4096);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    // Cut inside the entropy-coded data: libjpeg only warns and fills the rest with grey.
    const std::string cut = fixture_path("cut.jpg");
    file = std::fopen(cut.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size() * 2 / 3, file);
    std::fclose(file);
    // On Linux fopen can open a directory for reading and only the read itself fails, so a
    // directory has to be recognised separately from a missing file.
    const std::string directory = fixture_path("folder.jpg");
    // mkdir fails if the name exists, which works here because a child process gets a fixture
    // directory of its own.
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    int width = 0, height = 0;

    EXPECT_EXIT(load_jpeg(cut.c_str(), &width, &height), testing::ExitedWithCode(1),
                "cut.jpg: Premature end of JPEG file");
    EXPECT_EXIT(load_jpeg(directory.c_str(), &width, &height), testing::ExitedWithCode(1),
                "folder.jpg is a directory, not a file");
    // Refused from the header alone: the process never asks for the 12.9 GB such a picture would take.
    const struct {
        // One side at a time goes a single pixel over 8192, so each limit is checked by itself and
        // not through the total size.
        int width, height;
        const char* message;
    } oversized[] = {
        {65500, 65500, "huge0.jpg is 65500 x 65500 pixels, larger than the largest image we take \\(8192 x 8192\\)"},
        {8193, 64, "huge1.jpg is 8193 x 64 pixels"},
        {64, 8193, "huge2.jpg is 64 x 8193 pixels"},
    };
    int index = 0;
    for (const auto& c : oversized) {
        // The number is part of the expected messages above, so the table's order and this counter
        // must stay in step.
        const std::string name = "huge" + std::to_string(index++) + ".jpg";
        const std::string path = with_claimed_size(whole, name.c_str(), c.width, c.height);
        EXPECT_EXIT(load_jpeg(path.c_str(), &width, &height), testing::ExitedWithCode(1), c.message);
    }
}

// A copy of `source` with `insert` placed at `at` bytes from its end.
static std::string with_bytes_inserted(const std::string& source, const char* name, long at_from_end,
                                       const std::string& insert) {
    FILE* file = std::fopen(source.c_str(), "rb");
    std::vector<char> bytes(size_t(1) << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    // Counts from the end because the file's length depends on the encoder. The file must be at
    // least at_from_end bytes long.
    bytes.insert(bytes.end() - at_from_end, insert.begin(), insert.end());
    const std::string path = fixture_path(name);
    file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

TEST_F(TextureLoadingDeath, OnlyWarningsThatKeepEveryPixelLetTheImageThrough) {
    const std::string whole = write_jpeg("whole.jpg", 64, 64, 3, gradient_rgb(64, 64));
    int width = 0, height = 0;
    uint8_t* clean = load_jpeg(whole.c_str(), &width, &height);
    // Copied into a vector so that the C buffer can be freed at once and the pixels compared
    // later.
    const std::vector<uint8_t> expected(clean, clean + 64 * 64 * 3);
    std::free(clean);

    // Stray bytes before the end-of-image marker: reported, and the picture is whole.
    // The entropy decoder reads a few bytes ahead, so a longer run makes sure some are left to count.
    const std::string stray = with_bytes_inserted(whole, "stray.jpg", 2, std::string(32, 'a'));
    // Capturing has to start before the load, since the warning goes to stderr while decoding.
    testing::internal::CaptureStderr();
    uint8_t* decoded = load_jpeg(stray.c_str(), &width, &height);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("warning: "), std::string::npos) << printed;
    EXPECT_NE(printed.find("stray.jpg: Corrupt JPEG data: "), std::string::npos) << printed;
    // The number of bytes in libjpeg's message is not checked, because it depends on how far the
    // decoder had read ahead.
    EXPECT_NE(printed.find("extraneous bytes before marker 0xd9"), std::string::npos) << printed;
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 64);
    // Letting the picture through is right only if no pixel changed, so the comparison is exact.
    EXPECT_EQ(std::vector<uint8_t>(decoded, decoded + 64 * 64 * 3), expected);
    std::free(decoded);

    // A marker in the middle of the entropy-coded data: the rest of the scan is made up, so it is fatal.
    const std::string broken = with_bytes_inserted(whole, "broken.jpg", 200, std::string("\xFF\xD3", 2));
    EXPECT_EXIT(load_jpeg(broken.c_str(), &width, &height), testing::ExitedWithCode(1),
                "broken.jpg: Corrupt JPEG data");
}
