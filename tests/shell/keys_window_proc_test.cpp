// The developer keys and window destruction against the demo clock, playing the show's track silently.
#include "clock_wait.h"
#include "core/screen.h"
#include "music/music.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "shell/display.h"
#include "shell/window_proc.h"

#include <gtest/gtest.h>

namespace {

// Start of a pattern in stream milliseconds at 146 BPM, truncated like the clock's own seek.
int pattern_ms(float pattern) { return int(16.0 * double(pattern) / 146.0 * 60000.0); }

void press(int key) { window_proc(MSG_KEYDOWN, key); }

struct Keys : testing::Test {
    void SetUp() override {
        music_silent = true;
        music_play(TESK_BINARY_DIR "/data/vezudez_edit.mp3", 146.0f, 0);
        // Seeks deep into the track need it decoded that far.
        while (!sound_stream_decoded(music_stream))
            platform_sleep_ms(10);
    }
    void TearDown() override {
        music_close();
        music_silent = false;
        hold_position = 0.0f;
        quit_requested = 0;
        recreating_window = 0;
    }
    // Stops the clock at `pattern` so that key results can be compared exactly.
    void stop_at(float pattern) {
        sound_set_paused(music_channel, true);
        sound_stream_set_time(music_stream, pattern_ms(pattern));
    }
    int position() { return sound_stream_get_time(music_stream); }
};

TEST_F(Keys, SeekKeysLandOnPatternStarts) {
    const struct {
        int key;
        float from;
        float to;
    } cases[] = {
        {KEY_PAGE_UP, 5.5f, 4.0f},   {KEY_PAGE_UP, 5.0f, 3.0f},   // a pattern start truncated to whole ms reads as the end of the one before
        {KEY_PAGE_UP, 0.5f, 0.0f},                                // pattern -1 is before the track: its start
        {KEY_PAGE_DOWN, 5.5f, 6.0f}, {KEY_PAGE_DOWN, 0.0f, 1.0f}, {KEY_HOME, 5.5f, 0.0f},
    };
    for (const auto& c : cases) {
        stop_at(c.from);
        press(c.key);
        EXPECT_EQ(position(), pattern_ms(c.to)) << "key " << c.key << " from " << c.from;
    }
    EXPECT_NEAR(get_demo_time(), 0.0f, 1e-6f);
}

TEST_F(Keys, PageDownRepeatsMoveOnePatternPerPress) {
    sound_stream_set_time(music_stream, pattern_ms(5.5f));
    for (int press_count = 1; press_count <= 4; press_count++) {
        // Key repeats come while the clock runs on.
        ASSERT_TRUE(wait_for_clock_past(get_demo_time()));
        press(KEY_PAGE_DOWN);
        float now = get_demo_time();
        EXPECT_GE(now, 5.0f + press_count - 0.0005f) << press_count;   // a start truncated to whole ms
        EXPECT_LT(now, 5.0f + press_count + 0.1f) << press_count;
    }
}

TEST_F(Keys, PauseAtTimeZeroLeavesTheShowRunning) {
    stop_at(0.0f);
    ASSERT_EQ(get_demo_time(), 0.0f);
    press(KEY_PAUSE);
    EXPECT_EQ(hold_position, 0.0f);
    sound_set_paused(music_channel, false);
    EXPECT_TRUE(wait_for_clock_past(0.0f));
}

TEST_F(Keys, PauseTogglesTheHoldAndSeeksWhileHeldAreUndone) {
    stop_at(2.5f);
    float held = get_demo_time();
    press(KEY_PAUSE);
    EXPECT_EQ(hold_position, held);
    // Keys seek from the held pattern at once; the next frame's clock read puts the hold back. The stream
    // stays stopped so that positions compare exactly on a loaded machine.
    const struct {
        int key;
        float to;
    } cases[] = {{KEY_PAGE_DOWN, 3.0f}, {KEY_PAGE_UP, 1.0f}, {KEY_HOME, 0.0f}};
    for (const auto& c : cases) {
        press(c.key);
        EXPECT_EQ(demo_time_now(), held) << "key " << c.key;
        EXPECT_EQ(position(), pattern_ms(c.to)) << "key " << c.key;
        EXPECT_EQ(get_demo_time(), held) << "key " << c.key;
        EXPECT_EQ(position(), pattern_ms(held)) << "key " << c.key;
    }
    // The released clock reads exactly where the hold left it.
    press(KEY_PAUSE);
    EXPECT_EQ(hold_position, 0.0f);
    EXPECT_EQ(position(), pattern_ms(held));
    EXPECT_NEAR(get_demo_time(), held, 0.001f);   // the held pattern is re-seeked in whole milliseconds
}

TEST_F(Keys, EscapeAddsOneQuitPerPressAndOtherKeysDoNothing) {
    stop_at(3.25f);
    for (int key : {0, 0x41, 0x0D})
        press(key);
    window_proc(0x0102, 0x1B);   // a character message carrying Escape's code
    EXPECT_EQ(quit_requested, 0);
    EXPECT_EQ(position(), pattern_ms(3.25f));
    EXPECT_EQ(hold_position, 0.0f);
    press(KEY_ESCAPE);
    press(KEY_ESCAPE);
    EXPECT_EQ(quit_requested, 2);
}

// Drains pending events; true when one of them was the posted quit.
bool quit_was_posted() {
    bool posted = false;
    platform_event event;
    while (platform_poll_event(&event))
        posted |= event.kind == EVENT_QUIT;
    return posted;
}

TEST_F(Keys, DestroyingTheWindowPostsTheQuitUnlessItIsBeingReplaced) {
    quit_was_posted();
    recreating_window = 1;
    window_proc(MSG_DESTROY, 0);
    EXPECT_FALSE(quit_was_posted());
    recreating_window = 0;
    window_proc(MSG_DESTROY, 0);
    EXPECT_TRUE(quit_was_posted());
    EXPECT_EQ(quit_requested, 0);
}

}   // namespace
