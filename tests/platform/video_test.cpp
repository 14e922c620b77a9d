// Video encoder: synthetic frames and a sine become a file that decodes to the same frames and the same length
// of sound in every container; bad requests fail before anything is written.
#include "core/errors.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "temp_dir.h"
#include "video_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Removed with everything in it when the test process ends.
static std::string scratch_path(const std::string& name) {
    // Being a local static, the directory is made on the first call and shared by the later ones,
    // so tests in this process must use different file names. The refusal test checks that its
    // paths do not exist, so no other test may create a file under those names.
    static const temp_dir dir("tesk_video_test");
    return dir.path + "/" + name;
}

// Interleaved stereo at sound_rate: a 440 Hz sine of amplitude 8000, the same in both channels.
// The vector holds two values per moment of sound, which is why callers pass pcm.size() / 2 as the
// length.
static std::vector<int16_t> sine_pcm(double seconds) {
    std::vector<int16_t> pcm(size_t(seconds * sound_rate) * 2);
    for (size_t i = 0; i < pcm.size() / 2; i++)
        pcm[2 * i] = pcm[2 * i + 1] = int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / sound_rate));
    return pcm;
}

// Bottom-up RGBA: the lower half (first rows in memory) blue, the upper half red, brightening with k.
static void fill_frame(std::vector<uint8_t>* rgba, int width, int height, int k) {
    // Row 0 is the bottom of the picture, so y >= height / 2 is its upper half. The lit channel is
    // 150 + k, which stays below 256 up to k = 105; the longest run here ends at k = 89, or 239.
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint8_t* p = &(*rgba)[(size_t(y) * width + x) * 4];
            const bool upper = y >= height / 2;
            p[0] = upper ? uint8_t(150 + k) : 0;
            p[1] = 0;
            p[2] = upper ? 0 : uint8_t(150 + k);
            p[3] = 255;
        }
    }
}

// One container and the codecs accepted in it. video_codecs is a space-separated list in which the
// probed name is searched for, while audio_codec must match exactly.
struct container_case {
    const char* name;
    const char* video_codecs;   // any of these is right
    const char* audio_codec;
};

// Test listings name the case by its file, not by the bytes of its pointers.
static void PrintTo(const container_case& c, std::ostream* out) { *out << c.name; }

// Each container_case in the instantiation below runs the test body once, with name as the output
// file.
class VideoContainers : public testing::TestWithParam<container_case> {};

