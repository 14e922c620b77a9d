// The field scene: its closed-form parts as tables, and one whole draw on the show's real resources.
#include "gl_context.h"
#include "render/arena.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "resources/loader.h"
#include "resources/texture.h"
#include "core/screen.h"
#include "scenes/field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

constexpr double pi = 3.14159265358979323846;

// The dip reaches one unit either side of b = 1.8, and both edges and everything beyond give the
// energy back unchanged. At the bottom an energy of 2 leaves 2 x 0.08 = 0.16.
TEST(FieldEnergyDip, FallsToEightPercentAtOnePointEight) {
    const struct { float b, factor; } rows[] = {{0.8f, 1.0f}, {1.8f, 0.08f}, {2.8f, 1.0f}, {-0.5f, 1.0f}, {3.5f, 1.0f}};
    for (const auto& row : rows)
        EXPECT_NEAR(field_energy_dip(row.b, 2.0f), 2.0f * row.factor, 1e-5f) << "b = " << row.b;
}

// The flash is added to a base sky of (0.01, 0.1, 0.01) x c, peaks at b = 0 and is gone before it
// and from b = 1/3 on. The row at b = 1/6 pins the fade: with s = 1 - 3b = 0.5, red and green
// follow s² (0.25 and 0.8 x 0.25), blue follows s⁴ (0.7 / 16), far fog is 85 - 40 s² = 75 and near
// fog 6.25 - 2 s⁴ = 6.125.
TEST(FieldStartFlash, SkyColourAndFogDistances) {
    const float c = 0.5f;
    const struct {
        float b;
        float sky[3];
        float far_fog, near_fog;
    } rows[] = {
        {-0.25f, {0.01f * c, 0.1f * c, 0.01f * c}, 85.0f, 6.25f},
        {0.0f, {0.01f * c + 1.0f, 0.1f * c + 0.8f, 0.01f * c + 0.7f}, 45.0f, 4.25f},
        {1.0f / 3.0f, {0.01f * c, 0.1f * c, 0.01f * c}, 85.0f, 6.25f},
        {1.0f / 6.0f, {0.01f * c + 0.25f, 0.1f * c + 0.2f, 0.01f * c + 0.7f / 16.0f}, 75.0f, 6.125f},
    };
    for (const auto& row : rows) {
        const field_flash flash = field_start_flash(row.b, c);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(flash.sky[k], row.sky[k], 1e-5f) << "b = " << row.b << " channel " << k;
        EXPECT_EQ(flash.sky[3], 1.0f);
        EXPECT_NEAR(flash.far_fog, row.far_fog, 1e-4f) << "b = " << row.b;
        EXPECT_NEAR(flash.near_fog, row.near_fog, 1e-5f) << "b = " << row.b;
    }
}

// The sine runs through a whole period across the ring, so the surface both rises and sinks: r =
// 0.5 is the crest at 0.24, r = 1 is back at zero, and r = 1.75 lies about 0.17 below the plane.
TEST(FieldRipple, RingBetweenRadiusSquaredThreeAndFiveAtHalfAPattern) {
    // At b = 0.5: r = 5 - radius², height 0.24 sin(pi r) inside 0 < r < 2.
    const struct {
        float x, z, height;
    } rows[] = {
        {0.0f, 0.0f, 0.0f},                                // inside the ring
        {1.5f, 0.0f, 0.0f},                                // radius² 2.25
        {2.0f, 0.0f, 0.24f * float(std::sin(pi * 1.0))},   // radius² 4: r = 1
        {0.0f, 2.0f, 0.0f},
        {1.5f, 1.0f, 0.24f * float(std::sin(pi * 1.75))},             // radius² 3.25
        {std::sqrt(4.5f), 0.0f, 0.24f * float(std::sin(pi * 0.5))},   // the crest
        {2.5f, 0.0f, 0.0f},                                           // radius² 6.25: outside
    };
    for (const auto& row : rows)
        EXPECT_NEAR(field_ripple_height(0.5f, row.x, row.z), row.height, 1e-5f) << row.x << ", " << row.z;
    // A plain lower bound on the crest, independent of the sine used to build the table.
    EXPECT_GT(field_ripple_height(0.5f, std::sqrt(4.5f), 0.0f), 0.2f);
    // The second run replays the first one pattern later; at b = 3 the ring is gone.
    EXPECT_NEAR(field_ripple_height(1.5f, std::sqrt(4.5f), 0.0f), 0.24f, 1e-5f);
    EXPECT_EQ(field_ripple_height(3.5f, 1.0f, 1.0f), 0.0f);
}

