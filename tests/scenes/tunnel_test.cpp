// The tunnel scene: its closed-form camera, tube and debris, and one whole frame on the show's resources.
#include "gl_context.h"
#include "scenes/tunnel.h"
#include "render/arena.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "resources/loader.h"
#include "resources/mesh.h"
#include "resources/texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

static constexpr double pi = 3.14159265358979323846;

// Up to t = 0 the tube time is 2 + 1.5 t, and from t = 8 it is 1.5 t, so the lead of 2 has gone by
// then: -3 gives -2.5 and 12.5 gives 18.75. Roll and fog end hold their first values before the
// span and their last values after it.
TEST(TunnelTiming, CameraRollFogAndTubeTimeSettleOutsideTheFirstEightUnits) {
    const struct {
        float t;
        int variant;
        float roll, fog_end, tube_time;
    } cases[] = {
        {-3.0f, 1, 0.0f, 16.0f, -2.5f},  {-0.5f, 1, 0.0f, 16.0f, 1.25f},  {0.0f, 0, 0.0f, 16.0f, 2.0f},
        {8.0f, 1, 360.0f, 10.0f, 12.0f}, {8.0f, 0, 360.0f, 10.0f, 12.0f}, {12.5f, 1, 360.0f, 10.0f, 18.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t << " variant " << c.variant);
        const camera view = tunnel_camera(c.t, c.variant);
        EXPECT_FLOAT_EQ(view.roll, c.roll);
        EXPECT_FLOAT_EQ(tunnel_fog_end(c.t), c.fog_end);
        EXPECT_FLOAT_EQ(tunnel_tube_time(c.t), c.tube_time);
        EXPECT_FLOAT_EQ(view.near_plane, 0.03f);
        EXPECT_FLOAT_EQ(view.far_plane, 1000.0f);
        EXPECT_FLOAT_EQ(view.fov, 50.0f);
        EXPECT_FLOAT_EQ(view.up[1], 1.0f);
        const double a = pi * c.t;
        // How far the gaze has turned off the tube's axis: none up to t = 0, all of it from t = 8.
        // The table has no time in between, so the two end values are enough.
        const float f = c.t >= 8.0f ? 1.0f : 0.0f;
        // The eye circles the axis at radius 1.045, once every four time units. At t = 8 it stands
        // at (0, 1.045, 3) and looks towards (-0.679, 0, 3).
        if (c.variant == 1) {
            const float ex = float(1.045 * std::sin(a / 2)), ey = float(1.045 * std::cos(a / 2));
            const float want[6] = {ex, ey, 3.0f, -0.65f * f * ey, -0.65f * f * ex, float(3 + 0.1 * std::sin(2 * a))};
            for (int i = 0; i < 3; i++) {
                EXPECT_NEAR(view.eye[i], want[i], 1e-5f) << i;
                EXPECT_NEAR(view.centre[i], want[3 + i], 1e-5f) << i;
            }
        } else {
            // The other variant keeps a fixed centre at (0.35, 0, 4) and lets the eye sway by at
            // most 0.09 in x and y.
            const float want[6] = {
                float(0.09 * std::sin(0.75 * a)), float(0.09 * std::cos(0.85 * a)), 2.0f, 0.35f, 0.0f, 4.0f};
            for (int i = 0; i < 3; i++) {
                EXPECT_NEAR(view.eye[i], want[i], 1e-5f) << i;
                EXPECT_NEAR(view.centre[i], want[3 + i], 1e-5f) << i;
            }
        }
    }
}

