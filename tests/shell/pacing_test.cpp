// Frame pacing: a swap that waits for the refresh is left alone, one that returns at once is spaced by sleeping.
#include "shell/pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

// Frames whose drawing (or swap that waits) takes `spacing` each, presented after the sleep the pacer asks; returns
// the last sleep.
double present(frame_pacer* pacer, double* now, double spacing, int count) {
    double wait = 0.0;
    for (int i = 0; i < count; i++) {
        *now += spacing;
        wait = pacer_wait(pacer, *now);
        *now += wait;
        pacer_presented(pacer, *now);
    }
    return wait;
}

TEST(Pacing, UnknownRefreshCountsAsSixtyHertz) {
    frame_pacer pacer;
    pacer_start(&pacer, 0);
    EXPECT_DOUBLE_EQ(pacer.period, 1.0 / 60.0);
    pacer_start(&pacer, 50);
    EXPECT_DOUBLE_EQ(pacer.period, 1.0 / 50.0);
    // Above 60 Hz a frame lasts two refreshes.
    pacer_start(&pacer, 75);
    EXPECT_DOUBLE_EQ(pacer.refresh, 1.0 / 75.0);
    EXPECT_DOUBLE_EQ(pacer.period, 2.0 / 75.0);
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

// A swap that returns at once under a drawing that takes most of the interval (a software renderer on a virtual
// display) is still told apart, and so is a swap that waits one refresh where a frame should last two.
TEST(Pacing, SwapsThatReturnBeforeTheFramesTimeAreSpaced) {
    for (const double drawing : {0.004, 0.010, 0.012}) {
        frame_pacer pacer;
        pacer_start(&pacer, 60);
        double now = 100.0;
        present(&pacer, &now, drawing, pacer_fast_limit + 1);
        EXPECT_TRUE(pacer.sleeping) << drawing;
        const double start = now;
        present(&pacer, &now, drawing, 60);
        EXPECT_NEAR(now - start, 1.0, 1e-9) << drawing;
    }
    frame_pacer pacer;
    pacer_start(&pacer, 60);
    pacer.period = 2.0 / 60.0;
    double now = 100.0;
    present(&pacer, &now, 1.0 / 60.0, pacer_fast_limit + 1);
    EXPECT_TRUE(pacer.sleeping);
    const double start = now;
    present(&pacer, &now, 1.0 / 60.0, 30);
    EXPECT_NEAR(now - start, 1.0, 1e-9);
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

// Once it sleeps, the presents keep a frame's interval apart whatever each frame's drawing took, as a swap that waits
// would keep them; a frame that misses its time is shown at once and the next ones keep a period after it.
TEST(Pacing, PresentsKeepTheIntervalWhateverTheDrawingTook) {
    frame_pacer pacer;
    pacer_start(&pacer, 60);
    pacer.period = 2.0 / 60.0;
    double now = 100.0;
    present(&pacer, &now, 0.001, pacer_fast_limit + 1);
    ASSERT_TRUE(pacer.sleeping);
    const double drawings[] = {0.005, 0.030, 0.005, 0.020, 0.031, 0.002, 0.050, 0.010, 0.012, 0.033};
    const double expected[] = {2.0 / 60, 2.0 / 60, 2.0 / 60, 2.0 / 60, 2.0 / 60,
                               2.0 / 60, 0.050,    2.0 / 60, 2.0 / 60, 2.0 / 60};
    for (int i = 0; i < 10; i++) {
        const double before = now;
        present(&pacer, &now, drawings[i], 1);
        EXPECT_NEAR(now - before, expected[i], 1e-9) << i;
    }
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

// The particle layer is given up before the picture's sharpness: fast at once below sharp_scale, whatever the
// frames cost; and time to spare goes to the render scale first: calm turns it exact only at scale 1.
TEST(QualityGovernor, GoesFirstAndComesBackLast) {
    quality_governor governor;
    governor_start(&governor, 60);
    for (int i = 0; i < 100; i++)
        governor_update(&governor, 0.005, 0.8125);
    EXPECT_FALSE(governor.fast);   // under 1 but sharp: as the frames say
    EXPECT_TRUE(governor_update(&governor, 0.005, sharp_scale - scale_step));
    for (int i = 0; i < 600; i++)
        EXPECT_TRUE(governor_update(&governor, 0.005, 0.9375)) << i;
    // Back at scale 1, two calm seconds from then on, not from before.
    for (int i = 0; i < 100; i++)
        EXPECT_TRUE(governor_update(&governor, 0.005, 1.0)) << i;
    for (int i = 0; i < 30; i++)
        governor_update(&governor, 0.005, 1.0);
    EXPECT_FALSE(governor.fast);
}

TEST(QualityGovernor, RefreshRateSetsTheInterval) {
    quality_governor governor;
    governor_start(&governor, 0);
    EXPECT_DOUBLE_EQ(governor.period, 1.0 / 60.0);
    governor_start(&governor, 50);
    for (int i = 0; i < governor_window; i++)
        governor_update(&governor, 0.018);   // fits 50 Hz, not 60 Hz
    EXPECT_FALSE(governor.fast);
    // At 144 Hz the show aims at 48 frames a second (three refreshes each), not 144.
    governor_start(&governor, 144);
    EXPECT_DOUBLE_EQ(governor.period, 3.0 / 144.0);
    for (int i = 0; i < governor_window; i++)
        governor_update(&governor, 0.025);
    EXPECT_TRUE(governor.fast);
}

// The rate and the render scale, in closed loop with a machine whose frame costs fixed_ms plus area_ms at scale 1,
// shrinking with the drawn area, presented every refresh of 60 Hz (16.7 ms, a budget of 15 ms) or every other one
// (33.3 ms, a budget of 30 ms) as the governor says, or later when the drawing takes longer.
namespace {

struct machine {
    double fixed_ms, area_ms;
    double busy_ms(double scale) const { return fixed_ms + area_ms * scale * scale; }
};

struct scale_run {
    scale_governor governor;
    double seconds = 0.0;
    int changes = 0, rate_changes = 0;
    int reversals = 0;   // changes the other way from the one before: a rise after a fall or a fall after a rise
    int last_direction = 0;
    double lowest = 1.0;
};

// A frame's picture, the higher rate counting for more than any scale.
double sharpness(const scale_governor& g) { return g.scale - 10.0 * g.refreshes; }

template <typename cost>
void play_cost(scale_run* run, const cost& busy_ms, double seconds) {
    const double end = run->seconds + seconds;
    while (run->seconds < end) {
        const double busy = busy_ms(run->governor) / 1000.0;
        const double interval = std::max(busy, scale_frame_seconds(run->governor));
        const double before = sharpness(run->governor);
        const int refreshes = run->governor.refreshes;
        scale_governor_update(&run->governor, busy, interval);
        const double after = sharpness(run->governor);
        if (after != before) {
            const int direction = after > before ? 1 : -1;
            run->changes++;
            run->reversals += run->last_direction != 0 && direction != run->last_direction ? 1 : 0;
            run->last_direction = direction;
        }
        run->rate_changes += run->governor.refreshes != refreshes ? 1 : 0;
        run->lowest = std::min(run->lowest, run->governor.scale);
        run->seconds += interval;
    }
}

void play(scale_run* run, const machine& m, double seconds) {
    play_cost(
        run, [&m](const scale_governor& g) { return m.busy_ms(g.scale); }, seconds);
}

}   // namespace

TEST(ScaleGovernor, FloorKeepsTheLines) {
    const struct {
        int lines;
        double floor;
    } cases[] = {{100, 0.5},   {360, 0.5},   {480, 0.5},   {576, 0.5},   {600, 0.5}, {720, 0.375},
                 {768, 0.375}, {1080, 0.25}, {1440, 0.25}, {2160, 0.25}, {0, 0.5}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(scale_floor(c.lines), c.floor) << c.lines;
        if (c.lines >= 540 && c.lines <= 1080) {
            EXPECT_GE(scale_floor(c.lines) * c.lines, scale_floor_lines - 0.5) << c.lines;
        }
    }
}

// The policy: the full rate while the picture keeps 0.75 of its size or more; past that half the rate at the higher
// scale it affords; under 0.75 only where half the rate needs it, down to the floor.
TEST(ScaleGovernor, SettlesWhereTheFrameFits) {
    const struct {
        const char* name;
        machine m;
        int lines;
        double scale_after;   // after 10 s
        int refreshes_after;
    } cases[] = {
        {"keeps the refresh", {2.0, 10.0}, 360, 1.0, 1},
        {"just over the budget", {1.0, 15.0}, 360, 0.9375, 1},
        {"a third over", {2.0, 18.0}, 360, 0.8125, 1},
        {"the refresh at 0.75", {2.0, 22.0}, 360, 0.75, 1},
        {"half the rate rather than under 0.75", {2.0, 30.0}, 360, 0.9375, 2},
        {"half the rate at scale 1", {2.0, 26.0}, 360, 1.0, 2},
        {"half the rate needs the floor", {2.0, 120.0}, 360, 0.5, 2},
        {"cannot keep it even at the floor", {20.0, 60.0}, 360, 0.5, 2},
        {"under 0.5 at 720 lines", {2.0, 120.0}, 720, 0.4375, 2},
        {"720 lines down to their floor", {5.0, 400.0}, 720, 0.375, 2},
        {"1080 lines down to theirs", {5.0, 800.0}, 1080, 0.25, 2},
    };
    for (const auto& c : cases) {
        scale_run run;
        scale_governor_start(&run.governor, 60, c.lines);
        play(&run, c.m, 10.0);
        EXPECT_DOUBLE_EQ(run.governor.scale, c.scale_after) << c.name;
        EXPECT_EQ(run.governor.refreshes, c.refreshes_after) << c.name;
        EXPECT_GE(run.lowest, c.refreshes_after == 1 ? sharp_scale : scale_floor(c.lines)) << c.name;
        // Settled: the next 20 s change nothing.
        const int changes = run.changes;
        play(&run, c.m, 20.0);
        EXPECT_EQ(run.changes, changes) << c.name;
    }
}

// A display of 30 Hz or less has no half rate worth having: the scale goes down to the floor at the full rate.
TEST(ScaleGovernor, NoHalfRateUnderThirtyHertz) {
    scale_run run;
    scale_governor_start(&run.governor, 30, 360);
    play_cost(
        &run, [](const scale_governor& g) { return 2.0 + 60.0 * g.scale * g.scale; }, 10.0);
    EXPECT_EQ(run.governor.refreshes, 1);
    EXPECT_EQ(run.rate_changes, 0);
    EXPECT_LT(run.governor.scale, sharp_scale);
    EXPECT_GE(run.governor.scale, scale_floor(360));
    // 2 + 60 s^2 fits 0.9 x 33.3 ms at 0.625 and not at 0.6875.
    EXPECT_DOUBLE_EQ(run.governor.scale, 0.625);
    const int changes = run.changes;
    play_cost(
        &run, [](const scale_governor& g) { return 2.0 + 60.0 * g.scale * g.scale; }, 20.0);
    EXPECT_EQ(run.changes, changes);
}

TEST(ScaleGovernor, DownFastUpOnce) {
    scale_run run;
    scale_governor_start(&run.governor, 60, 360);
    // A heavy stretch: half the rate and from 1 to the floor in one change, a few frames in.
    play(&run, {2.0, 120.0}, 2.0);
    EXPECT_DOUBLE_EQ(run.governor.scale, 0.5);
    EXPECT_EQ(run.governor.refreshes, 2);
    EXPECT_EQ(run.changes, 1);
    // A light one: after a second that fits, up to scale 1 in one change, not step by step; then the full rate once
    // it fits there too.
    play(&run, {1.0, 6.0}, 0.9);
    EXPECT_DOUBLE_EQ(run.governor.scale, 0.5);
    play(&run, {1.0, 6.0}, 1.0);
    EXPECT_DOUBLE_EQ(run.governor.scale, 1.0);
    EXPECT_EQ(run.changes, 2);
    play(&run, {1.0, 6.0}, 15.0);
    EXPECT_DOUBLE_EQ(run.governor.scale, 1.0);
    EXPECT_EQ(run.governor.refreshes, 1);
    EXPECT_EQ(run.changes, 3);
    EXPECT_EQ(run.rate_changes, 2);
}

// A scene far heavier than the last one begins: frames far over the budget are a handful, not a window and a hold,
// even just after a rise, and the fall goes where the new scene fits rather than back to the scale before the rise.
TEST(ScaleGovernor, AHeavierSceneIsMetWithinAFewFrames) {
    for (const double after_rise : {0.2, 2.0, 10.0}) {
        scale_run run;
        scale_governor_start(&run.governor, 60, 720);
        play(&run, {2.0, 60.0}, 5.0);   // half the rate, at 0.625
        play(&run, {1.0, 20.0}, 0.5);   // a light scene, not yet long enough to rise in
        ASSERT_EQ(run.governor.refreshes, 2) << after_rise;
        const double risen = run.governor.scale;
        while (run.governor.scale == risen && run.seconds < 60.0)
            play(&run, {1.0, 20.0}, 0.01);
        ASSERT_GT(run.governor.scale, risen) << after_rise;
        play(&run, {1.0, 20.0}, after_rise);
        int far_over = 0;
        play_cost(
            &run,
            [&far_over](const scale_governor& g) {
                const double busy = 2.0 + 80.0 * g.scale * g.scale;
                far_over += busy > 1.5 * g.budget * 1000.0 ? 1 : 0;
                return busy;
            },
            5.0);
        EXPECT_LE(far_over, scale_urgent_frames + 1) << after_rise;
        // 0.5625 is the highest scale that fits: the fall lands there or a step under it, not at the floor.
        EXPECT_LE(run.governor.scale, 0.5625) << after_rise;
        EXPECT_GE(run.governor.scale, 0.5) << after_rise;
        EXPECT_EQ(run.governor.refreshes, 2) << after_rise;
    }
}

// Many cores: most of a frame's cost is not the area's, so the area alone would keep the scale at the floor after a
// heavy stretch, though a sharper picture costs next to nothing more. A step tried now and then shows that, and the
// rises after it grow.
TEST(ScaleGovernor, ACostThatHardlyGrowsWithTheAreaIsLearned) {
    scale_run run;
    scale_governor_start(&run.governor, 60, 720);
    play(&run, {2.0, 200.0}, 3.0);
    ASSERT_DOUBLE_EQ(run.governor.scale, scale_floor(720));
    const int changes = run.changes;
    play(&run, {18.0, 4.0}, 30.0);
    EXPECT_DOUBLE_EQ(run.governor.scale, 1.0);
    EXPECT_EQ(run.governor.refreshes, 2);   // 18 ms of it never fits the full rate
    EXPECT_LT(run.governor.area_share, 0.5);
    EXPECT_LE(run.changes - changes, 6);
    EXPECT_EQ(run.reversals, 1);   // the heavy stretch's fall, then only rises
    // Settled: the probe does not go on trying.
    const int settled = run.changes;
    play(&run, {18.0, 4.0}, 30.0);
    EXPECT_EQ(run.changes, settled);
}

// Loads that change as a show's scenes do: what each stretch settles at, and how few changes it takes to get there.
TEST(ScaleGovernor, LoadProfilesSettleWithoutPumping) {
    struct stretch {
        machine m;
        double seconds;
        double scale_after;
        int refreshes_after;
        int most_changes;
    };
    const struct {
        const char* name;
        int lines;
        double jitter;        // each frame's cost is off by up to this share, either way
        int most_reversals;   // a rise after a fall, or a fall after a rise: only where the load turns
        std::vector<stretch> stretches;
    } profiles[] = {
        // Two cores at 640x480: heavy scenes need the floor at half the rate; light ones afford 0.875 at the full
        // rate, after a spell at scale 1 at half the rate.
        {"heavy and light scenes, two cores",
         480,
         0.15,
         4,
         {{{2.0, 90.0}, 8.0, 0.5, 2, 2},
          {{1.0, 12.0}, 10.0, 0.875, 1, 2},
          {{2.0, 90.0}, 8.0, 0.5, 2, 2},
          {{1.0, 12.0}, 10.0, 0.875, 1, 2},
          {{2.0, 90.0}, 8.0, 0.5, 2, 2}}},
        // Many cores at 1280x720: sharp at half the rate in the heavy scenes, the full rate in the light ones.
        {"heavy and light scenes, many cores",
         720,
         0.15,
         6,
         {{{2.0, 22.0}, 10.0, 1.0, 2, 2},
          {{1.0, 9.0}, 10.0, 1.0, 1, 1},
          {{2.0, 22.0}, 10.0, 1.0, 2, 2},
          {{2.0, 36.0}, 10.0, 0.8125, 2, 1},
          {{1.0, 9.0}, 10.0, 1.0, 1, 2}}},
        // A noisy load that fits somewhere in the middle: it finds the place once and stays.
        {"a noisy load", 360, 0.3, 1, {{{2.0, 30.0}, 10.0, 0.8125, 2, 2}, {{2.0, 30.0}, 60.0, 0.8125, 2, 0}}},
        // A load that grows slowly: only falls, never a rise between them.
        {"a growing load",
         720,
         0.1,
         0,
         {{{2.0, 10.0}, 5.0, 1.0, 1, 0},
          {{2.0, 20.0}, 5.0, 0.75, 1, 1},
          {{2.0, 40.0}, 5.0, 0.8125, 2, 1},
          {{2.0, 80.0}, 5.0, 0.5625, 2, 2},
          {{2.0, 160.0}, 5.0, 0.375, 2, 2}}},
    };
    for (const auto& profile : profiles) {
        scale_run run;
        scale_governor_start(&run.governor, 60, profile.lines);
        unsigned noise = 12345;
        int index = 0;
        for (const stretch& s : profile.stretches) {
            const int changes = run.changes;
            play_cost(
                &run,
                [&](const scale_governor& g) {
                    noise = noise * 1103515245u + 12345u;
                    const double off = (double((noise >> 8) % 2001) / 1000.0 - 1.0) * profile.jitter;
                    return s.m.busy_ms(g.scale) * (1.0 + off);
                },
                s.seconds);
            EXPECT_DOUBLE_EQ(run.governor.scale, s.scale_after) << profile.name << ", stretch " << index;
            EXPECT_EQ(run.governor.refreshes, s.refreshes_after) << profile.name << ", stretch " << index;
            EXPECT_LE(run.changes - changes, s.most_changes) << profile.name << ", stretch " << index;
            index++;
        }
        EXPECT_LE(run.reversals, profile.most_reversals) << profile.name;
    }
}

TEST(ScaleGovernor, StallsAndShortSpellsChangeNothing) {
    scale_run run;
    scale_governor_start(&run.governor, 60, 360);
    machine light{2.0, 8.0};
    for (int i = 0; i < 20; i++) {
        play(&run, light, 1.0);
        scale_governor_update(&run.governor, 0.25, 0.25);   // one stall a second
        scale_governor_update(&run.governor, 0.08, 0.08);
    }
    EXPECT_EQ(run.changes, 0);
    EXPECT_DOUBLE_EQ(run.governor.scale, 1.0);
}

TEST(ScaleGovernor, AtMostOneChangePerHold) {
    // A load that swings every 0.3 s between light and far too heavy never changes the scale or the rate faster
    // than the hold.
    scale_run run;
    scale_governor_start(&run.governor, 60, 1080);
    double last_change = 0.0, shortest = 1e9;
    for (int i = 0; i < 200; i++) {
        const int before = run.changes;
        play(&run, i % 2 ? machine{1.0, 400.0} : machine{1.0, 2.0}, 0.3);
        if (run.changes != before) {
            shortest = std::min(shortest, run.seconds - last_change);
            last_change = run.seconds;
        }
    }
    EXPECT_GE(shortest, scale_hold_seconds);
}

TEST(ScaleGovernor, NoFlipFlopBetweenTwoScales) {
    // A machine whose cost jumps above 0.875, at half the rate: the step up always looks affordable and never is.
    // The scale tries it, goes back, and waits ever longer before trying again.
    scale_run run;
    scale_governor_start(&run.governor, 60, 360);
    int tries = 0;
    double settled = 1.0;
    while (run.seconds < 120.0) {
        const double before = run.governor.scale;
        play_cost(
            &run, [](const scale_governor& g) { return g.scale > 0.875 ? 40.0 : 17.0; }, 0.01);
        tries += run.governor.scale > 0.875 && before <= 0.875 ? 1 : 0;
        if (run.seconds > 10.0)
            settled = std::min(settled, run.governor.scale);
    }
    EXPECT_EQ(run.governor.refreshes, 2);
    // After the first fall, the scale climbs back to 0.875 and never leaves it but for the tries.
    EXPECT_DOUBLE_EQ(settled, 0.875);
    // Bars of 2, 4, 8, 16 and 32 s, each try about a second of fitting and a window of frames: 7 tries in 2 minutes.
    EXPECT_LE(tries, 8);
    EXPECT_DOUBLE_EQ(run.governor.scale_bar.length, scale_bar_max_seconds);
}

TEST(ScaleGovernor, NoFlipFlopBetweenTwoRates) {
    // A machine that draws a frame in 12 ms at half the rate but 20 ms at the full one (it shares its cores with
    // something that waits while we sleep): the full rate always looks affordable and never is.
    scale_run run;
    scale_governor_start(&run.governor, 60, 360);
    play_cost(
        &run, [](const scale_governor& g) { return g.refreshes == 1 ? 20.0 + 10.0 * g.scale : 12.0; }, 120.0);
    EXPECT_EQ(run.governor.refreshes, 2);
    // The first fall, then each return to the full rate undone and barred ever longer: 2, 4, 8, 16, 32 s.
    EXPECT_LE(run.rate_changes, 1 + 2 * 7);
    EXPECT_DOUBLE_EQ(run.governor.rate_bar.length, scale_bar_max_seconds);
}

// Never above 60 frames a second unless a display refreshes slower: a whole number of refreshes per frame.
TEST(ScaleGovernor, RefreshRateSetsTheRateAndTheBudget) {
    // The half rate is the fewest refreshes that keep it at 30 frames a second or under: 144 Hz's is 28.8.
    const struct {
        int hz, refreshes, half_refreshes;
    } cases[] = {{0, 1, 2}, {30, 1, 1}, {50, 1, 2}, {60, 1, 2}, {75, 2, 3}, {120, 2, 4}, {144, 3, 5}, {240, 4, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(full_rate_refreshes(c.hz), c.refreshes) << c.hz;
        scale_governor governor;
        scale_governor_start(&governor, c.hz, 360);
        EXPECT_EQ(governor.refreshes, c.refreshes) << c.hz;
        EXPECT_EQ(governor.half_refreshes, c.half_refreshes) << c.hz;
        EXPECT_GE(scale_frame_seconds(governor), 1.0 / 60.0 - 1e-12) << c.hz;
        EXPECT_DOUBLE_EQ(governor.budget, scale_budget_share * scale_frame_seconds(governor)) << c.hz;
        frame_pacer pacer;
        pacer_start(&pacer, c.hz);
        EXPECT_DOUBLE_EQ(pacer.period, scale_frame_seconds(governor)) << c.hz;
    }
    // Asked for more, a 144 Hz display gets a frame each refresh; asked for 30, a 60 Hz one every other refresh.
    EXPECT_EQ(full_rate_refreshes(144, 144), 1);
    EXPECT_EQ(full_rate_refreshes(144, 240), 1);
    EXPECT_EQ(full_rate_refreshes(60, 30), 2);
    // 12 ms fits 60 Hz and 144 Hz's 48 frames a second, not 144.
    scale_governor governor;
    scale_governor_start(&governor, 144, 360);
    for (int i = 0; i < 60; i++)
        scale_governor_update(&governor, 0.012, 1.0 / 48.0);
    EXPECT_DOUBLE_EQ(governor.scale, 1.0);
}
