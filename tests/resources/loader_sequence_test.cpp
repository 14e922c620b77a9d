// The loading sequence on the show's real data: bar steps, globals, the random field and a missing file.
#include "core/screen.h"
#include "gl_context.h"
#include "render/arena.h"
#include "render/cg_registry.h"
#include "render/frame.h"
#include "render/gl.h"
#include "resources/loader.h"
#include "scenes/field.h"
#include "resources/mesh.h"
#include "resources/procedural.h"
#include "resources/texture.h"
#include "screen_globals.h"
#include "temp_dir.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// What one run of load_resources left behind, for the tests to read.
struct load_run {
    int bar_steps;
    // The value of random_state just before the load; the replay starts from it to reproduce the
    // loader's draws.
    uint32_t random_before;
    int first_undrawn, undrawn;   // the resources it held that nothing draws: where they start, how many
};

// The shared sequence, replayed on its own.
struct replay {
    uint32_t state;
    // A linear congruential step, wrapping at 2^32 by the unsigned type, then scaled to 0..1: from
    // state 0 the next is 1, which gives 1 / 4294967296. The cases compare floats exactly, so the
    // arithmetic and the rounding to float have to stay the same as the loader's.
    float unit() {
        state = state * 69069u + 1u;
        return float(double(state) / 4294967296.0);
    }
};

}   // namespace

static void open_show_context() {
    open_test_gl_context();
    set_monitor_aspect(4.0f / 3.0f);
    // The copy has to cover the picture, whose size follows the aspect, so the aspect is set
    // first.
    update_copy_size();
}

// Loads the real data once per process, on the first call, and hands the same record to later
// callers. The cases therefore share the resources and must not change what another one reads, and
// each calls this first so that it can also run alone.
static const load_run& loaded_show() {
    static load_run run;
    static bool done;
    if (!done) {
        open_show_context();
        // The loader's output is swallowed. The capture has to be ended below, as googletest
        // allows one at a time.
        testing::internal::CaptureStdout();
        run.random_before = random_state;
        const int steps = loading_bar_steps();
        run.first_undrawn = undrawn_resource_count;
        load_resources();
        run.bar_steps = loading_bar_steps() - steps;
        run.undrawn = undrawn_resource_count - run.first_undrawn;
        testing::internal::GetCapturedStdout();
        done = true;
    }
    return run;
}

class LoaderSequence : public testing::Test {
protected:
    saved_screen_globals saved_screen;
    // The death test below then runs in a freshly started process instead of a plain fork, which
    // would carry over the open GL context and any threads of the driver.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
};