// The 90 frames at 60 fps last 1.5 s while the track holds 4 s, so the sound has to be cut to the
// length of the pictures.
TEST_P(VideoContainers, FramesAndSoundDecodeWithTheSameLength) {
    const int width = 160, height = 120, fps = 60, frames = 90;
    const std::string path = scratch_path(GetParam().name);
    const std::vector<int16_t> pcm = sine_pcm(4.0);
    char error[256] = "";
    video_encoder* encoder = video_open(path.c_str(), width, height, fps, pcm.data(), int64_t(pcm.size() / 2),
                                        sound_rate / 2, error, sizeof error);
    // An assertion, not an expectation, because the calls below need an encoder; the text in error
    // says why it was refused.
    ASSERT_NE(encoder, nullptr) << error;
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (int k = 0; k < frames; k++) {
        // Each frame has its own brightness, so the decoded picture can be matched to the frame
        // that was pushed.
        fill_frame(&rgba, width, height, k);
        ASSERT_TRUE(video_push_frame(encoder, rgba.data()));
    }
    EXPECT_EQ(video_frames_pushed(encoder), frames);
    EXPECT_FALSE(fs::exists(path)) << "the final name appears only once the file is complete";
    ASSERT_TRUE(video_close(encoder, error, sizeof error)) << error;
    EXPECT_FALSE(fs::exists(path + ".part"));

    // Frame 45 is the one compared below; its lit channel was filled with 150 + 45 = 195.
    const video_probe probe = probe_video(path.c_str(), 45);
    ASSERT_TRUE(probe.opened);
    EXPECT_NE(std::string(GetParam().video_codecs).find(probe.video_codec), std::string::npos) << probe.video_codec;
    EXPECT_EQ(probe.audio_codec, GetParam().audio_codec);
    EXPECT_EQ(probe.width, width);
    EXPECT_EQ(probe.height, height);
    EXPECT_EQ(probe.video_frames, frames);
    EXPECT_NEAR(probe.fps, fps, 0.01);
    // 90 frames / 60 fps = 1.5 s. One frame of slack is allowed because compressed sound comes in
    // packets that need not end exactly with the last picture.
    EXPECT_NEAR(probe.audio_seconds, 1.5, 1.0 / fps);
    EXPECT_NEAR(probe.audio_start, probe.video_start, 1.0 / fps);
    EXPECT_EQ(probe.video_start, 0.0) << "a seek to a frame's time lands on that frame";
    EXPECT_EQ(probe.colour, "bt709 bt709 bt709 tv") << "converted as BT.709 limited range, so tagged";

    // Bottom-up rows arrive top-down: red on top, blue below.
    ASSERT_EQ(probe.rgb.size(), size_t(width) * height * 3);
    // Three bytes per pixel, 160 pixels per row. Rows 10 and 110 at column 80 lie far from the
    // colour edge at row 60, so blur from lossy coding there does not reach them.
    const uint8_t* top = &probe.rgb[(size_t(10) * width + 80) * 3];
    const uint8_t* bottom = &probe.rgb[(size_t(110) * width + 80) * 3];
    EXPECT_NEAR(top[0], 195, 12);
    EXPECT_LT(top[2], 30);
    EXPECT_NEAR(bottom[2], 195, 12);
    EXPECT_LT(bottom[0], 30);
}

// The top-level boxes of an MP4 file, in file order.
static std::vector<std::string> mp4_boxes(const std::string& path) {
    // Stays empty when the file cannot be opened, and the caller's searches for its boxes then
    // fail.
    std::vector<std::string> boxes;
    FILE* file = std::fopen(path.c_str(), "rb");
    unsigned char header[16];
    long at = 0;
    // A box starts with a four-byte big-endian size and a four-byte type. The walk ends when a
    // full header can no longer be read, which is the normal end of the file.
    while (file && std::fseek(file, at, SEEK_SET) == 0 && std::fread(header, 1, 8, file) == 8) {
        uint64_t size =
            (uint64_t(header[0]) << 24) | (uint64_t(header[1]) << 16) | (uint64_t(header[2]) << 8) | header[3];
        // A size of 1 means that the real size follows as 64 bits. This read continues right after
        // the first eight bytes and stores behind them, so the type in header[4] to header[7]
        // stays intact.
        if (size == 1 && std::fread(header + 8, 1, 8, file) == 8) {
            size = 0;
            for (int i = 8; i < 16; i++)
                size = (size << 8) | header[i];
        }
        // The type has no terminating zero, so its length of 4 is given explicitly.
        boxes.emplace_back(reinterpret_cast<char*>(header) + 4, 4);
        // A size of 0 marks a box that runs to the end of the file, and no box is smaller than its
        // own header. Going on with 0 would read the same header forever.
        if (size < 8)
            break;
        // The size includes the header: a 32-byte box at 0 puts the next one at 32.
        at += long(size);
    }
    if (file)
        std::fclose(file);
    return boxes;
}