// A view direction parallel to the up vector (0, 1, 0) has no sideways axis, and a look-at matrix
// built from it breaks down. The test therefore asks for some x or z distance between eye and
// centre.
TEST(TunnelTiming, OrbitingCameraNeverLooksAlongItsUpVector) {
    // At t = 0 the formulas put the centre straight below the eye; the view of a moment later stands in.
    for (float t : {0.0f, 1.0f, 2.0f, 4.0f}) {
        SCOPED_TRACE(t);
        const camera view = tunnel_camera(t, 1);
        const float side = std::fabs(view.centre[0] - view.eye[0]) + std::fabs(view.centre[2] - view.eye[2]);
        EXPECT_GT(side, 1e-6f);
        EXPECT_NEAR(view.eye[2], 3.0f, 1e-6f);
        // The roll grows with the fourth power of t / 8, so it is still only 360 / 16 = 22.5
        // degrees at t = 4.
        EXPECT_NEAR(view.roll, 360.0f * std::pow(t / 8.0f, 4.0f), 1e-4f);
    }
    const camera at_zero = tunnel_camera(0.0f, 1);
    EXPECT_NEAR(at_zero.eye[1], 1.045f, 1e-5f);
    // Collapsed moments where t + 0.001 rounds back to t: the search for a later view must end.
    for (float t : {-16777216.0f, -33554432.0f, -1.0e12f}) {
        SCOPED_TRACE(t);
        // These times are multiples of the four-unit orbit, so the eye is right above the centre
        // just as at t = 0, but a small step forward changes nothing in a float. Returning at all
        // is half of the check.
        const camera view = tunnel_camera(t, 1);
        EXPECT_TRUE(std::isfinite(view.eye[0]) && std::isfinite(view.centre[0]));
    }
}

// The rest tube as the loader builds it: ring i, segment k at (sin, 16 - i, cos), texture (k/32, i/32).
static void rest_tube(std::vector<float>& positions, std::vector<float>& texcoords) {
    // Three floats are kept for each texture coordinate as for each position; the third stays
    // zero.
    positions.assign(3 * tube_vertex_count, 0.0f);
    texcoords.assign(3 * tube_vertex_count, 0.0f);
    for (int i = 0; i < tube_ring_count; i++)
        for (int k = 0; k < tube_ring_count; k++) {
            // Vertices run ring by ring, with tube_ring_count as the stride because a ring has as
            // many vertices as there are rings. Segment 32 falls on the same point as segment 0
            // but carries texture 1 instead of 0, which lets the texture close around the tube.
            const int v = 3 * (tube_ring_count * i + k);
            const double theta = 2 * pi * k / 32;
            positions[v] = float(std::sin(theta));
            positions[v + 1] = 16.0f - float(i);
            positions[v + 2] = float(std::cos(theta));
            texcoords[v] = float(k) / 32.0f;
            texcoords[v + 1] = float(i) / 32.0f;
        }
}

// The twist turns by pi per unit of tube time, so whole pairs of units bring it back, while a
// single unit puts every ring on the opposite side, 2 x 0.375 = 0.75 away.
TEST(TunnelTube, TwistRepeatsEveryTwoUnitsOfTubeTimeAndScrollEveryOne) {
    std::vector<float> rest_p, rest_t;
    rest_tube(rest_p, rest_t);
    std::vector<float> p0(rest_p.size()), t0(rest_p.size()), p1(rest_p.size()), t1(rest_p.size());
    const struct {
        float tube_time, later;
        bool same_twist;
    } cases[] = {{0.25f, 1.25f, false}, {0.25f, 2.25f, true}, {3.7f, 4.7f, false}, {3.7f, 7.7f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tube_time << " and " << c.later);
        rewrite_tube(c.tube_time, rest_p.data(), rest_t.data(), p0.data(), t0.data());
        rewrite_tube(c.later, rest_p.data(), rest_t.data(), p1.data(), t1.data());
        // Keeps the largest x or z difference over all vertices. Rings sample the twist in steps
        // of pi / 16, so none need point exactly along an axis: at 3.7 the nearest is a fifth of a
        // step off and gives 0.7494, which is why the tolerance below is 1e-3.
        float twist_gap = 0.0f;
        for (int v = 0; v < tube_vertex_count; v++) {
            // Only the fractional part of the tube time scrolls the texture, so times a whole
            // number of units apart must give equal coordinates, not ones that differ by an
            // integer.
            EXPECT_NEAR(t1[3 * v + 1], t0[3 * v + 1], 1e-4f) << v;
            EXPECT_EQ(t1[3 * v], rest_t[3 * v]) << v;
            EXPECT_EQ(p1[3 * v + 1], rest_p[3 * v + 1]) << v;
            twist_gap = std::fmax(twist_gap, std::fabs(p1[3 * v] - p0[3 * v]));
            twist_gap = std::fmax(twist_gap, std::fabs(p1[3 * v + 2] - p0[3 * v + 2]));
        }
        if (c.same_twist)
            EXPECT_LT(twist_gap, 1e-4f);
        else
            EXPECT_NEAR(twist_gap, 0.75f, 1e-3f);   // half a period: the offset of 0.375 turned over
    }
}

