// Capture loop: frame k is the picture at from + k / fps, every frame arrives once and upright, the sound matches.
#include "capture_pattern.h"
#include "gl_context.h"
#include "temp_dir.h"
#include "platform/sound.h"
#include "render/gl.h"
#include "shell/capture.h"
#include "video_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <filesystem>
#include <vector>

// Two tests check the frame and segment arithmetic on plain numbers, without a GL context. The
// third runs a whole capture: run_capture calls back once per frame, the callback logs its time
// and draws the pattern, and the written file is then probed. The log is file-level state, so it
// has to be cleared before a capture and read after it.
TEST(Capture, FrameCountCoversTheStretch) {
    // A part frame counts as a whole one: 0.01 s at 60 fps is 0.6 of a frame and gives 1. In
    // doubles 0.3 - 0.1 falls just under 0.2, yet the count must still be 12, not 11.
    struct {
        double from, to;
        int fps, frames;
    } cases[] = {
        {26.0, 28.0, 60, 120}, {0.0, 1.0, 30, 30}, {0.0, 0.01, 60, 1},
        {10.0, 10.5, 60, 30},  {5.0, 5.0, 60, 0},  {0.1, 0.3, 60, 12},
    };
    for (const auto& c : cases) {
        capture_request request{"x.mp4", 160, 120, c.fps, c.from, c.to, nullptr, 0};
        EXPECT_EQ(capture_frame_count(request), c.frames) << c.from << " to " << c.to;
    }
}

// Segment k's frames end where segment k + 1's begin; together they are the stretch, each within a frame of the
// others' length.
TEST(Capture, SegmentsCoverTheFramesOnceWithoutGaps) {
    const struct { int total, count; } cases[] = {{120, 4}, {5520, 23}, {7, 7}, {10, 3}, {1, 1}, {100000, 9999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " frames in " + std::to_string(c.count));
        EXPECT_EQ(segment_first_frame(1, c.count, c.total), 0);
        // One past the last segment is a valid argument and gives the total, so the loop can
        // measure the last segment like the others.
        EXPECT_EQ(segment_first_frame(c.count + 1, c.count, c.total), c.total);
        int shortest = c.total, longest = 0;
        for (int k = 1; k <= c.count; k++) {
            const int length = segment_first_frame(k + 1, c.count, c.total) - segment_first_frame(k, c.count, c.total);
            shortest = std::min(shortest, length);
            longest = std::max(longest, length);
        }
        // With 10 frames in 3 segments the lengths are 3, 3 and 4 in some order; an empty segment
        // fails.
        EXPECT_GE(shortest, 1);
        EXPECT_LE(longest - shortest, 1);
    }
}

static std::vector<double> rendered_times;

static void record_and_draw(double seconds) {
    rendered_times.push_back(seconds);
    draw_capture_test_pattern(seconds);
}

TEST(Capture, RendersEachMomentOnceAndWritesItUpright) {
    open_test_gl_context();
    glViewport(0, 0, 160, 120);
    const temp_dir scratch("tesk_capture_test");
    const std::string path = scratch.path + "/capture.mkv";
    // Stereo samples for three times the sound rate, more than the one-second stretch needs, so
    // the probed length shows that only the stretch was written.
    std::vector<int16_t> pcm(size_t(3 * sound_rate) * 2, 1000);
    capture_request request{path.c_str(), 160, 120, 60, 1.0, 2.0, pcm.data(), int64_t(pcm.size() / 2)};
    rendered_times.clear();
    ASSERT_EQ(run_capture(request, record_and_draw), 0);
    ASSERT_EQ(rendered_times.size(), 60u);
    for (size_t k = 0; k < rendered_times.size(); k++)
        EXPECT_DOUBLE_EQ(rendered_times[k], 1.0 + double(k) / 60.0);

    // At 1.5 s the white bar stands in the middle, full height.
    const video_probe probe = probe_video(path.c_str(), 30);
    EXPECT_EQ(probe.video_frames, 60);
    EXPECT_NEAR(probe.audio_seconds, 1.0, 1.0 / 60);
    ASSERT_EQ(probe.rgb.size(), size_t(160) * 120 * 3);
    for (int y : {5, 60, 115}) {
        const uint8_t* bar = &probe.rgb[(size_t(y) * 160 + 80) * 3];
        EXPECT_GT(bar[0] + bar[1] + bar[2], 3 * 220) << "row " << y;
    }
}