TEST_F(LoaderSequence, MakesFiftySixBarStepsAndFillsEveryGlobal) {
    EXPECT_EQ(loaded_show().bar_steps, 56);
    const texture_record* textures[] = {
        titlescreen_texture, end_texture,       teksti_texture,         noise1_texture,        stone_texture,
        suolib_texture,      suolib2_texture,   clock_base_texture,     clock_seconds_texture, clock_minutes_texture,
        clock_hours_texture, skysphere_texture, olay2_texture,          metal_texture_a,       metal_texture_b,
        tube_colour_texture, tube_normal_map,   field_particle_texture, stone_plain_texture,   main_target,
        second_target,
    };
    for (const texture_record* texture : textures) {
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(glIsTexture(texture->gl_name));
    }
    // Both are read from data/metal.jpg, yet each has to be a texture of its own.
    EXPECT_NE(metal_texture_a->gl_name, metal_texture_b->gl_name);
    EXPECT_LT(teksti_texture->scale_t, 0.0f);
    EXPECT_GT(titlescreen_texture->scale_t, 0.0f);
    for (const particle_atlas* atlas : {fire_atlas, dust_atlas}) {
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->columns, 8);
        EXPECT_EQ(atlas->rows, 8);
    }
    ASSERT_NE(glow_pyramid, nullptr);
    EXPECT_GT(glow_pyramid->count, 1);
    EXPECT_GT(cg_ps_mondeview_bri, 0);

    // The tube is a grid of 33 x 33 = 1089 vertices, giving 32 x 32 cells of two triangles, 2048
    // in all.
    const struct {
        const mesh_record* mesh;
        int vertices, triangles;
    } meshes[] = {{ring_mesh, 1528, 3012}, {sky_dome_mesh, 323, 528}, {debris_mesh_1, 19, 24},
                  {debris_mesh_2, 19, 24}, {debris_mesh_3, 44, 72},   {tube_mesh, 33 * 33, 2 * 32 * 32},
                  {plate_mesh, 4, 2}};
    for (const auto& m : meshes) {
        ASSERT_NE(m.mesh, nullptr);
        EXPECT_EQ(m.mesh->vertex_count, m.vertices);
        EXPECT_EQ(m.mesh->triangle_count, m.triangles);
        EXPECT_TRUE(glIsList(m.mesh->display_list));
        int not_unit = 0;
        for (int v = 0; v < m.mesh->vertex_count; v++) {
            const float* n = m.mesh->normals + 3 * v;
            // Written as the negation of a less-than so that a NaN normal counts as bad: its
            // comparison is false.
            not_unit += !(std::fabs(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] - 1.0f) < 1e-4f);
        }
        EXPECT_EQ(not_unit, 0) << "mesh of " << m.vertices << " vertices";
    }
    EXPECT_EQ(plate_mesh->positions[0], -1.25f);

    // The 18 rows nothing draws are held as well, each its own resource.
    ASSERT_EQ(loaded_show().undrawn, 18);
    const void* const* first = undrawn_resources + loaded_show().first_undrawn;
    // A set drops repeats, so a size of 18 means 18 different pointers. The count is asserted
    // first because this range reads 18 entries.
    const std::set<const void*> undrawn(first, first + 18);
    EXPECT_EQ(undrawn.count(nullptr), 0u);
    EXPECT_EQ(undrawn.size(), 18u);
    EXPECT_EQ(undrawn.count(clock_base_texture), 0u) << "the first clock set is the one not drawn";
}

TEST_F(LoaderSequence, TubeRestCopiesHoldTheBuiltShape) {
    loaded_show();
    const int values = 3 * tube_mesh->vertex_count;
    ASSERT_EQ(values, 3 * 1089);
    // The copies must have storage of their own, or the loop below would compare an array with
    // itself.
    EXPECT_NE(tube_rest_positions, tube_mesh->positions);
    EXPECT_NE(tube_rest_texcoords, tube_mesh->texcoords);
    for (int i = 0; i < values; i++) {
        ASSERT_EQ(tube_rest_positions[i], tube_mesh->positions[i]) << i;
        ASSERT_EQ(tube_rest_texcoords[i], tube_mesh->texcoords[i]) << i;
    }
}

TEST_F(LoaderSequence, ImpactsStartLateEnoughAndStayInsideTheirDisc) {
    loaded_show();
    for (const field_impact& impact : field_impacts) {
        EXPECT_GE(impact.start, 2.0f);
        // start is 10 u + 2 and duration 0.3 u + 0.3 for a draw u from 0 to 1: u = 0.5 gives 7 and
        // 0.45.
        EXPECT_LT(impact.start, 12.0f);
        EXPECT_GE(impact.duration, 0.3f);
        EXPECT_LT(impact.duration, 0.6f);
        EXPECT_LE(std::sqrt(impact.x * impact.x + impact.z * impact.z), 3.4f + 1e-6f);
    }
}

