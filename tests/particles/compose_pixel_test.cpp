// Pixels on the headless context: sorted alpha sprites compose far to near whatever their order in the arrays,
// and atlas sprites mix their two cells.
#include "particle_scene.h"
#include "particles/atlas_particles.h"
#include "particles/particle_engine.h"
#include "resources/texture.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ParticleComposition, SortedSpritesComposeFarToNear) {
    const camera view = open_particle_scene();
    const float near_z = -5.0f, far_z = 5.0f;   // the eye is at z = -10
    const struct {
        bool near_first;   // order in the arrays
        float near_alpha;
        uint32_t flags;
        uint8_t rgb[3];
    } cases[] = {
        {true, 1.0f, PARTICLE_SORT, {0, 255, 0}},
        {false, 1.0f, PARTICLE_SORT, {0, 255, 0}},
        {true, 0.5f, PARTICLE_SORT | PARTICLE_ROTATE, {128, 128, 0}},
        {false, 0.5f, PARTICLE_SORT | PARTICLE_ROTATE, {128, 128, 0}},
        // Unsorted, the arrays are walked from the last particle: the order decides.
        {true, 1.0f, 0, {0, 255, 0}},
        {false, 1.0f, 0, {255, 0, 0}},
    };
    for (const auto& c : cases) {
        const float near_sprite[7] = {0, 0, near_z, 0, 1, 0, c.near_alpha};   // position, RGBA
        const float far_sprite[7] = {0, 0, far_z, 1, 0, 0, 1};
        const float* first = c.near_first ? near_sprite : far_sprite;
        const float* second = c.near_first ? far_sprite : near_sprite;
        const float positions[6] = {first[0], first[1], first[2], second[0], second[1], second[2]};
        const float colours[8] = {first[3], first[4], first[5], first[6], second[3], second[4], second[5], second[6]};

        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_particles(positions, nullptr, nullptr, nullptr, colours, 2, view, white_texture, 1.0f, 3.0f, 1.0f, c.flags,
                       RS_BLEND_ALPHA | RS_NO_DEPTH);
        glFinish();
        unsigned char pixel[4];
        read_pixel(320, 240, pixel);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(pixel[k], c.rgb[k], 2) << "near first " << c.near_first << " alpha " << c.near_alpha
                                               << " flags " << c.flags << " channel " << k;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(ParticleComposition, AtlasSpritesMixTheirTwoCellsByWeight) {
    const camera view = open_particle_scene();
    // Two cells side by side: red, then blue; one row.
    texture_record* sheet = create_texture_record(2, 1, 1.0f, 1.0f, 1.0f, TEX_NO_MIPMAP);
    const unsigned char texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    particle_atlas atlas = {sheet, 2, 1};
    const struct {
        float fade;
        float tint[3];
        uint8_t rgb[3];
    } cases[] = {
        {0.0f, {1, 1, 1}, {255, 0, 0}},      {0.5f, {1, 1, 1}, {0, 0, 255}}, {0.25f, {1, 1, 1}, {128, 0, 128}},
        {0.75f, {1, 1, 1}, {128, 0, 128}},     // blue, then red again past the last column
        {0.125f, {0.5f, 1, 1}, {96, 0, 64}},   // 3/4 red, 1/4 blue, tinted
    };
    for (const auto& c : cases) {
        const float position[3] = {0, 0, 0};
        const int row = 0;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_atlas_particles(&atlas, position, nullptr, nullptr, nullptr, c.tint, 1, view, &c.fade, &row, 3.0f, 1.0f, 0,
                             uint32_t(RS_NO_DEPTH) | TEX_NEAREST);
        glFinish();
        unsigned char pixel[4];
        read_pixel(320, 240, pixel);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(pixel[k], c.rgb[k], 2) << "fade " << c.fade << " channel " << k;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
