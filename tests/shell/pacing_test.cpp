// Frame pacing: a swap that waits for the refresh is left alone, one that returns at once is spaced by sleeping.
#include "shell/pacing.h"

#include <gtest/gtest.h>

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
