// The director's drive values and schedule: pure functions of the demo time, the sync row and the spectrum.
#include "assets/sync_table.h"
#include "music/music.h"
#include "timeline/schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Demo time (patterns) of a fractional sync row.
float time_of_row(double row) { return float(row * 40.0 / 60000.0 * 146.0 / 16.0); }

// GoogleTest builds a new fixture for each test and runs SetUp first, so the order of the tests
// doesn't matter for the tempo they see.
class ScheduleTest : public testing::Test {
protected:
    // Has to be the same tempo as the 146 in time_of_row. With another value the fractional rows
    // in the sync cases would no longer correspond to the times computed for them.
    void SetUp() override { music_bpm = 146.0f; }
};

// Each case names the two rows to blend and the weight of the second. Row 500.25 expects 0.75 of
// row 500 plus 0.25 of row 501. Before the start and past the end both indices name the same row,
// so the expected value is that row unblended.
TEST_F(ScheduleTest, SyncSamplingInterpolatesAndClamps) {
    const int last = sync_table_rows - 1;
    struct {
        float t;
        int r0, r1;
        float f;   // weight of r1
    } cases[] = {
        {time_of_row(100.5), 100, 101, 0.5f},
        {time_of_row(500.25), 500, 501, 0.25f},
        {time_of_row(1500.0), 1500, 1501, 0.0f},
        {-1.0f, 0, 0, 0.0f},
        {0.0f, 0, 1, 0.0f},
        {time_of_row(last + 0.5), last, last, 0.0f},
        {14.5f, last, last, 0.0f},
        {1e30f, last, last, 0.0f},
    };
    // A time of 1e30 gives a row far beyond the range of int, where a float to int conversion is
    // undefined, so the clamp has to act before a row index is formed.
    for (const auto& c : cases) {
        for (int column = 0; column < 4; column++) {
            const float expected = (1 - c.f) * sync_table[c.r0][column] + c.f * sync_table[c.r1][column];
            // A small rounding error in the time shifts the blend weight, and the result then
            // moves in proportion to the gap between the two rows. The tolerance scales with that
            // gap; the 1e-6 covers rows that are equal.
            const float span = std::fabs(sync_table[c.r1][column] - sync_table[c.r0][column]);
            EXPECT_NEAR(sample_sync(c.t, column), expected, 1e-3f * span + 1e-6f)
                << "t " << c.t << " column " << column;
        }
    }
    // An exact comparison works because the clamp returns the last row without blending. It rests
    // on the table's data: a table whose last row is not zero in column 3 fails here.
    EXPECT_EQ(sample_sync(1e30f, 3), 0.0f);   // the last rows are silent
}