// A player that streams the file reads the index before the first frame.
TEST(Video, Mp4HasItsIndexInFront) {
    const std::string path = scratch_path("front.mp4");
    const std::vector<int16_t> pcm = sine_pcm(1.0);
    char error[256] = "";
    video_encoder* encoder =
        video_open(path.c_str(), 64, 48, 30, pcm.data(), int64_t(pcm.size() / 2), 0, error, sizeof error);
    ASSERT_NE(encoder, nullptr) << error;
    std::vector<uint8_t> rgba(64 * 48 * 4, 90);
    for (int k = 0; k < 30; k++)
        ASSERT_TRUE(video_push_frame(encoder, rgba.data()));
    ASSERT_TRUE(video_close(encoder, error, sizeof error)) << error;
    const std::vector<std::string> boxes = mp4_boxes(path);
    // Both iterators come from the same vector, so their distances from begin() are positions in
    // the file.
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov"),
               mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin());
}

// The quality level reaches each codec: the same busy frames are larger at a lower level.
TEST(Video, LowerQualityLevelsMakeLargerFiles) {
    for (const char* extension : {".mp4", ".webm"}) {
        SCOPED_TRACE(extension);
        EXPECT_GT(video_default_crf((std::string("clip") + extension).c_str()), 0);
        uintmax_t sizes[2] = {};
        // Both levels lie inside the ranges named in the refusal test, 0 to 51 and 0 to 63. The
        // lower one comes first, so sizes[0] must be the larger.
        const int levels[2] = {10, 40};
        for (int i = 0; i < 2; i++) {
            const std::string path = scratch_path("level" + std::to_string(levels[i]) + extension);
            char error[256] = "";
            video_encoder* encoder =
                video_open(path.c_str(), 64, 48, 30, nullptr, 0, 0, error, sizeof error, levels[i]);
            ASSERT_NE(encoder, nullptr) << error;
            std::vector<uint8_t> rgba(64 * 48 * 4);
            for (int k = 0; k < 15; k++) {
                // Noise that compresses badly, so the level decides the size. The bytes depend
                // only on p and k, which gives both levels the same input; each new frame adds 316
                // or 317 before the cut to a byte, which is 60 or 61 modulo 256.
                for (size_t p = 0; p < rgba.size(); p++)
                    rgba[p] = uint8_t((p * 2654435761u + k * 40503u) >> 7);
                ASSERT_TRUE(video_push_frame(encoder, rgba.data()));
            }
            ASSERT_TRUE(video_close(encoder, error, sizeof error)) << error;
            // Measured after the close, since the final name does not exist earlier.
            sizes[i] = fs::file_size(path);
        }
        EXPECT_GT(sizes[0], sizes[1]);
    }
}

// The last argument names each case by its extension without the dot, such as mp4, because a test
// name may not contain a dot.
INSTANTIATE_TEST_SUITE_P(Video, VideoContainers,
                         testing::Values(container_case{"clip.mp4", "h264 mpeg4", "aac"},
                                         container_case{"clip.mkv", "h264 mpeg4", "opus"},
                                         container_case{"clip.webm", "vp9 libvpx-vp9", "opus"}),
                         [](const auto& info) { return std::string(fs::path(info.param.name).extension()).substr(1); });

// The track lasts 0.5 s and 60 frames at 30 fps last 2 s, so 1.5 s must be added to reach the
// expected length.
TEST(Video, SoundPastTheTrackIsSilenceOfTheFullLength) {
    const int width = 64, height = 48, fps = 30;
    const std::string path = scratch_path("short_track.mkv");
    const std::vector<int16_t> pcm = sine_pcm(0.5);
    char error[256] = "";
    video_encoder* encoder =
        video_open(path.c_str(), width, height, fps, pcm.data(), int64_t(pcm.size() / 2), 0, error, sizeof error);
    ASSERT_NE(encoder, nullptr) << error;
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 128);
    for (int k = 0; k < 60; k++)
        ASSERT_TRUE(video_push_frame(encoder, rgba.data()));
    ASSERT_TRUE(video_close(encoder, error, sizeof error)) << error;
    const video_probe probe = probe_video(path.c_str());
    EXPECT_EQ(probe.video_frames, 60);
    EXPECT_NEAR(probe.audio_seconds, 2.0, 1.0 / fps);
}

