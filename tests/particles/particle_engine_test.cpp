// The particle engine on a headless context: selection, batches, draw order, rotation, focus levels, arena.
#include "particle_scene.h"
#include "particles/particle_engine.h"
#include "render/arena.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Drives the particle engine on a headless context and checks which particles it selects, how it
// batches and orders them, and how it turns and textures their quads. Most tests send particles
// through draw(), which returns the polygons caught by GL feedback, and read the profile counters
// for calls and sorts. Others call the rotation, focus and screen axis helpers directly, or look
// into the global depth pair buffer after a draw. SetUp clears the counters, so a test that draws
// several cases and counts each one must clear them again in its loop.
class ParticleEngine : public testing::Test {
protected:
    void SetUp() override {
        view = open_particle_scene();
        profile_reset();
    }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

    // Every particle sent, counted by batches and by the quads that reach the picture.
    std::vector<fed_polygon> draw(const std::vector<float>& positions, const float* colours, uint32_t flags,
                                  const float* rotations = nullptr, float focus_range = 1.0f) {
        // The count comes from the positions, three floats each, so colours must hold four floats
        // per particle and rotations one. The capture leaves out clipped quads, which is why some
        // tests count draw calls instead.
        return capture_polygons([&] {
            draw_particles(positions.data(), nullptr, rotations, nullptr, colours, int(positions.size() / 3), view,
                           white_texture, focus_range, 0.1f, 1.0f, flags, RS_BLEND_ALPHA);
        });
    }

    camera view;
};

}   // namespace

TEST_F(ParticleEngine, CountZeroDrawsNothingAndLeavesTheArena) {
    void* before = tempmalloc(0);
    for (uint32_t flags : {0u, 0xFFu}) {
        // An empty vector may hand over a null pointer, so count 0 has to return before anything
        // is read, with no flag or with all of the low eight set.
        EXPECT_TRUE(draw({}, nullptr, flags).empty());
        EXPECT_EQ(tempmalloc(0), before);
    }
    EXPECT_EQ(profile_calls(particle_draw_scope), 0);
}

TEST_F(ParticleEngine, ParticlesOnOrBehindTheEyePlaneNeedKeepAllOrFrontToBack) {
    // Only red is low here, so the culled case shows that a dim red is enough, whatever the other
    // channels hold.
    const float dim_red[4] = {0.005f, 1, 1, 1};
    const float bright[4] = {1, 1, 1, 1};
    const struct {
        float z;   // the eye is at z = -10
        uint32_t flags;
        const float* colour;
        bool drawn;
    } cases[] = {
        {-10.0f, 0, nullptr, false},
        {-10.0f, PARTICLE_SORT, nullptr, false},
        {-10.0f, PARTICLE_KEEP_ALL, nullptr, true},
        {-10.0f, PARTICLE_FRONT_TO_BACK, nullptr, true},
        {-12.0f, PARTICLE_SORT | PARTICLE_ROTATE, nullptr, false},
        {-12.0f, PARTICLE_KEEP_ALL, nullptr, true},
        {-12.0f, PARTICLE_FRONT_TO_BACK, nullptr, true},
        {-12.0f, PARTICLE_CULL_DIM, bright, false},
        {-9.9f, 0, nullptr, true},
        {-9.9f, PARTICLE_CULL_DIM, bright, true},
        {-9.9f, PARTICLE_CULL_DIM, dim_red, false},
        {-9.9f, PARTICLE_CULL_DIM | PARTICLE_KEEP_ALL, dim_red, true},
        {-9.9f, 0, dim_red, true},   // the dim cull is off
    };
    for (const auto& c : cases) {
        profile_reset();
        draw({0.0f, 0.0f, c.z}, c.colour, c.flags);
        // The draw call is counted rather than the polygons, because a particle kept behind the
        // eye is clipped and would look the same as one that was dropped.
        EXPECT_EQ(profile_calls(particle_draw_scope), c.drawn ? 1 : 0) << "z " << c.z << " flags " << c.flags;
    }
}

