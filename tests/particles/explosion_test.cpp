// The explosion burst on the show's resources: what each mode draws, the end of a burst, the debris at age 0.
#include "burst_resources.h"
#include "particle_scene.h"
#include "particles/explosion.h"
#include "particles/particle_engine.h"
#include "render/arena.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs explosion bursts on a headless GL context and checks what each one sends to the pipeline.
// Each test builds its parameters with burst(); the mode and lifetime tests pass them to draw(),
// which reads two profile counters and a feedback capture, while the last two call the pose
// function or the explosion directly. SetUp loads the resources, opens the scene and then clears
// the counters. TearDown fails a test that leaves a GL error behind.
class ExplosionBurst : public testing::Test {
protected:
    void SetUp() override {
        load_burst_resources();
        view = open_particle_scene();
        profile_reset();
    }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

    // With start time and lifetime both 1, the age is also the fraction of the lifetime: age 0.5
    // gives now = 1.5, halfway through. Fields not set here stay zero.
    burst_params burst(float age, int mode) const {
        burst_params params{};
        params.start_time = 1.0f;
        params.lifetime = 1.0f;
        params.now = 1.0f + age;
        params.view = view;
        params.direction[1] = 1.0f;
        params.mode = mode;
        params.spark_size = 0.25f;
        params.debris_scale = 0.25f;
        return params;
    }

    // Debris phases and spark draw calls of one burst, and whether anything reached the picture.
    struct drawn {
        int debris, sparks;
        bool visible;
    };
    // The counters are cleared first, so the counts belong to this burst alone. They can be
    // non-zero while visible is false, since a phase may run without a polygon reaching the
    // feedback buffer.
    drawn draw(const burst_params& params) {
        profile_reset();
        const auto polygons = capture_polygons([&] { draw_explosion_burst(params); });
        return {profile_calls(debris_scope), profile_calls(particle_draw_scope), !polygons.empty()};
    }

    camera view;
};

}   // namespace

TEST_F(ExplosionBurst, ModesDrawDebrisSparksBothOrNothing) {
    const struct {
        int mode;
        bool debris, sparks;
    } cases[] = {{0, true, true},  {1, false, true},  {-1, false, true}, {-7, false, true},
                 {2, true, false}, {3, false, false}, {4, false, false}};
    for (const auto& c : cases) {
        const drawn d = draw(burst(0.5f, c.mode));
        EXPECT_EQ(d.debris, c.debris ? 1 : 0) << "mode " << c.mode;
        EXPECT_EQ(d.sparks, c.sparks ? 1 : 0) << "mode " << c.mode;
        EXPECT_EQ(d.visible, c.debris || c.sparks) << "mode " << c.mode;
    }
}

TEST_F(ExplosionBurst, SparksEndWithTheLifetimeAndDebrisAtFourThirds) {
    const struct {
        float age;   // lifetime 0.75: 4/3 of it is age 1
        bool debris, sparks, visible;
    } cases[] = {
        {0.0f, true, true, true},     {0.75f, true, true, true},
        {0.76f, true, false, true},   {1.0f, true, false, false},   // zero-sized debris
        {1.01f, false, false, false}, {20.0f, false, false, false},
    };
    // The end comes from the age alone: a zero or negative debris scale neither ends a burst early nor keeps
    // it alive past 4/3 of its lifetime (its scaled size changes sign there).
    for (float debris_scale : {0.25f, 0.0f, -0.25f}) {
        for (const auto& c : cases) {
            burst_params params = burst(c.age, 0);
            params.start_time = 0.0f;
            params.lifetime = 0.75f;
            params.now = c.age;
            params.debris_scale = debris_scale;
            const drawn d = draw(params);
            EXPECT_EQ(d.debris, c.debris ? 1 : 0) << "age " << c.age << ", debris scale " << debris_scale;
            EXPECT_EQ(d.sparks, c.sparks ? 1 : 0) << "age " << c.age << ", debris scale " << debris_scale;
            // A zero or negative scale makes no promise about visibility while a phase still runs,
            // so there the picture is checked only after both have ended.
            if (debris_scale > 0.0f) {
                EXPECT_EQ(d.visible, c.visible) << "age " << c.age;
            } else if (!c.debris && !c.sparks) {
                EXPECT_FALSE(d.visible) << "age " << c.age << ", debris scale " << debris_scale;
            }
        }
    }
}

TEST_F(ExplosionBurst, AtAgeZeroEveryPieceSitsAtTheOriginAtItsScale) {
    for (float debris_scale : {0.25f, 1.0f}) {
        burst_params params = burst(0.0f, 0);
        params.debris_scale = debris_scale;
        params.origin[0] = 3.0f;
        for (int i = 0; i < burst_debris_pieces; i++) {
            const burst_debris_pose pose = debris_piece_pose(params, i);
            // The origin is moved to x = 3, yet the offsets must be 0: they are relative to the
            // origin.
            for (float offset : pose.offset)
                EXPECT_EQ(offset, 0.0f) << "piece " << i;
            // For piece 0 the sine is 0, so scale 0.25 gives 0.3 * 0.25 * 0.6 = 0.045. The bracket
            // stays between 0.2 and 1, so no piece vanishes.
            EXPECT_NEAR(pose.scale, 0.3 * debris_scale * (0.6 + 0.4 * std::sin(0.3754 * i)), 1e-6) << "piece " << i;
        }
    }
}

TEST_F(ExplosionBurst, LeavesTheArenaAsItFoundIt) {
    void* before = tempmalloc(0);
    for (int n = 0; n < 100; n++) {
        burst_params params = burst(0.0f, 0);
        // Ages fall from 6.2 to 0.0125 while lifetimes stay within 0.7 to 1.3, so both long-ended
        // and running bursts must restore the arena.
        params.start_time = 1.0f + 0.0625f * float(n);
        params.lifetime = 1.0f + 0.3f * std::sin(0.6432f * float(n));
        params.now = 7.2f;
        params.variant = n & 1;
        if (params.now > params.start_time)
            draw_explosion_burst(params);
    }
    EXPECT_EQ(tempmalloc(0), before);
}