TEST_F(LoaderSequence, ParticlesCoverTheDiscWithTheOuterRingGrowing) {
    loaded_show();
    rest_field_particles();   // as start-up does after loading
    ASSERT_EQ(field_particle_count, 10000);
    // Counts the particles beyond radius 3. With even cover their share is (16 - 9) / 16, or 4375
    // of 10000, with a standard deviation near 50, so the margin of 250 is about five of them.
    int outer = 0;
    for (int i = 0; i < field_particle_count; i++) {
        const float* p = field_positions[i];
        // Rounded the same way as the radius test in the replay below, so the limit of 4 holds
        // without a margin.
        const float d = float(std::sqrt(double(p[0] * p[0] + p[2] * p[2])));
        ASSERT_LE(d, 4.0f);
        ASSERT_EQ(p[1], 0.0f);
        for (int axis = 0; axis < 3; axis++)
            ASSERT_EQ(field_base_positions[i][axis], p[axis]);
        ASSERT_EQ(field_base_sizes[i], field_sizes[i]);
        ASSERT_EQ(field_rotations[i], float(std::sin(27.9741 * i)));
        // Sizes beyond radius 3 carry a factor (d - 3) * 4, growing from 0 at the ring's inner
        // edge to 4 at radius 4. Dividing it out gives the base size: at d = 3.5 a stored 1.6 is
        // 1.6 / 2 = 0.8.
        const float base = d > 3.0f ? field_sizes[i] / ((d - 3.0f) * 4.0f) : field_sizes[i];
        EXPECT_GE(base, 0.65f - 1e-5f) << i;
        EXPECT_LE(base, 1.0f + 1e-5f) << i;
        outer += d > 3.0f;
    }
    // The ring 3..4 is 7/16 of the disc's area.
    EXPECT_NEAR(outer, 4375, 250);
}

TEST_F(LoaderSequence, RandomDrawsFollowTheSequenceOrder) {
    const load_run& run = loaded_show();
    replay sequence{run.random_before};
    for (int draw = 0; draw < 2 * 256 * 256; draw++)   // the noise texture comes first
        sequence.unit();
    for (const field_impact& impact : field_impacts) {
        float x, z;
        // Points outside the disc are thrown away, so the number of draws varies: x = 3, z = 2
        // lies at 3.61, beyond 3.4, and costs at least two more draws. The order, x before z, and
        // the limit have to match the loader, or everything after them shifts.
        do {
            x = 8.0f * sequence.unit() - 4.0f;
            z = 8.0f * sequence.unit() - 4.0f;
        } while (float(std::sqrt(double(x * x + z * z))) > 3.4f);
        ASSERT_EQ(impact.x, x);
        ASSERT_EQ(impact.z, z);
        ASSERT_EQ(impact.start, 10.0f * sequence.unit() + 2.0f);
        ASSERT_EQ(impact.duration, 0.3f * sequence.unit() + 0.3f);
    }
    for (int i = 0; i < field_particle_count; i++) {
        float x, z;
        do {
            x = 8.0f * sequence.unit() - 4.0f;
            z = 8.0f * sequence.unit() - 4.0f;
        } while (float(std::sqrt(double(x * x + z * z))) > 4.0f);
        ASSERT_EQ(field_base_positions[i][0], x) << i;
        ASSERT_EQ(field_base_positions[i][2], z) << i;
        // One more draw per particle. Its value is not compared here, but leaving it out would
        // shift the next particle's x.
        sequence.unit();
    }
    // Equal only if the load draws nothing after the particles and no case has used random_state
    // since.
    EXPECT_EQ(random_state, sequence.state);
}

TEST_F(LoaderSequence, AMissingUndrawnImageStillStopsTheProgram) {
    const temp_dir scratch("tesk_loader");
    const std::string& dir = scratch.path;
    std::filesystem::create_directories(dir + "/data");
    // Links the rest of the data, so that quarterrim.jpg is the one file taken away from the
    // loader. TESK_BINARY_DIR has to be an absolute path, since a relative link would be followed
    // from the scratch directory.
    for (const auto& entry : std::filesystem::directory_iterator(TESK_BINARY_DIR "/data"))
        if (entry.path().filename() != "quarterrim.jpg")
            std::filesystem::create_symlink(entry.path(), dir + "/data/" + entry.path().filename().string());
    // The block runs in a child process, so neither the change of directory nor the loader's exit
    // touches this one. The message is matched against the child's stderr.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(dir);
            open_show_context();
            load_resources();
        },
        testing::ExitedWithCode(1), "data/quarterrim.jpg not found");
}