TEST_F(ParticleEngine, FacingCullKeepsNormalsTowardTheEyeAndBeatsKeepAll) {
    // The view direction is +z, so the dot product is simply normal_z: 0.2 passes the 0.25 limit
    // and 0.3 does not. The last case faces the eye but lies behind it, and is dropped although
    // PARTICLE_KEEP_ALL is set.
    const struct {
        float normal_z;   // the eye looks along +z
        float z;
        uint32_t flags;
        bool drawn;
    } cases[] = {
        {-1.0f, 0.0f, PARTICLE_CULL_FACING, true},
        {1.0f, 0.0f, PARTICLE_CULL_FACING, false},
        {0.2f, 0.0f, PARTICLE_CULL_FACING, true},   // dot 0.2 <= 0.25
        {0.3f, 0.0f, PARTICLE_CULL_FACING, false},
        {1.0f, 0.0f, PARTICLE_CULL_FACING | PARTICLE_KEEP_ALL | PARTICLE_FRONT_TO_BACK, false},
        {-1.0f, -12.0f, PARTICLE_CULL_FACING | PARTICLE_KEEP_ALL, false},   // behind the eye
    };
    for (const auto& c : cases) {
        profile_reset();
        const float position[3] = {0, 0, c.z};
        const float normal[3] = {0, 0, c.normal_z};
        draw_particles(position, normal, nullptr, nullptr, nullptr, 1, view, white_texture, 1, 0.1f, 1, c.flags,
                       RS_BLEND_ALPHA);
        EXPECT_EQ(profile_calls(particle_draw_scope), c.drawn ? 1 : 0) << c.normal_z << " flags " << c.flags;
    }
}

TEST_F(ParticleEngine, SortedParticlesComeFarToNearInBatchesOf1024) {
    // 1025 particles in view at shuffled depths.
    std::vector<float> positions;
    for (int i = 0; i < 1025; i++) {
        // 389 and 1025 share no factor, so each depth from 0 to 1024 comes up exactly once: 0,
        // 389, 778, then 1167 - 1025 = 142. Without ties, the order of the output is fully
        // determined.
        const int depth = (i * 389) % 1025;
        positions.insert(positions.end(),
                         {float(i % 40) * 0.2f - 4.0f, float(i / 40) * 0.2f - 2.5f, float(depth) * 0.01f});
    }
    const auto polygons = draw(positions, nullptr, PARTICLE_SORT);
    EXPECT_EQ(profile_calls(particle_draw_scope), 2);
    ASSERT_EQ(polygons.size() % 1025, 0u);
    // Feedback may report a quad as more than one polygon, so the tests step by this number. It
    // holds only while no quad is clipped away, hence the grid that stays in view.
    const size_t per_quad = polygons.size() / 1025;
    int out_of_order = 0;
    // Window z grows with distance, so a quad deeper than the one before it is out of order.
    for (size_t q = 1; q < 1025; q++)
        out_of_order += polygons[q * per_quad][0].z > polygons[(q - 1) * per_quad][0].z;
    EXPECT_EQ(out_of_order, 0);
    // The second batch holds the nearest alone.
    EXPECT_NEAR(polygons.back()[0].z, polygons[1024 * per_quad][0].z, 1e-7);
    for (size_t q = 0; q < 1024; q++)
        EXPECT_GT(polygons[q * per_quad][0].z, polygons.back()[0].z);
}

TEST_F(ParticleEngine, ANotANumberPositionLeavesTheOthersInOrder) {
    const float nan = std::nanf("");
    // Three of the five particles are finite, at z 2, 6 and 4, and must come out as 6, 4, 2. The
    // other two have their NaN in x or in y, never in z.
    const std::vector<float> positions = {0, 0, 2, nan, 0, 0, 0.5f, 0, 6, -0.5f, 0, 4, 0, nan, 1};
    for (uint32_t flags : {uint32_t(PARTICLE_SORT), uint32_t(PARTICLE_SORT | PARTICLE_KEEP_ALL)}) {
        const auto polygons = draw(positions, nullptr, flags);
        ASSERT_EQ(polygons.size() % 3, 0u);
        const size_t per_quad = polygons.size() / 3;
        EXPECT_GT(polygons[0][0].z, polygons[per_quad][0].z) << "flags " << flags;
        EXPECT_GT(polygons[per_quad][0].z, polygons[2 * per_quad][0].z) << "flags " << flags;
    }
}

