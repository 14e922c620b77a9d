// clock.cpp -- the wall clock scene
#include "scenes/clock.h"

#include "render/gl.h"
#include "core/numbers.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/loader.h"

#include <cmath>

void clock_hand_angles(int hours, int minutes, int seconds, float angles[3]) {
    const float second_hand = 6.0f * float(seconds);
    const float minute_hand = 6.0f * float(seconds) / 60.0f + 6.0f * float(minutes);
    angles[0] = minute_hand / 12.0f + 30.0f * float(hours);
    angles[1] = minute_hand;
    angles[2] = second_hand;
}

void draw_clock_scene(float t, float brightness, int clock_seconds) {
    const double tau = pi * double(t);
    camera view = make_default_camera(1.0f);
    view.eye[0] = 0.2f * wave(1.3 * tau);
    view.eye[1] = 0.4f * float(std::cos(1.1 * tau));
    view.eye[2] = 0.2f * float(std::cos(1.2 * tau)) + 0.7f;
    view.centre[0] = view.centre[1] = view.centre[2] = 0.0f;
    view.up[0] = 0.0f;
    view.up[1] = 1.0f;
    view.up[2] = 0.0f;
    view.near_plane = 0.05f;
    view.far_plane = 100.0f;
    view.fov = 55.0f + 10.0f * wave(0.3785 * tau);
    view.roll = 0.0f;
    set_camera(view);

    float angles[3];
    clock_hand_angles(clock_seconds / 3600, clock_seconds / 60 % 60, clock_seconds % 60, angles);

    glPushMatrix();
    glColor4f(0.375f, 0.4325f, 0.55f, 1.0f);
    // Sets the stone slightly behind the face and hands, which share the plane z = 0, so they pass
    // the depth test against it.
    glTranslatef(0.0f, 0.0f, -0.0025f);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    bind_texture(stone_texture, 0);
    draw_mesh_list(plate_mesh, 0);
    glPopMatrix();

    set_capability(GL_FOG, false);
    glDisable(GL_LIGHTING);

    const uint32_t multiplied = RS_BLEND_MULTIPLY | RS_NO_DEPTH_WRITE | RS_NO_CULL;
    const texture_record* hands[3] = {clock_hours_texture, clock_minutes_texture, clock_seconds_texture};
    glPushMatrix();
    glColor4f(brightness, brightness, brightness, 1.0f);
    glScalef(0.5f, 0.5f, 0.5f);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    for (int hand = 0; hand < 3; hand++) {
        glPushMatrix();
        // The negative axis makes positive angles run clockwise for the viewer. The narrowing
        // below applies to the mesh before this turn, so a hand keeps its shape at every angle.
        glRotatef(angles[hand], 0.0f, -1.0f, 0.0f);
        glScalef(0.0625f, 1.0f, 1.0f);
        bind_texture(hands[hand], 0);
        draw_mesh_list(plate_mesh, multiplied);
        glPopMatrix();
    }
    glPushMatrix();
    bind_texture(clock_base_texture, 0);
    draw_mesh_list(plate_mesh, multiplied);
    glPopMatrix();
    glPopMatrix();
}