namespace {

// Four particles of base size 1: two on the record's point, one 0.5 away (q = 0.25), one far off.
struct impact_field {
    float base_positions[4][3] = {{1.0f, 0, 1.0f}, {1.0f, 0, 1.0f}, {1.5f, 0, 1.0f}, {-3.0f, 0, -3.0f}};
    float base_sizes[4] = {1, 1, 1, 1};
    float positions[4][3];
    float sizes[4];
    field_impact_schedule schedule;

    // The record under test sits between two others that are out of start order, so scheduling has
    // to sort. Those two are open only around b = 1.9 to 2.5 and 10.7 to 11, outside the moments
    // tested here, so they never add to the count.
    explicit impact_field(float start) {
        const field_impact records[3] = {{11.0f, 0.3f, -2, -2}, {start, 0.4f, 1, 1}, {2.5f, 0.6f, -2, 2}};
        schedule_field_impacts(records, 3, &schedule);
    }
    // Positions and sizes are restored from the base arrays before each call, so one moment's
    // displacement cannot carry into the next. Returns how many impacts are open at b.
    int apply(float b) {
        for (int i = 0; i < 4; i++) {
            for (int k = 0; k < 3; k++)
                positions[i][k] = base_positions[i][k];
            sizes[i] = base_sizes[i];
        }
        return apply_field_impacts(schedule, b, base_positions, base_sizes, positions, sizes, 4);
    }
};

}   // namespace

// The record starting at 2.5 was passed last, at index 2, and sorts to the front; original keeps
// that index. The longest duration is 0.6, which belongs to that same record and not to the one
// under test.
TEST(FieldImpacts, ScheduleIsOrderedByStartAndKnowsTheLongest) {
    impact_field field(5.0f);
    EXPECT_EQ(field.schedule.count, 3);
    EXPECT_EQ(field.schedule.records[0].start, 2.5f);
    EXPECT_EQ(field.schedule.records[1].start, 5.0f);
    EXPECT_EQ(field.schedule.records[2].start, 11.0f);
    EXPECT_EQ(field.schedule.original[0], 2);
    EXPECT_FLOAT_EQ(field.schedule.longest, 0.6f);
}