TEST_F(ParticleEngine, EqualKeysDrawTheHigherIndexFirst) {
    // Both particles lie at z = 1, so their keys tie. An unsorted draw walks from the last index
    // down; a sorted one must keep the same order among equals, so that switching the flag does
    // not swap overlapping sprites.
    for (uint32_t flags : {0u, uint32_t(PARTICLE_SORT), uint32_t(PARTICLE_SORT | PARTICLE_ROTATE)}) {
        // Looking along +z, world -x is on the right: index 1 shows right of the centre.
        const auto polygons = draw({2.0f, 0.0f, 1.0f, -2.0f, 0.0f, 1.0f}, nullptr, flags);
        ASSERT_FALSE(polygons.empty());
        EXPECT_GT(centre_x(polygons.front()), 320.0f) << "flags " << flags;
        EXPECT_LT(centre_x(polygons.back()), 320.0f) << "flags " << flags;
    }
}

TEST_F(ParticleEngine, FullBufferSortsBehindTheEye) {
    std::vector<float> positions(3 * size_t(depth_pair_capacity));
    // The z values run from -11 to -20.99, all behind the eye at -10, and take at most 1000
    // different values, so a full buffer also holds many ties.
    for (int i = 0; i < depth_pair_capacity; i++)
        positions[3 * i + 2] = -11.0f - float((i * 7919) % 1000) * 0.01f;
    EXPECT_TRUE(draw(positions, nullptr, PARTICLE_SORT).empty());
    int out_of_order = 0;
    // Nothing is drawn, but the sorted pairs stay in the global buffer after the call, where their
    // ascending keys can be checked.
    for (int i = 1; i < depth_pair_capacity; i++)
        out_of_order += depth_pair_buffer[i].key < depth_pair_buffer[i - 1].key;
    EXPECT_EQ(out_of_order, 0);
    EXPECT_EQ(profile_calls(radix_sort_scope), 1);
}

// Runs in the dying child at exit: the last pair must still hold the mark set before the call.
static void report_untouched_end() {
    if (depth_pair_buffer[depth_pair_capacity - 1].key == -7.0f)
        fprintf(stderr, "buffer untouched\n");
}

static void draw_one_too_many(const std::vector<float>& positions, const camera& view, uint32_t flags) {
    // The mark goes into the last valid slot and the exit handler is registered before the call,
    // because the call is expected to end the process. Pairs written before the count is checked
    // could overwrite the mark, and the handler would then stay silent.
    depth_pair_buffer[depth_pair_capacity - 1] = {-7.0f, -1};
    atexit(report_untouched_end);
    draw_particles(positions.data(), nullptr, nullptr, nullptr, nullptr, depth_pair_capacity + 1, view, white_texture,
                   1, 1, 1, flags, 0);
}

TEST_F(ParticleEngine, OneMoreThanTheBufferIsFatalWithOrWithoutSorting) {
    // The threadsafe style runs the test binary afresh for each child, so the child goes through
    // SetUp again and has its own context and buffer.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<float> positions(3 * size_t(depth_pair_capacity + 1));
    for (uint32_t flags : {uint32_t(PARTICLE_SORT), 0u, uint32_t(PARTICLE_FRONT_TO_BACK)})
        EXPECT_EXIT(draw_one_too_many(positions, view, flags), testing::ExitedWithCode(1),
                    "dumbass(.|\n)*buffer untouched")
            << "flags " << flags;
}