// The midpoints tell a squared ramp from a linear one. Halfway through 0 to 0.5 the fade is 0.5 *
// 0.5 = 0.25, and the same holds at 2.5 on the way down from 2.25 to 2.75 and at 2.875 on the way
// back up to 3.
TEST_F(ScheduleTest, TitleFadeFollowsItsWindows) {
    struct {
        float t, fade;
    } cases[] = {{0.0f, 0.0f},  {0.25f, 0.25f}, {0.5f, 1.0f},    {2.25f, 1.0f},
                 {2.5f, 0.25f}, {2.75f, 0.0f},  {2.875f, 0.25f}, {3.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(title_fade(c.t), c.fade) << "t " << c.t;
}

TEST_F(ScheduleTest, DriveValuesFromTheSpectrum) {
    const float bands[4] = {2.0f, 4.0f, 1.0f, 0.5f};
    EXPECT_FLOAT_EQ(bass_energy(bands), 0.25f + 0.5f + 0.25f + 1.0f);
    // With the first argument held at 2, the second alone lifts the result from 0.05 to 1. The
    // -100 case pins the floor: a strongly negative input gives 0, not a negative intensity.
    EXPECT_FLOAT_EQ(intensity(2.0f, 0.0f), 0.05f);
    EXPECT_FLOAT_EQ(intensity(2.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(intensity(-100.0f, 0.0f), 0.0f);
    const float quiet[4] = {0.4f, 0.2f, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(glow_level(quiet), 0.01f);
    EXPECT_FLOAT_EQ(glow_level(bands), 0.15f);
}

// Edges on whole and quarter patterns are exact in float and are tested on the value itself, where
// the new scene already holds: 4.2499 is still the clock, 4.25 the tunnel. Edges on twelfths have
// no exact float, so they are bracketed: 0.5832 and 0.5834 lie on either side of 7/12.
TEST_F(ScheduleTest, SceneChoiceAtEveryClockEdge) {
    struct {
        float t;
        scene_kind scene;
    } cases[] = {
        {0.0f, SCENE_FIELD},     {0.49f, SCENE_FIELD},    {0.5832f, SCENE_FIELD},  {0.5834f, SCENE_CLOCK},
        {0.6666f, SCENE_CLOCK},  {0.6667f, SCENE_FIELD},  {1.99f, SCENE_FIELD},    {2.0f, SCENE_LAYERS},
        {3.0f, SCENE_FIELD},     {3.25f, SCENE_FIELD},    {3.3f, SCENE_FIELD},     {3.3333f, SCENE_FIELD},
        {3.99f, SCENE_FIELD},    {4.0f, SCENE_CLOCK},     {4.2499f, SCENE_CLOCK},  {4.25f, SCENE_TUNNEL},
        {5.0f, SCENE_LAYERS},    {5.679f, SCENE_LAYERS},  {5.68f, SCENE_FIELD},    {5.9166f, SCENE_FIELD},
        {5.9168f, SCENE_CLOCK},  {5.9999f, SCENE_CLOCK},  {6.0f, SCENE_FIELD},     {7.5f, SCENE_TUNNEL},
        {8.0f, SCENE_CLOCK},     {8.2499f, SCENE_CLOCK},  {8.25f, SCENE_LAYERS},   {8.5832f, SCENE_LAYERS},
        {8.5834f, SCENE_CLOCK},  {8.6666f, SCENE_CLOCK},  {8.6667f, SCENE_LAYERS}, {9.5f, SCENE_FIELD},
        {10.5f, SCENE_TUNNEL},   {11.0f, SCENE_LAYERS},   {11.3f, SCENE_LAYERS},   {12.0f, SCENE_CLOCK},
        {12.2499f, SCENE_CLOCK}, {12.25f, SCENE_FIELD},   {13.5f, SCENE_TUNNEL},   {13.9166f, SCENE_TUNNEL},
        {13.9168f, SCENE_CLOCK}, {13.9999f, SCENE_CLOCK}, {14.0f, SCENE_LAYERS},   {15.0f, SCENE_FIELD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_scene(c.t, 0.0f).kind, c.scene) << "t " << c.t;
}

TEST_F(ScheduleTest, TunnelFlagAlternatesPerBeatFromNineToEleven) {
    struct {
        float t;
        int flag;
    } cases[] = {{7.5f, 1}, {10.5f, 0}, {10.53f, 0}, {10.5625f, 1}, {10.6f, 1}, {13.3f, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(choose_scene(c.t, 0.0f).tunnel_flag, c.flag) << "t " << c.t;
}

// The expected weight rises as ((S - 3) / 2) squared, so S = 4 gives 0.25, and falls from 5 to 7
// as ((7 - S) / 2) squared, so 6.99 gives 0.000025. Energy is 1 - 0.75 * weight. From S = 5 on,
// both field times switch to the 1.125 rate.
TEST_F(ScheduleTest, SelectorBranchesOfTheFieldScene) {
    const float t = 1.0f;
    // Ordered comparisons with NaN are false, so a NaN selector has to end up in the same branch
    // as 7 and above, with no flash.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        float s, w, a, b, energy;
    } cases[] = {
        {2.99f, 0.0f, t, t - 1.5f, 1.0f},
        {3.0f, 0.0f, t, t - 1.5f, 1.0f},
        {4.0f, 0.25f, t, t - 1.5f, 0.8125f},
        {5.0f, 1.0f, 1.125f * t - 0.75f, 1.125f * t - 3.0f, 0.25f},
        {6.99f, 0.000025f, 1.125f * t - 0.75f, 1.125f * t - 3.0f, 1.0f - 0.75f * 0.000025f},
        {7.0f, 0.0f, 1.125f * t - 0.75f, 1.125f * t - 3.0f, 1.0f},
        {nan, 0.0f, 1.125f * t - 0.75f, 1.125f * t - 3.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const scene_choice choice = choose_scene(t, c.s);
        // The field arguments are compared only once the scene is known to be the field; a
        // different kind ends the test here.
        ASSERT_EQ(choice.kind, SCENE_FIELD);
        // An absolute tolerance, because 7 - 6.99f loses relative precision that a float-equality
        // check would reject. It is still tight enough to catch the 0.000025 that the rising ramp
        // would give if it ran on below 3, at S = 2.99.
        EXPECT_NEAR(choice.flash_weight, c.w, 1e-6f) << "S " << c.s;
        EXPECT_FLOAT_EQ(choice.field_args.animation_time, c.a) << "S " << c.s;
        EXPECT_FLOAT_EQ(choice.field_args.event_time, c.b) << "S " << c.s;
        EXPECT_NEAR(choice.field_args.energy, c.energy, 1e-6f) << "S " << c.s;
    }
}

TEST_F(ScheduleTest, RingPassWindowsAndExclusions) {
    // The strong and weak spectra differ only in the first band, 0.2 against 0.1, so the pair at
    // 11.5 isolates its effect on the second ring pass.
    const float silent[4] = {0, 0, 0, 0}, strong[4] = {0.2f, 0.1f, 0, 0}, weak[4] = {0.1f, 0.1f, 0, 0};
    struct {
        float t;
        bool on;
    } first[] = {{3.99f, false},   {4.0f, true},    {5.49f, true},  {5.5f, false},  {6.9f, false},
                 {7.0f, false},    {7.04f, false},  {7.05f, true},  {7.25f, false}, {7.74f, false},
                 {7.75f, true},    {10.25f, false}, {10.5f, true},  {11.2f, false}, {11.5f, true},
                 {11.6125f, true}, {11.62f, false}, {11.95f, true}, {12.99f, true}, {13.0f, false}};
    for (const auto& c : first)
        EXPECT_EQ(ring_pass_1_on(c.t), c.on) << "t " << c.t;
    // From 9.5 until 10 the pass is on even in silence. At 11.5 and 13.5 the time alone is not
    // enough: the strong spectrum turns it on, the weak or silent one does not.
    struct {
        float t;
        const float* bands;
        bool on;
    } second[] = {{9.49f, strong, false},  {9.5f, silent, true},  {9.99f, silent, true}, {10.0f, strong, false},
                  {11.49f, strong, false}, {11.5f, strong, true}, {11.5f, weak, false},  {11.7f, strong, false},
                  {13.5f, strong, true},   {13.5f, silent, false}};
    for (const auto& c : second)
        EXPECT_EQ(ring_pass_2_on(c.t, c.bands), c.on) << "t " << c.t;
}

// All four predicates are checked at every time, so a window that spreads into another's range
// shows up too. The windows overlap: at 9.75 text, hue and overbright are on together, while at
// 4.5 hue is on alone.
TEST_F(ScheduleTest, TextHueOverbrightAndTitleWindows) {
    struct {
        float t;
        bool text, hue, overbright, title;
    } cases[] = {
        {0.69f, false, false, false, true},    {0.7f, false, false, false, false},
        {2.49f, false, false, false, false},   {2.5f, true, false, false, false},
        {2.99f, true, false, false, false},    {3.0f, false, false, false, false},
        {3.75f, false, false, false, false},   {4.0f, false, false, false, false},
        {4.25f, false, false, false, false},   {4.5f, false, true, false, false},
        {4.74f, false, true, false, false},    {4.75f, false, false, false, false},
        {8.99f, false, false, false, false},   {9.0f, false, true, true, false},
        {9.75f, true, true, true, false},      {9.8f, false, true, true, false},
        {9.99f, false, true, true, false},     {10.0f, false, false, false, false},
        {10.35f, false, false, false, false},  {10.36f, true, false, false, false},
        {10.475f, false, false, false, false}, {11.3f, false, true, false, false},
        {11.31f, true, true, false, false},    {12.3f, false, false, false, false},
        {12.4f, true, false, false, false},    {12.5f, false, false, false, false},
        {13.75f, false, false, false, false},  {13.76f, false, false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_flash_on(c.t), c.text) << "t " << c.t;
        EXPECT_EQ(hue_pass_on(c.t), c.hue) << "t " << c.t;
        EXPECT_EQ(overbright_on(c.t), c.overbright) << "t " << c.t;
        EXPECT_EQ(title_or_end_on(c.t), c.title) << "t " << c.t;
    }
}

// Where several passes could apply, the order decides: 8.5 with energy 3.1 gives the UV pass
// although 3.1 is enough for the strong view at 7.5. The line accent is not a single threshold: at
// 0.4 it is on for 0.5 and 5.0 but off for 1.5.
TEST_F(ScheduleTest, AccentPassesInPriorityOrder) {
    struct {
        float t, energy;
        accent_pass pass;
    } cases[] = {
        {8.5f, 1.5f, ACCENT_UV},     {8.5f, 1.49f, ACCENT_NONE}, {8.4f, 3.5f, ACCENT_UV},
        {9.4f, 5.0f, ACCENT_UV},     {10.0f, 1.5f, ACCENT_NONE}, {7.5f, 3.1f, ACCENT_STRONG_VIEW},
        {7.5f, 3.09f, ACCENT_NONE},  {8.5f, 3.1f, ACCENT_UV},    {10.4f, 5.0f, ACCENT_STRONG_VIEW},
        {13.25f, 3.5f, ACCENT_NONE}, {0.4f, 0.5f, ACCENT_LINE},  {0.4f, 0.49f, ACCENT_NONE},
        {0.4f, 1.5f, ACCENT_NONE},   {0.4f, 5.0f, ACCENT_LINE},  {0.5f, 0.5f, ACCENT_NONE},
        {10.4f, 1.0f, ACCENT_LINE},  {6.9f, 5.0f, ACCENT_LINE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_accent(c.t, c.energy), c.pass) << "t " << c.t << " E " << c.energy;
}

}   // namespace
