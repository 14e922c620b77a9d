// music_clock_test.cpp -- demo time in patterns, seeking, the hold, and the end or loop of the track
#include "clock_wait.h"
#include "core/screen.h"
#include "music/music.h"
#include "music/music_fixture.h"
#include "platform/sound.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct MusicClock : testing::Test {
    void TearDown() override { reset_music(); }
};

// Plays a tone and stops the clock where the test puts it.
void play_paused(const std::string& path) {
    music_play(path.c_str(), 146.0f, 0);
    sound_set_paused(music_channel, true);
}

TEST_F(MusicClock, StreamPositionsConvertToPatternsAt146Bpm) {
    play_paused(make_tone_mp3("test_music_clock_8s.mp3", 8.0, 440.0, 0.5));
    EXPECT_EQ(music_bpm, 146.0f);
    struct {
        int ms;
        float low, high;
    } cases[] = {
        {6575, 0.9999f, std::nextafter(1.0f, 0.0f)},   // just below the first pattern's end
        {0, 0.0f, 0.0f},
        {3287, 0.4998f, 0.5f},
    };
    for (const auto& c : cases) {
        sound_stream_set_time(music_stream, c.ms);
        EXPECT_EQ(sound_stream_get_time(music_stream), c.ms);
        float t = get_demo_time();
        EXPECT_GE(t, c.low) << c.ms << " ms";
        EXPECT_LE(t, c.high) << c.ms << " ms";
    }
}

TEST_F(MusicClock, SeekingLandsOnPatternStartsAndBeforeTheTrackOnItsStart) {
    play_paused(make_tone_mp3("test_music_clock_8s.mp3", 8.0, 440.0, 0.5));
    seek_pattern(1.0f);
    EXPECT_EQ(sound_stream_get_time(music_stream), 6575);   // truncated from 6575.34
    seek_pattern(0.5f);
    EXPECT_EQ(sound_stream_get_time(music_stream), 3287);
    seek_pattern(-1.0f);
    EXPECT_EQ(sound_stream_get_time(music_stream), 0);
    EXPECT_EQ(get_demo_time(), 0.0f);
    // The key for the previous pattern from the first one.
    seek_pattern(std::floor(get_demo_time()) - 1.0f);
    EXPECT_EQ(get_demo_time(), 0.0f);
}

TEST_F(MusicClock, HeldClockReturnsTheHeldValueAndReleaseContinuesFromIt) {
    music_play(make_tone_mp3("test_music_clock_8s.mp3", 8.0, 440.0, 0.5).c_str(), 146.0f, 0);
    hold_position = 0.5f;
    for (int frame = 0; frame < 3; frame++)
        EXPECT_EQ(get_demo_time(), 0.5f);
    // A seek while held is undone by the next read.
    seek_pattern(0.9f);
    EXPECT_EQ(get_demo_time(), 0.5f);
    EXPECT_NEAR(sound_stream_get_time(music_stream), 3287, 1);
    // Stopped, the released clock reads where the hold left it, whatever the machine's load.
    sound_set_paused(music_channel, true);
    hold_position = 0.0f;
    float released = get_demo_time();
    EXPECT_NEAR(released, 0.5f, 0.0002f);
    sound_set_paused(music_channel, false);
    EXPECT_TRUE(wait_for_clock_past(released)) << "the released clock runs on";
}

TEST_F(MusicClock, HoldAtZeroLeavesTheClockRunning) {
    music_play(make_tone_mp3("test_music_clock_8s.mp3", 8.0, 440.0, 0.5).c_str(), 146.0f, 0);
    EXPECT_TRUE(wait_for_clock_past(get_demo_time()));
}

// Each track end is run on the audio device (SDL's dummy driver under ctest) and on the silent clock.
struct MusicEnd : testing::TestWithParam<bool> {
    void SetUp() override { music_silent = GetParam(); }
    void TearDown() override { reset_music(); }
};

TEST_P(MusicEnd, TrackWithoutLoopRaisesQuitOnceAndStopsTheClockAtItsEnd) {
    std::string path = make_tone_mp3("test_music_end_1s.mp3", 1.0, 440.0, 0.5);
    music_play(path.c_str(), 146.0f, 0);
    EXPECT_EQ(sound_stream_length(music_stream), 1000);
    float last = 0.0f;
    for (int wait = 0; wait < 500 && quit_requested == 0; wait++) {
        float t = get_demo_time();
        ASSERT_GE(t, last);
        last = t;
        platform_sleep_ms(10);
    }
    ASSERT_EQ(quit_requested, 1);
    // The end is raised as the last samples are handed to the device; the clock reaches it once they are heard.
    for (int wait = 0; wait < 500 && sound_stream_get_time(music_stream) < 1000; wait++)
        platform_sleep_ms(1);
    // The clock stays at the end, and the end raises no second quit, over a few device buffers.
    for (int read = 0; read < 20; read++) {
        EXPECT_EQ(sound_stream_get_time(music_stream), 1000);
        platform_sleep_ms(10);
    }
    EXPECT_EQ(quit_requested, 1);
}

// The stream's position at its next wrap to the start: the last read before it and the first after; after is -1
// when none came within a few seconds.
struct wrap {
    int before, after;
};
wrap next_wrap() {
    wrap seen{0, -1};
    for (int wait = 0; wait < 1000 && seen.after < 0; wait++) {
        const int ms = sound_stream_get_time(music_stream);
        if (ms < seen.before)
            seen.after = ms;
        else
            seen.before = ms;
        platform_sleep_ms(5);
    }
    return seen;
}

TEST_P(MusicEnd, LoopingTrackWrapsToZeroAndRaisesNothing) {
    std::string path = make_tone_mp3("test_music_loop_half_s.mp3", 0.5, 440.0, 0.5);
    music_play(path.c_str(), 146.0f, 1);
    const wrap first = next_wrap();
    ASSERT_GE(first.after, 0) << "no wrap seen";
    EXPECT_GT(first.before, 400);
    EXPECT_LT(first.after, 100);
    // Past the next end as well, nothing asked to quit.
    ASSERT_GE(next_wrap().after, 0) << "no second wrap seen";
    EXPECT_EQ(quit_requested, 0);
}

INSTANTIATE_TEST_SUITE_P(Output, MusicEnd, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Silent" : "Device"; });

}   // namespace