// An impact is open before its start, not after it: with start 5 and duration 0.4 the window runs
// from 4.6 up to 5.0, and 5.0 itself is already closed.
TEST(FieldImpacts, OpenOnlyWhileDueWithinItsDurationAndBlastsAfterFour) {
    impact_field field(5.0f);
    const struct {
        float b;
        int open;
    } rows[] = {{4.0f, 0}, {4.55f, 0}, {4.65f, 1}, {4.8f, 1}, {4.95f, 1}, {5.0f, 0}, {5.1f, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(field.apply(row.b), row.open) << "b = " << row.b;
        if (row.open == 0) {
            EXPECT_EQ(field.positions[2][0], 1.5f) << "b = " << row.b;
            continue;
        }
        // Pushed outward from (1, 1): x = base x + 2.15 g (x - 1), sizes untouched.
        const float g = float(std::sin(0.25 * pi * double((5.0f - row.b) / 0.4f)));
        // The push is largest when the window opens and dies away towards the start. At b = 4.8
        // half the duration remains, g = sin(pi / 8) = 0.383, and x becomes 1.5 + 2.15 x 0.383 x
        // 0.5 = 1.91.
        EXPECT_NEAR(field.positions[2][0], 1.5f + 2.15f * g * 0.5f, 1e-5f) << "b = " << row.b;
        EXPECT_GT(field.positions[2][0], 1.5f);
        // This particle shares its z with the impact point, so the push has no z part.
        EXPECT_EQ(field.positions[2][2], 1.0f);
        EXPECT_EQ(field.positions[0][0], 1.0f);   // on the point itself: no direction to go
        EXPECT_EQ(field.positions[3][0], -3.0f);
        EXPECT_EQ(field.sizes[2], 1.0f);
    }
}

// A start below four selects the other effect: sizes shrink towards 0.3 of the base and positions
// stay put. Here g = sin(pi d / 0.4), with d the time left, so the dent is deepest half way
// through the window and closes again at the start.
TEST(FieldImpacts, BeforeFourTheyDentByShrinking) {
    impact_field field(3.5f);
    ASSERT_EQ(field.apply(3.3f), 1);   // d = 0.2 of 0.4: g = 1
    EXPECT_NEAR(field.sizes[0], 0.3f, 1e-5f);
    EXPECT_NEAR(field.sizes[2], 0.3f, 1e-5f);
    EXPECT_EQ(field.sizes[3], 1.0f);
    EXPECT_EQ(field.positions[2][0], 1.5f);
    ASSERT_EQ(field.apply(3.45f), 1);   // d = 0.05: g = sin(pi / 8)
    const float g = float(std::sin(pi * double((3.5f - 3.45f) / 0.4f)));
    // With g = 0.383 the size is 0.617 x 0.7 + 0.3 = 0.73.
    EXPECT_NEAR(field.sizes[2], (1.0f - g) * 0.7f + 0.3f, 1e-5f);
    EXPECT_LT(field.sizes[2], 1.0f);
}

// Each dome has a fixed offset of 33 degrees per index, a 10 degree sway and a steady turn whose
// rate repeats after five domes. Dome 1 at a = 0 gives 33 + 10 cos(0.493) + 0.3 x 65 = 61.3.
TEST(FieldSkyDomes, AnglesForTwoMoments) {
    for (float a : {0.0f, 2.5f}) {
        const double tau = pi * double(a);
        const float per_unit[7] = {61, 65, 69, 73, 77, 61, 65};
        for (int i = 0; i < 7; i++) {
            const double expected = 33.0 * i + 10.0 * std::cos(0.35 * tau + 0.493 * i) + (0.3 * i + a) * per_unit[i];
            EXPECT_NEAR(field_sky_dome_angle(i, a), expected, 1e-3) << "a = " << a << " dome " << i;
        }
    }
    EXPECT_NEAR(field_sky_dome_angle(0, 0.0f), 10.0f, 1e-5f);
}

// Burst k appears strictly after 1 + k / 16. At a = 1.0625, exactly the start of burst 1, only
// burst 0 is drawn; at 1.07 there are two. The last one, k = 99, starts at 7.1875, so 7.2 already
// draws all 100.
TEST(FieldBursts, DrawnExactlyOnceStarted) {
    for (float a : {0.5f, 1.0f, 1.0625f, 1.07f, 2.0f, 5.0f, 7.2f, 8.0f}) {
        int drawn = 0;
        for (int k = 0; k < 100; k++) {
            EXPECT_EQ(field_burst_drawn(k, a), 1.0f + float(k) / 16.0f < a) << "a = " << a << " k = " << k;
            drawn += field_burst_drawn(k, a);
        }
        const int expected = a <= 1.0f ? 0 : std::min(100, int(std::ceil((a - 1.0f) * 16.0f)));
        EXPECT_EQ(drawn, expected) << "a = " << a;
    }
}

class FieldSceneDraw : public testing::Test {
protected:
    // GoogleTest runs this once before the suite's first test, so the show's resources are not
    // loaded again for each one.
    static void SetUpTestSuite() { load_test_show(); }
};

TEST_F(FieldSceneDraw, DrawsWithoutGlErrorAndLeavesTheArenaBalanced) {
    // glGetError hands back one recorded error per call, so errors left by earlier tests are
    // drained first and cannot be blamed on this draw.
    while (glGetError() != GL_NO_ERROR) {
    }
    const struct {
        float a, b, c;
    } moments[] = {{0.076f, -1.424f, 2.0f}, {1.5f, 0.0f, 2.0f}, {4.8f, 4.8f - 1.5f, 1.0f}, {6.5f, 5.0f, 3.0f}};
    for (const auto& moment : moments) {
        // A zero-size request serves as a reading of the arena's top: if the draw gives back all
        // it took, the same request afterwards returns the same pointer.
        void* mark = tempmalloc(0);
        current_render_target = main_target;
        reset_frame_state(no_fill_colour);
        draw_field_scene(moment.a, moment.b, moment.c);
        copy_frame_to_texture(main_target);
        current_render_target = nullptr;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "a = " << moment.a;
        EXPECT_EQ(tempmalloc(0), mark) << "a = " << moment.a;
    }
    // The flash turns the sky bright: somewhere along the picture's edges it shows through the fog.
    current_render_target = main_target;
    // The loop cleared the render target and ended on another moment, so the flash, b = 0, is
    // drawn afresh before reading pixels.
    reset_frame_state(no_fill_colour);
    draw_field_scene(1.5f, 0.0f, 2.0f);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    current_render_target = nullptr;
    int brightest = 0;
    // Sixteen columns are sampled just inside the bottom and top edges, and only the brightest red
    // counts, because scenery may cover the sky at some of them.
    for (int step = 0; step < 16; step++)
        for (int y : {viewport[1] + 1, viewport[1] + viewport[3] - 2}) {
            unsigned char pixel[4];
            read_pixel(viewport[0] + viewport[2] * step / 16, y, pixel);
            brightest = std::max(brightest, int(pixel[0]));
        }
    EXPECT_GT(brightest, 200);
}