// Each ring is the rest circle scaled by 1.75 with its centre moved 0.375 off the axis. For ring
// 0, segment 0 at 1.3 the phase is 1.3 pi, so x = -0.303 and z = 1.75 - 0.220 = 1.530.
TEST(TunnelTube, RingsAreTheRestRingWidenedAndShiftedByTheTwist) {
    std::vector<float> rest_p, rest_t, p(3 * tube_vertex_count), tc(3 * tube_vertex_count);
    rest_tube(rest_p, rest_t);
    const float tube_time = 1.3f;
    rewrite_tube(tube_time, rest_p.data(), rest_t.data(), p.data(), tc.data());
    // First, middle and last values are enough to catch a wrong stride or a wrong phase step
    // between rings.
    for (int i : {0, 7, 32})
        for (int k : {0, 9, 32}) {
            const int v = 3 * (tube_ring_count * i + k);
            const double phase = pi * tube_time + 2 * pi * i / 32;
            EXPECT_NEAR(p[v], 1.75f * rest_p[v] + 0.375 * std::sin(phase), 1e-5f);
            EXPECT_NEAR(p[v + 2], 1.75f * rest_p[v + 2] + 0.375 * std::cos(phase), 1e-5f);
            EXPECT_NEAR(tc[v + 1], 2.0f * rest_t[v + 1] - 0.3f, 1e-5f);
        }
}

