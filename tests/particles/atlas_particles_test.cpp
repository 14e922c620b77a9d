// The atlas engine: cell choice and cross-fade weight, what a draw sends, focus levels, its fatal text.
#include "particle_scene.h"
#include "particles/atlas_particles.h"
#include "particles/particle_engine.h"
#include "render/arena.h"
#include "resources/texture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class AtlasParticles : public testing::Test {
protected:
    void SetUp() override {
        view = open_particle_scene();
        atlas = {white_texture, 8, 8};
        profile_reset();
    }
    // A GL error left by any call in a test fails that test here, even when its own expectations
    // hold.
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

    camera view;
    particle_atlas atlas;
};

// Fade times 8 gives a place along the row: its whole part is column a, the next column is b, and
// the weight is one minus the fraction. So 0.3125 gives 2.5: columns 2 and 3 at weight 0.5. The
// row is pnum modulo 8, which turns 9 into 1.
const struct {
    float fade;
    int pnum;
    int column_a, column_b, row;
    float weight;
} cell_cases[] = {
    {0.5f, 0, 4, 5, 0, 1.0f},
    {0.99f, 3, 7, 0, 3, 0.08f},   // the second column wraps
    {0.0f, 9, 0, 1, 1, 1.0f},     // the row wraps
    {0.3125f, 7, 2, 3, 7, 0.5f},
};

}   // namespace

TEST_F(AtlasParticles, FadeAndRowChooseTwoCellsAndTheirWeight) {
    for (const auto& c : cell_cases) {
        const atlas_cell_pair cells = choose_atlas_cells(c.fade, c.pnum, 8, 8);
        EXPECT_EQ(cells.column_a, c.column_a) << c.fade;
        EXPECT_EQ(cells.column_b, c.column_b) << c.fade;
        EXPECT_EQ(cells.row, c.row) << c.pnum;
        EXPECT_NEAR(cells.weight, c.weight, 1e-5) << c.fade;
    }
}

TEST_F(AtlasParticles, DrawSendsCellAOnUnitZeroWithItsWeightAsAlpha) {
    const float position[3] = {0, 0, 0};
    const float colour[3] = {0.5f, 0.25f, 1.0f};
    for (const auto& c : cell_cases) {
        const auto polygons = capture_polygons([&] {
            // The 2.0 scales the colour: red 0.5 is sent as 1.0 and green 0.25 as 0.5. Alpha is
            // not scaled, since it carries the cell weight.
            draw_atlas_particles(&atlas, position, nullptr, nullptr, nullptr, colour, 1, view, &c.fade, &c.pnum, 0.2f,
                                 2.0f, ATLAS_SORT, RS_BLEND_ALPHA);
        });
        ASSERT_FALSE(polygons.empty());
        // Both minimums start above the texture range of 0 to 1, so the first corner replaces
        // them. They end at the cell's low corner: column 7, row 3 gives 0.875 and 0.375.
        float s_min = 2, t_min = 2;
        for (const fed_polygon& polygon : polygons)
            for (const fed_corner& corner : polygon) {
                s_min = std::fmin(s_min, corner.s), t_min = std::fmin(t_min, corner.t);
                EXPECT_NEAR(corner.colour[0], 1.0f, 1e-5);
                EXPECT_NEAR(corner.colour[1], 0.5f, 1e-5);
                EXPECT_NEAR(corner.colour[3], c.weight, 1e-5) << c.fade;
            }
        EXPECT_NEAR(s_min, float(c.column_a) / 8.0f, 1e-5) << c.fade;
        EXPECT_NEAR(t_min, float(c.row) / 8.0f, 1e-5) << c.pnum;
    }
}

TEST_F(AtlasParticles, OptionBitsSelectAsTheParticleEngineDoes) {
    // A particle at z = -12 lies behind the eye and is dropped unless ATLAS_KEEP_ALL or
    // ATLAS_FRONT_TO_BACK is set. In the last case its normal also points away from the eye, and
    // ATLAS_CULL_FACING drops it even with ATLAS_KEEP_ALL.
    const struct {
        float z;   // the eye is at z = -10
        uint32_t flags;
        bool drawn;
    } cases[] = {
        {0.0f, 0, true},
        {-12.0f, 0, false},
        {-12.0f, ATLAS_SORT | ATLAS_ROTATE, false},
        {-12.0f, ATLAS_KEEP_ALL, true},
        {-12.0f, ATLAS_FRONT_TO_BACK, true},
        {-12.0f, ATLAS_CULL_FACING | ATLAS_KEEP_ALL, false},
    };
    const float fade = 0.0f, normal[3] = {0, 0, -1};
    const int pnum = 0;
    for (const auto& c : cases) {
        // Clearing the counts for each case makes the number below 0 or 1 instead of a running
        // total.
        profile_reset();
        const float position[3] = {0, 0, c.z};
        draw_atlas_particles(&atlas, position, normal, nullptr, nullptr, nullptr, 1, view, &fade, &pnum, 0.2f, 1.0f,
                             c.flags, RS_BLEND_ALPHA);
        EXPECT_EQ(profile_calls(particle_draw_scope), c.drawn ? 1 : 0) << c.z << " flags " << c.flags;
    }
}