// Every image row the show reads: which file gives the colour and which the alpha, and the sign of the T scale.
// Checked on the texels and scales the loader left, so a swapped pair or a flipped sign shows.
TEST_F(LoaderSequence, EveryImageRowHasItsPairSignAndAlpha) {
    loaded_show();
    const struct {
        const char* name;
        const texture_record* record;
        const char* colour;
        const char* alpha;   // null: opaque
        float t_sign;
    } rows[] = {
        {"titlescreen", titlescreen_texture, "data/titlescreen.jpg", nullptr, 1},
        {"end", end_texture, "data/end.jpg", nullptr, 1},
        {"teksti", teksti_texture, "data/teksti.jpg", nullptr, -1},
        {"noise1", noise1_texture, "data/noise1.jpg", "data/noise1.jpg", -1},
        {"stone", stone_texture, "data/stone.jpg", "data/stone.jpg", -1},
        {"suolib", suolib_texture, "data/suolib.jpg", "data/suolib.jpg", -1},
        {"suolib2", suolib2_texture, "data/suolib2.jpg", "data/suolib2.jpg", -1},
        {"clockbase", clock_base_texture, "data/clockbase.jpg", nullptr, 1},
        {"clockseconds", clock_seconds_texture, "data/clockseconds.jpg", nullptr, 1},
        {"clockminutes", clock_minutes_texture, "data/clockminutes.jpg", nullptr, 1},
        {"clockhours", clock_hours_texture, "data/clockhours.jpg", nullptr, 1},
        {"skysphere", skysphere_texture, "data/skysphere1.jpg", "data/skysphere1a.jpg", 1},
        {"olay2", olay2_texture, "data/olay2.jpg", nullptr, -1},
        {"metal a", metal_texture_a, "data/metal.jpg", nullptr, 1},
        {"metal b", metal_texture_b, "data/metal.jpg", nullptr, 1},
        {"fire atlas", fire_atlas->texture, "data/explotex1.jpg", "data/explotex1b_a.jpg", 1},
        {"dust atlas", dust_atlas->texture, "data/dust1a.jpg", "data/dust1a.jpg", 1},
        {"stone plain", stone_plain_texture, "data/stone.jpg", nullptr, 1},
        {"tube colour", tube_colour_texture, "data/suolib2.jpg", nullptr, 1},
        {"tube normals", tube_normal_map, "data/suolin2.jpg", nullptr, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.record, nullptr);
        EXPECT_EQ(row.record->scale_t > 0.0f ? 1.0f : -1.0f, row.t_sign);
        EXPECT_GT(row.record->scale_s, 0.0f);
        int width = 0, height = 0, texture_width = 0, texture_height = 0;
        uint8_t* image = load_rgba_image(row.colour, row.alpha, &width, &height);
        const std::vector<uint8_t> texels = read_texture_level(row.record->gl_name, 0, &texture_width, &texture_height);
        // The texture may be larger than the image but not smaller: the loops below index the
        // texels by the image's size and would run past the end.
        ASSERT_GE(texture_width, width);
        ASSERT_GE(texture_height, height);
        // The image's rows lie in the texture's first rows: compare each channel's mean over that area.
        double image_mean[4] = {}, texture_mean[4] = {};
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                for (int c = 0; c < 4; c++) {
                    // Each buffer has its own row length: a 640-wide image in a 1024-wide texture
                    // has row 1 at byte 2560 in the one and 4096 in the other.
                    image_mean[c] += image[4 * (size_t(y) * width + x) + c];
                    texture_mean[c] += texels[4 * (size_t(y) * texture_width + x) + c];
                }
        std::free(image);
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(texture_mean[c] / (double(width) * height), image_mean[c] / (double(width) * height), 1.0)
                << "channel "
                << "RGBA"[c];
    }
}