// A piece may lie up to ten box units from the eye on each axis, here 1, 1 and 2.5. The times
// reach before zero and far past the scene's opening, so wrapping has to work for negative and
// large drifts too.
TEST(TunnelDebris, EveryPieceStaysInsideItsWrapBoxAroundTheEye) {
    const float drift[3] = {0.0f, 0.0f, -13.0f}, box[3] = {0.1f, 0.1f, 0.25f};
    const struct {
        float t;
        int variant;
    } cases[] = {{-2.0f, 1}, {0.0f, 1}, {3.3f, 0}, {7.9f, 1}, {14.7f, 0}, {60.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const camera view = tunnel_camera(c.t, c.variant);
        for (int i = 0; i < debris_piece_count; i++) {
            const tunnel_debris_pose pose = debris_piece(i, c.t, view.eye, drift, box, 1.5f);
            for (int a = 0; a < 3; a++) {
                EXPECT_GE(pose.offset[a], -10.0f * box[a] - 1e-5f) << i << " axis " << a;
                EXPECT_LE(pose.offset[a], 10.0f * box[a] + 1e-5f) << i << " axis " << a;
                EXPECT_NEAR(pose.position[a], view.eye[a] + pose.offset[a], 1e-5f);
            }
            EXPECT_TRUE(std::isfinite(pose.scale)) << i;
        }
    }
}

// In 0.02 time units a piece should move 6.5 x 0.02 = 0.13 back. One that wraps jumps forward by
// the box length of 5 less that step, about 4.87, so the limit of 1 separates the two cases
// cleanly.
TEST(TunnelDebris, PiecesStreamBackAlongTheDrift) {
    const float eye[3] = {0.0f, 0.0f, 0.0f}, drift[3] = {0.0f, 0.0f, -13.0f}, box[3] = {0.1f, 0.1f, 0.25f};
    // 6.5 world units per time unit along -z: a small step moves every piece back by that much (mod the box).
    const float t = 5.0f, dt = 0.02f;
    for (int i = 0; i < debris_piece_count; i += 7) {
        const tunnel_debris_pose a = debris_piece(i, t, eye, drift, box, 1.5f);
        const tunnel_debris_pose b = debris_piece(i, t + dt, eye, drift, box, 1.5f);
        const float step = b.offset[2] - a.offset[2];
        if (std::fabs(step) < 1.0f) {   // not just wrapped
            EXPECT_NEAR(step, -6.5f * dt, 0.02f) << i;
        }
    }
}

// The show's resources, loaded once; the profile lines of the loader stay out of the test log.
static void load_show() {
    // GoogleTest allows one stdout capture at a time, so it must be ended below before another can
    // begin.
    testing::internal::CaptureStdout();
    load_test_show();
    testing::internal::GetCapturedStdout();
}

// Every update must start from the untouched rest tube. If it read back its own output, the
// widening by 1.75 would pile up over the 300 frames and the last result could not match the
// first.
TEST(TunnelScene, TubeRewrittenManyTimesGivesTheSameVerticesForTheSameTime) {
    load_show();
    update_tube(4.2f);
    // Copies, not pointers, because the updates that follow write over the mesh arrays.
    const std::vector<float> first(tube_mesh->positions, tube_mesh->positions + 3 * tube_vertex_count);
    const std::vector<float> first_tc(tube_mesh->texcoords, tube_mesh->texcoords + 3 * tube_vertex_count);
    for (int frame = 0; frame < 300; frame++)
        update_tube(4.2f + 0.0173f * float(frame));
    update_tube(4.2f);
    for (int v = 0; v < 3 * tube_vertex_count; v++) {
        // Equality is exact, as the same input runs through the same arithmetic; the assertion
        // stops at the first mismatch instead of reporting thousands.
        ASSERT_EQ(tube_mesh->positions[v], first[size_t(v)]) << v;
        ASSERT_EQ(tube_mesh->texcoords[v], first_tc[size_t(v)]) << v;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TunnelScene, DrawsWithoutGlErrorLeavesTheArenaBalancedAndShowsWallFogAndDebris) {
    load_show();
    const struct {
        float t;
        int variant;
        float brightness;
    } cases[] = {{0.0f, 1, 0.0f}, {4.2f, 1, 8.0f}, {10.2f, 0, 20.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        reset_frame_state(no_fill_colour);
        current_render_target = main_target;
        // Taken just before the draw so that the comparison after it covers the scene's own
        // allocations alone.
        void* mark = tempmalloc(0);
        draw_tunnel_scene(c.t, c.variant, c.brightness);
        EXPECT_EQ(tempmalloc(0), mark);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // The picture is neither one flat colour nor blown out: the wall's texture and the fog both show.
        const int width = int(float(main_target->width) * main_target->scale_s);
        // The picture fills only the scale_s by scale_t part of the target texture, so the
        // read-back is limited to that part.
        const int height = int(float(main_target->height) * main_target->scale_t);
        std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
        // A row of RGB bytes need not be a multiple of four. With the default alignment of 4, GL
        // would pad the rows and could write past the end of the vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        double sum = 0.0, square = 0.0;
        int white = 0;
        for (size_t p = 0; p < rgb.size(); p += 3) {
            const double luma = (rgb[p] + rgb[p + 1] + rgb[p + 2]) / 3.0;
            sum += luma;
            square += luma * luma;
            white += rgb[p] > 250 && rgb[p + 1] > 250 && rgb[p + 2] > 250;
        }
        const double count = double(width) * height;
        // The standard deviation, from the mean of the squares less the square of the mean; a
        // single flat colour would give zero.
        const double mean = sum / count, spread = std::sqrt(square / count - mean * mean);
        EXPECT_GT(mean, 40.0);
        EXPECT_LT(mean, 220.0);
        EXPECT_GT(spread, 12.0);
        // Fewer than a tenth of the pixels may be close to white in all three channels, which
        // fails a frame washed out by its brightness.
        EXPECT_LT(white, int(count / 10));
    }
    current_render_target = nullptr;
}