TEST(Video, AbortLeavesNoFile) {
    const std::string path = scratch_path("aborted.mp4");
    char error[256] = "";
    video_encoder* encoder = video_open(path.c_str(), 64, 48, 30, nullptr, 0, 0, error, sizeof error);
    ASSERT_NE(encoder, nullptr) << error;
    std::vector<uint8_t> rgba(64 * 48 * 4, 200);
    // One frame goes in first, so the abort meets an encoder that is already at work.
    ASSERT_TRUE(video_push_frame(encoder, rgba.data()));
    video_abort(encoder);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".part"));
}

// A fatal error in the middle of a capture (a GL error, a damaged file) ends the process; its temporary file goes
// with it.
TEST(Video, FatalErrorMidCaptureLeavesNoFile) {
    // Forked without a new start, so the child writes where the parent looks.
    GTEST_FLAG_SET(death_test_style, "fast");
    // A directory of its own, because the last check wants it empty and files of other tests would
    // spoil that.
    const temp_dir dir("tesk_video_fatal");
    const std::string path = dir.path + "/fatal.mkv";
    // Runs in the child process. If opening or pushing failed, the lambda would return and
    // EXPECT_EXIT would report that the child did not exit. Neither close nor abort is called, so
    // the clean-up must come from the fatal exit itself.
    auto fail_mid_capture = [&] {
        char error[256] = "";
        video_encoder* encoder = video_open(path.c_str(), 64, 48, 30, nullptr, 0, 0, error, sizeof error);
        std::vector<uint8_t> rgba(64 * 48 * 4, 200);
        if (encoder && video_push_frame(encoder, rgba.data()))
            fatal_error("stopped mid-capture");
    };
    EXPECT_EXIT(fail_mid_capture(), testing::ExitedWithCode(1), "stopped mid-capture");
    // The streamed text is evaluated only on failure, when the directory has at least one entry to
    // name.
    EXPECT_TRUE(fs::is_empty(dir.path)) << fs::directory_iterator(dir.path)->path();
}

TEST(Video, BadRequestsAreRefusedBeforeWriting) {
    // One bad request and a piece of the error text it must produce. Rows that do not test the
    // level leave crf at -1.
    struct refusal {
        std::string path;
        int width, height;
        const char* says;
        int crf = -1;
    };
    // The rows cover an unknown or absent extension, an odd width or height, a place that cannot
    // be written, and a level one past the top of each range.
    const refusal cases[] = {
        {scratch_path("clip.avi"), 160, 120, ".mp4, .mkv or .webm"},
        {scratch_path("clip"), 160, 120, ".mp4, .mkv or .webm"},
        {scratch_path("odd.mp4"), 161, 120, "even"},
        {scratch_path("odd.webm"), 160, 119, "even"},
        {"/nonexistent_dir/clip.mp4", 160, 120, "/nonexistent_dir/clip.mp4"},
        {"/proc/clip.mkv", 160, 120, "cannot write"},
        {scratch_path("level.mp4"), 160, 120, "--crf for .mp4 goes from 0 to 51, not 52", 52},
        {scratch_path("level.webm"), 160, 120, "--crf for .webm goes from 0 to 63, not 64", 64},
    };
    for (const refusal& c : cases) {
        char error[256] = "";
        video_encoder* encoder =
            video_open(c.path.c_str(), c.width, c.height, 60, nullptr, 0, 0, error, sizeof error, c.crf);
        EXPECT_EQ(encoder, nullptr) << c.path;
        EXPECT_NE(std::string(error).find(c.says), std::string::npos) << c.path << ": " << error;
        // Neither the final name nor the temporary one may appear, so a refusal leaves nothing to
        // clean up.
        EXPECT_FALSE(fs::exists(c.path));
        EXPECT_FALSE(fs::exists(c.path + ".part"));
    }
}
