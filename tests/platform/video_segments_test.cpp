// Segments and their join: video-only files with their tags, read back and checked, then joined into one file whose
// frames follow on and whose sound is encoded once; damaged, foreign and mismatched segments are refused.
#include "platform/sound.h"
#include "platform/video.h"
#include "platform/video_segments.h"
#include "temp_dir.h"
#include "video_probe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Writes short video segments, reads them back with their tags and joins them, then checks that
// unsuitable files are refused with a message. write_segment() encodes numbered grey frames
// through the platform encoder, so a joined file can be checked by the brightness of a single
// frame. The files lie in one temporary directory, created at the first call of scratch_path() and
// shared by the tests of the process, so their names must not collide.
static std::string scratch_path(const std::string& name) {
    static const temp_dir dir("tesk_segments_test");
    return dir.path + "/" + name;
}

// Frame k of the whole: a grey level that rises with k, so a frame out of place shows in the joined file.
static void fill_grey(std::vector<uint8_t>* rgba, int k) {
    // Every fourth byte is alpha and stays opaque. The grey fits a byte up to k = 35, which gives
    // 250; from k = 36 it would wrap round.
    for (size_t p = 0; p < rgba->size(); p++)
        (*rgba)[p] = p % 4 == 3 ? 255 : uint8_t(40 + 6 * k);
}

// Frames [first, end) of the whole as a segment file, tagged as the capture would tag it.
static void write_segment(const std::string& path, int first, int end, int width = 64, int height = 48,
                          const char* segment = "1/1") {
    // The end is exclusive: frames 10 to 19 are written as "10 20 30", with the frame rate last.
    const std::string frames = std::to_string(first) + " " + std::to_string(end) + " 30";
    const video_tag tags[3] = {{"tesk_segment", segment}, {"tesk_frames", frames.c_str()}, {"tesk_capture", "fps=30"}};
    char error[256] = "";
    video_encoder* encoder =
        video_open_segment(path.c_str(), width, height, 30, 0, tags, 3, end - first, error, sizeof error);
    // A failed ASSERT returns from this helper only; the calling test goes on and meets a missing
    // or incomplete file.
    ASSERT_NE(encoder, nullptr) << error;
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (int k = first; k < end; k++) {
        fill_grey(&rgba, k);
        ASSERT_TRUE(video_push_frame(encoder, rgba.data()));
    }
    ASSERT_TRUE(video_close(encoder, error, sizeof error)) << error;
}

class SegmentContainers : public testing::TestWithParam<const char*> {};

TEST_P(SegmentContainers, SegmentsReadBackAndJoinIntoOneFileWithItsSound) {
    const std::string extension = GetParam();
    // Neighbouring bounds form half-open ranges of 10, 10 and 11 frames, so the lengths differ and
    // no frame is counted twice.
    const int bounds[4] = {0, 10, 20, 31};
    std::vector<std::string> paths;
    for (int k = 0; k < 3; k++) {
        paths.push_back(scratch_path("part" + std::to_string(k) + extension));
        write_segment(paths.back(), bounds[k], bounds[k + 1]);
        video_segment_file file;
        char problem[512] = "";
        ASSERT_TRUE(video_read_segment(paths.back().c_str(), &file, problem, sizeof problem)) << problem;
        EXPECT_EQ(file.frames, bounds[k + 1] - bounds[k]);
        EXPECT_EQ(file.width, 64);
        EXPECT_STREQ(file.video_codec, video_codec_name(paths.back().c_str()));
        EXPECT_STREQ(file.segment, "1/1") << "tags survive the container";
        EXPECT_EQ(std::string(file.frame_range),
                  std::to_string(bounds[k]) + " " + std::to_string(bounds[k + 1]) + " 30");
        EXPECT_EQ(probe_video(paths.back().c_str()).audio_codec, "") << "a segment has no sound";
    }
    // This holds two seconds of interleaved stereo, more than the 31/30 seconds of picture, so the
    // join has to cut the sound to the length of the video.
    std::vector<int16_t> pcm(size_t(sound_rate) * 4);
    for (size_t i = 0; i < pcm.size() / 2; i++)
        pcm[2 * i] = pcm[2 * i + 1] = int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / sound_rate));
    const char* segments[3] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};
    const std::string joined = scratch_path("joined" + extension);
    video_join_request request{joined.c_str(), segments, 3, 30, 0, pcm.data(), int64_t(pcm.size() / 2), 0};
    char error[512] = "";
    ASSERT_TRUE(video_join(request, error, sizeof error)) << error;

    const video_probe probe = probe_video(joined.c_str(), 25);
    EXPECT_EQ(probe.video_frames, 31);
    EXPECT_NEAR(probe.fps, 30.0, 0.01);
    EXPECT_NEAR(probe.audio_seconds, 31.0 / 30.0, 1.0 / 30.0);
    EXPECT_NEAR(probe.audio_start, probe.video_start, 1.0 / 30.0);
    ASSERT_FALSE(probe.rgb.empty());
    // Frame 25 has grey 40 + 150 = 190 and its neighbours 184 and 196, so a tolerance of 3 absorbs
    // coding loss yet catches a shift by one frame.
    EXPECT_NEAR(probe.rgb[0], 40 + 6 * 25, 3) << "frame 25 is the third segment's sixth";
}