TEST_F(ParticleEngine, RotationValuesGiveTheirTableIndex) {
    particle_rotation_tables tables{};
    build_rotation_tables(tables);
    // The expected values follow from scaling by 1023, truncating toward zero and keeping the low
    // ten bits. For 2.0 that is 2046 & 1023 = 1022; for -0.5 it is -511 & 1023 = 513.
    const struct {
        float turns;
        int index;
    } cases[] = {
        {0.0f, 0}, {1.0f, 1023}, {-1.0f / 1023.0f, 1023}, {0.5f, 511}, {2.0f, 1022}, {-0.5f, 513},
    };
    for (const auto& c : cases)
        EXPECT_EQ(particle_rotation_index(&c.turns, 0, tables), c.index) << c.turns;
    // Without rotations the random entry of the particle's index modulo 1024 stands in.
    EXPECT_EQ(particle_rotation_index(nullptr, 1024 + 5, tables), tables.random[5] & 1023);

    const float right[3] = {1, 0, 0}, up[3] = {0, 1, 0}, p[3] = {0, 0, 0};
    // A full turn has 1024 steps, so 256 is a quarter. The size of sqrt(2) puts the corners at
    // distance 1 along each axis, which makes the expected values whole.
    const struct {
        int r;
        float corner0[2];   // corners 1..3 follow a quarter turn clockwise each
    } turns[] = {{0, {-1, 1}}, {256, {1, 1}}, {512, {1, -1}}};
    for (const auto& t : turns) {
        float corners[12];
        particle_quad_corners(p, right, up, std::sqrt(2.0f), t.r, tables, corners);
        EXPECT_NEAR(corners[0], t.corner0[0], 1e-5) << t.r;
        EXPECT_NEAR(corners[1], t.corner0[1], 1e-5) << t.r;
        // A clockwise quarter turn takes (x, y) to (y, -x): at r = 0, corner 0 at (-1, 1) gives
        // corner 1 at (1, 1). Corners 2 and 3 are the negatives of corners 0 and 1.
        EXPECT_NEAR(corners[3], corners[1], 1e-5) << t.r;
        EXPECT_NEAR(corners[4], -corners[0], 1e-5) << t.r;
        EXPECT_NEAR(corners[6], -corners[0], 1e-5) << t.r;
        EXPECT_NEAR(corners[9], -corners[3], 1e-5) << t.r;
    }
}

TEST_F(ParticleEngine, FocusAtlasLevelPicksCellsAndWeight) {
    // In these cases L = (key - 1) / focus_range. At z = 2.5 the key is 1.25 and L is 0.25, so
    // cell 0 gets weight 1 - 0.25 = 0.75. At z = 30 with range 0.5, L = 3 / 0.5 = 6, a whole level
    // with full weight. Levels past the last cell stay on cell 9.
    const struct {
        float z;   // key = (z + 10) / 10
        float focus_range;
        int cell;   // on unit 0
        float alpha;
    } cases[] = {
        {0.0f, 1.0f, 0, 1.0f},     // on the focal plane
        {2.5f, 1.0f, 0, 0.75f},    // L 0.25
        {10.0f, 0.5f, 2, 1.0f},    // L 2
        {30.0f, 0.5f, 6, 1.0f},    // L 6
        {10.0f, 0.1f, 9, 1.0f},    // L 10
        {30.0f, 0.01f, 9, 1.0f},   // L 300
    };
    for (const auto& c : cases) {
        const auto polygons = draw({0, 0, c.z}, nullptr, PARTICLE_FOCUS_ATLAS, nullptr, c.focus_range);
        ASSERT_FALSE(polygons.empty()) << c.z;
        // The smallest s and t over all corners give the cell's origin and the spread of s its
        // width, so the check does not depend on which corner comes first.
        float s_min = 2, t_min = 2, s_max = -1;
        for (const fed_polygon& polygon : polygons)
            for (const fed_corner& corner : polygon) {
                s_min = std::fmin(s_min, corner.s), t_min = std::fmin(t_min, corner.t);
                s_max = std::fmax(s_max, corner.s);
                EXPECT_NEAR(corner.colour[3], c.alpha, 1e-5) << c.z;
            }
        EXPECT_NEAR(s_min, focus_atlas_cells[c.cell][0], 1e-5) << c.z;
        EXPECT_NEAR(t_min, focus_atlas_cells[c.cell][1], 1e-5) << c.z;
        EXPECT_NEAR(s_max - s_min, focus_atlas_cells[c.cell][2], 1e-5) << c.z;
    }
    // A NaN has no valid conversion to a cell number, so it has to become level 0 before a cell is
    // picked.
    EXPECT_EQ(focus_atlas_level(std::nanf(""), 1.0f), 0.0f);
    EXPECT_EQ(focus_atlas_level(0.0f, 1.0f), 0.0f);
}