TEST_F(AtlasParticles, FocusLevelsRunFromTheFocalPlaneToSevenEighths) {
    // In front of the eye the level is the distance of the key from 1, divided by focus_range and
    // capped at 7/8: z = 10 with range 4 gives (2 - 1) / 4 = 0.25. On or behind the eye plane it
    // is 0, not the cap.
    const struct {
        float z;   // key = (z + 10) / 10
        float focus_range;
        float level;
    } cases[] = {
        {0.0f, 1.0f, 0.0f},                             // on the focal plane
        {10.0f, 4.0f, 0.25f},                           // key 2: one eye-centre distance behind it
        {-5.0f, 1.0f, 0.5f},                            // key 0.5: halfway to the eye
        {10.0f, 1.0f, 0.875f},                          // stops at 7/8
        {500.0f, 0.5f, 0.875f}, {-10.0f, 1.0f, 0.0f},   // on the eye plane: not a number
        {-20.0f, 1.0f, 0.0f},                           // behind the eye
    };
    for (const auto& c : cases) {
        // The sideways offset leaves the expected levels unchanged: the key is depth along the
        // view, not distance from the eye.
        const float position[3] = {3.0f, -1.0f, c.z};
        // No level is negative, so a value left unwritten would show.
        float level = -1;
        compute_focus_levels(&atlas, position, &level, 1, view, c.focus_range);
        EXPECT_NEAR(level, c.level, 1e-5) << c.z;
    }
}

TEST_F(AtlasParticles, ArenaTopIsUnchanged) {
    float positions[300], fades[100];
    int rows[100];
    for (int i = 0; i < 100; i++) {
        positions[3 * i] = float(i % 10) - 5.0f, positions[3 * i + 1] = float(i / 10) - 5.0f;
        // Depths run from -15 to -3, which puts particles behind the eye, on its plane at -10 and
        // in front of it within one draw.
        positions[3 * i + 2] = float(i % 13) - 15.0f;
        fades[i] = float(i) / 100.0f, rows[i] = i;
    }
    // Asking for zero bytes returns the arena's top without moving it, so equal pointers before
    // and after mean the draws gave back what they took.
    void* before = tempmalloc(0);
    // Counting to 31 tries each combination of the five lowest flag bits. The positions double as
    // normals, so facing tests have varied directions to work on.
    for (uint32_t flags = 0; flags < 32; flags++)
        draw_atlas_particles(&atlas, positions, positions, nullptr, nullptr, nullptr, 100, view, fades, rows, 0.2f,
                             1.0f, flags, RS_BLEND_ALPHA);
    EXPECT_EQ(tempmalloc(0), before);
}

TEST_F(AtlasParticles, MissingFadebufOrPnumbufIsFatal) {
    // A freshly started child runs SetUp itself and opens its own scene, instead of inheriting the
    // parent's GL state through a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const float position[3] = {0, 0, 0}, fade = 0.0f;
    const int pnum = 0;
    const struct {
        const float* fade;
        const int* pnum;
    } cases[] = {{nullptr, &pnum}, {&fade, nullptr}, {nullptr, nullptr}};
    // Either pointer missing is enough for the exit, and both missing gives the same text.
    for (const auto& c : cases)
        EXPECT_EXIT(draw_atlas_particles(&atlas, position, nullptr, nullptr, nullptr, nullptr, 1, view, c.fade, c.pnum,
                                         1.0f, 1.0f, 0, 0),
                    testing::ExitedWithCode(1), "give me fadebuf and pnumbuf dipshit!");
}

TEST_F(AtlasParticles, AboveTheBufferIsFatalWithoutSorting) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Static storage keeps these arrays off the stack and zeroes them, so all the particles sit at
    // the origin, in front of the eye. With one more than the capacity and no flags set, the limit
    // is shown to hold for unsorted draws too.
    static float positions[3 * (depth_pair_capacity + 1)];
    static float fades[depth_pair_capacity + 1];
    static int rows[depth_pair_capacity + 1];
    EXPECT_EXIT(draw_atlas_particles(&atlas, positions, nullptr, nullptr, nullptr, nullptr, depth_pair_capacity + 1,
                                     view, fades, rows, 1.0f, 1.0f, 0, 0),
                testing::ExitedWithCode(1), "dumbass");
}