// The generator drops the leading dot, because GoogleTest allows only letters, digits and
// underscores in such names.
INSTANTIATE_TEST_SUITE_P(Video, SegmentContainers, testing::Values(".mp4", ".mkv", ".webm"),
                         [](const auto& info) { return std::string(info.param).substr(1); });

TEST(VideoSegments, DamagedOrForeignFilesAreRefusedWithTheReason) {
    const std::string whole = scratch_path("whole.mp4");
    write_segment(whole, 0, 20);
    const std::string cut = scratch_path("cut.mp4");
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(whole) * 2 / 3);
    const std::string text = scratch_path("notes.mp4");
    std::FILE* file = std::fopen(text.c_str(), "w");
    std::fputs("not a video\n", file);
    std::fclose(file);
    const std::string fifo = scratch_path("fifo.mp4");
    // Opening a FIFO for reading normally blocks until a writer appears, so the file type has to
    // be checked first or this test would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The empty name yields the scratch directory itself, which exists but is no regular file.
    struct refusal {
        std::string path;
        const char* says;
    } cases[] = {
        {cut, "is damaged"},
        {text, "is damaged or no video"},
        {fifo, "is not a regular file"},
        {scratch_path("none.mp4"), "No such file"},
        {scratch_path(""), "is not a regular file"},
    };
    for (const refusal& c : cases) {
        video_segment_file segment;
        char problem[512] = "";
        EXPECT_FALSE(video_read_segment(c.path.c_str(), &segment, problem, sizeof problem)) << c.path;
        EXPECT_NE(std::string(problem).find(c.says), std::string::npos) << c.path << ": " << problem;
    }
}

TEST(VideoSegments, SegmentsEncodedDifferentlyAreNotJoined) {
    const std::string small = scratch_path("small.mkv"), large = scratch_path("large.mkv");
    write_segment(small, 0, 5);
    // The frame ranges follow on correctly, 0 to 5 and 5 to 10, so only the picture size can cause
    // the refusal.
    write_segment(large, 5, 10, 96, 64);
    const char* segments[2] = {small.c_str(), large.c_str()};
    const std::string joined = scratch_path("mismatch.mkv");
    video_join_request request{joined.c_str(), segments, 2, 30, 0, nullptr, 0, 0};
    char error[512] = "";
    EXPECT_FALSE(video_join(request, error, sizeof error));
    EXPECT_NE(std::string(error).find("large.mkv was encoded differently from"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(joined));
    // A refused join must leave neither the target nor a partial file. The search includes the
    // dot, so part0.mkv from the join test in the same directory does not match.
    for (const auto& entry : fs::directory_iterator(fs::path(joined).parent_path()))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
}