TEST_F(ParticleEngine, ArenaTopIsUnchangedAfterManyDraws) {
    std::vector<float> positions, normals, colours;
    // Depths run from -12 to -2, across the eye plane, normals alternate, and a third of the reds
    // are 0. Each cull thus has particles to drop and to keep.
    for (int i = 0; i < 3000; i++) {
        positions.insert(positions.end(), {float(i % 50) * 0.1f - 2.5f, float(i / 50) * 0.1f - 3.0f,
                                           float(i % 7) - 12.0f + float(i % 5)});
        normals.insert(normals.end(), {0, 0, (i & 1) ? 1.0f : -1.0f});
        colours.insert(colours.end(), {float(i % 3) * 0.5f, 1, 1, 1});
    }
    void* before = tempmalloc(0);
    // Steps of 3 give 86 flag sets, in which each of the eight low bits is both set and clear.
    for (uint32_t flags = 0; flags < 256; flags += 3)
        draw_particles(positions.data(), normals.data(), nullptr, nullptr, colours.data(), 3000, view, white_texture,
                       0.5f, 0.05f, 1, flags, RS_BLEND_ALPHA);
    EXPECT_EQ(tempmalloc(0), before);
}

// The quads face the camera along the axes set_camera's modelview holds, to the bit, for views of every kind: the
// show's default, tilted ups, an up not perpendicular to the view, near-vertical views, far and near eyes, and
// under the scale the field's bursts are drawn with.
TEST_F(ParticleEngine, ScreenAxesAreTheModelviewsRowsToTheBit) {
    uint32_t state = 12345;
    auto unit = [&state] {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the result is at least 0 and stays below 1. The
        // fixed seed repeats the same views on each run.
        return float(double(state >> 8) / double(1 << 24));
    };
    std::vector<camera> views = {make_default_camera(10.0f), make_default_camera(1.0f)};
    for (int k = 0; k < 500; k++) {
        camera view = make_default_camera(1.0f);
        const float reach = k % 3 == 0 ? 0.01f : k % 3 == 1 ? 5.0f : 300.0f;
        for (int i = 0; i < 3; i++) {
            view.eye[i] = reach * (2.0f * unit() - 1.0f);
            view.centre[i] = reach * (2.0f * unit() - 1.0f);
            view.up[i] = 2.0f * unit() - 1.0f;
        }
        if (k % 5 == 0)
            view.centre[0] = view.eye[0], view.centre[2] = view.eye[2];   // straight up or down
        views.push_back(view);
    }
    const float squash[3] = {8.0f, 0.05f, 8.0f};   // the field's bursts
    for (size_t v = 0; v < views.size(); v++) {
        const camera& seen = views[v];
        const bool squashed = v % 2 == 1;
        set_camera(seen);
        // Scaling after set_camera multiplies the modelview's columns, so its rows are no longer
        // unit vectors and have to be normalised below.
        if (squashed)
            glScalef(squash[0], squash[1], squash[2]);
        float m[16], right[3], up[3];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        camera_screen_axes(seen, squashed ? squash : nullptr, right, up);
        // GL stores matrices by column, so elements 0, 4, 8 form the first row, the screen's right
        // axis, and 1, 5, 9 the second, its up axis.
        const float from_gl[2][3] = {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}};
        for (int axis = 0; axis < 2; axis++) {
            float expected[3];
            std::memcpy(expected, from_gl[axis], sizeof expected);
            // ASSERT_EQ allows no tolerance, so the order of this sum and the division by the
            // length matter: rearranging either here or in camera_screen_axes can change the last
            // bit.
            const float length =
                std::sqrt(expected[0] * expected[0] + expected[1] * expected[1] + expected[2] * expected[2]);
            for (int i = 0; i < 3; i++) {
                expected[i] /= length;
                ASSERT_EQ(expected[i], (axis ? up : right)[i]) << "axis " << axis << " component " << i;
            }
        }
    }
}
