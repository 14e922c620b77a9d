// The clock scene: hand angles from the time of day and the face multiplied by the brightness.
#include "picture_fixture.h"
#include "resources/mesh.h"
#include "scenes/clock.h"

namespace {

// The angles are not wrapped to one turn: the hour hand gains 30 degrees an hour, half a degree a
// minute and 1/120 degree a second, so 12:30:30 gives 360 + 15 + 0.25 = 375.25 and 23:59:59 ends
// just short of 720.
TEST(ClockHands, AnglesFromTheTimeOfDay) {
    struct {
        int h, m, s;
        float hours, minutes, seconds;
    } cases[] = {
        {3, 0, 0, 90.0f, 0.0f, 0.0f},
        {12, 30, 30, 375.25f, 183.0f, 180.0f},
        {0, 0, 59, 0.4916667f, 5.9f, 354.0f},
        {23, 59, 59, 719.99164f, 359.9f, 354.0f},
    };
    for (const auto& c : cases) {
        float angles[3];
        clock_hand_angles(c.h, c.m, c.s, angles);
        EXPECT_FLOAT_EQ(angles[0], c.hours) << c.h << ":" << c.m << ":" << c.s;
        EXPECT_FLOAT_EQ(angles[1], c.minutes) << c.h << ":" << c.m << ":" << c.s;
        EXPECT_FLOAT_EQ(angles[2], c.seconds) << c.h << ":" << c.m << ":" << c.s;
    }
}

using ClockSceneTest = PictureTest;

TEST_F(ClockSceneTest, ZeroBrightnessBlackensTheFace) {
    // These resources are globals, so they are made only when nothing has set plate_mesh yet.
    // White textures leave the plate colour times the brightness as the picture: 0.55 x 255 = 140
    // in blue.
    if (!plate_mesh) {
        plate_mesh = make_tiled_grid_mesh(1, 1, 2.5f, 2.5f, 0);
        stone_texture = make_grey_texture(255);
        clock_base_texture = clock_hours_texture = clock_minutes_texture = clock_seconds_texture =
            make_grey_texture(255);
    }
    struct {
        float brightness;
        int centre_blue;   // the plate colour's blue is 0.55
    } cases[] = {{1.0f, 140}, {0.0f, 0}};
    for (const auto& c : cases) {
        reset_frame_state(nullptr);
        current_render_target = main_target;
        set_viewport();
        // A white background keeps the black expected at zero brightness from being mistaken for
        // an empty picture.
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_clock_scene(0.0f, c.brightness, 3 * 3600);
        unsigned char pixel[4];
        picture_pixel(0.5f, 0.5f, pixel);
        EXPECT_NEAR(pixel[2], c.centre_blue, 3) << "b " << c.brightness;
    }
}

}   // namespace
