// Frame pacing: a swap that waits for the refresh is left alone, one that returns at once is spaced by sleeping.
#include "shell/pacing.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Presents at a fixed spacing; returns the sleep asked after the last one.
double present(frame_pacer* pacer, double* now, double spacing, int count) {
    double wait = 0.0;
    for (int i = 0; i < count; i++) {
        *now += spacing;
        wait = pacer_wait(pacer, *now);
        *now += wait;
    }
    return wait;
}

TEST(Pacing, UnknownRefreshCountsAsSixtyHertz) {
    frame_pacer pacer;
    pacer_start(&pacer, 0);
    EXPECT_DOUBLE_EQ(pacer.period, 1.0 / 60.0);
    pacer_start(&pacer, 75);
    EXPECT_DOUBLE_EQ(pacer.period, 1.0 / 75.0);
}

TEST(Pacing, SwapsThatWaitForTheRefreshAreNeverSlept) {
    frame_pacer pacer;
    pacer_start(&pacer, 60);
    double now = 100.0;
    // Swaps a little early or late around the refresh, and slow frames: the pacer stays out of the way.
    for (double spacing : {1.0 / 60.0, 0.9 / 60.0, 1.1 / 60.0, 0.05})
        EXPECT_EQ(present(&pacer, &now, spacing, 50), 0.0) << spacing;
    EXPECT_FALSE(pacer.sleeping);
}

TEST(Pacing, SwapsThatReturnAtOnceAreSpacedToTheRefresh) {
    frame_pacer pacer;
    pacer_start(&pacer, 60);
    double now = 100.0;
    present(&pacer, &now, 0.0001, pacer_fast_limit);
    EXPECT_FALSE(pacer.sleeping);   // the first present only starts the timing
    const double start = now;
    present(&pacer, &now, 0.0001, 600);
    EXPECT_TRUE(pacer.sleeping);
    // 600 frames take 10 s of presents at 60 Hz, give or take the frame that detected it.
    EXPECT_NEAR(now - start, 10.0, 2.0 / 60.0);
    // A frame slower than the refresh is not delayed further.
    EXPECT_EQ(present(&pacer, &now, 0.03, 1), 0.0);
}

}   // namespace

// The adaptive quality: a run of busy times, in milliseconds, at 60 Hz (16.7 ms), and the quality after each stretch.
namespace {

struct stretch {
    double busy_ms;
    int frames;
    bool fast_after;
};

void run_stretches(const char* name, std::initializer_list<stretch> stretches) {
    quality_governor governor;
    governor_start(&governor, 60);
    int index = 0;
    for (const stretch& s : stretches) {
        bool fast = governor.fast;
        for (int i = 0; i < s.frames; i++)
            fast = governor_update(&governor, s.busy_ms / 1000.0);
        EXPECT_EQ(fast, s.fast_after) << name << ", stretch " << index;
        EXPECT_EQ(fast, governor.fast) << name << ", stretch " << index;
        index++;
    }
}

}   // namespace

TEST(QualityGovernor, TurnsFastOnlyWhenTheMedianMissesTheRefresh) {
    // Fewer frames than the window decide nothing; a full window over the interval does.
    run_stretches("slow from the start", {{40.0, governor_window - 1, false}, {40.0, 1, true}});
    run_stretches("keeping up", {{12.0, 600, false}});
    run_stretches("just over the interval", {{17.5, governor_window, true}});
    run_stretches("exactly the interval", {{1000.0 / 60.0, 600, false}});
    // A stall or two among frames that keep up is not a trend: the median ignores them.
    run_stretches("isolated stalls", {{10.0, 60, false}, {250.0, 2, false}, {10.0, 60, false}, {250.0, 14, false}});
    run_stretches("half the window slow", {{10.0, 60, false}, {40.0, governor_window / 2 + 1, true}});
}

TEST(QualityGovernor, TurnsExactAgainOnlyAfterTwoCalmSeconds) {
    // Turning fast starts a new window, then the fast median must stay under half the interval for 2 s (120 frames).
    run_stretches("calm", {{40.0, governor_window, true}, {5.0, governor_window + 100, true}, {5.0, 20, false}});
    // Fast frames that only just keep up say nothing about exact: it stays fast.
    run_stretches("fast but not calm", {{40.0, governor_window, true}, {12.0, 1200, true}});
    // A slow spell while calm starts the two seconds again.
    run_stretches("calm broken",
                  {{40.0, governor_window, true}, {5.0, 100, true}, {30.0, governor_window, true}, {5.0, 100, true}});
    // Back in exact, a slow window turns it fast again, and calm turns it back.
    run_stretches("round trip", {{40.0, governor_window, true},
                                 {5.0, governor_window + 130, false},
                                 {20.0, 2 * governor_window, true},
                                 {5.0, governor_window + 130, false},
                                 {10.0, 600, false}});
}

TEST(QualityGovernor, RefreshRateSetsTheInterval) {
    quality_governor governor;
    governor_start(&governor, 0);
    EXPECT_DOUBLE_EQ(governor.period, 1.0 / 60.0);
    governor_start(&governor, 144);
    EXPECT_FALSE(governor.fast);
    for (int i = 0; i < governor_window; i++)
        governor_update(&governor, 0.010);   // fits 60 Hz, not 144 Hz
    EXPECT_TRUE(governor.fast);
}
