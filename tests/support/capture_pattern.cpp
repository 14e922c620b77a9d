// capture_pattern.cpp -- a stand-in picture that changes with every frame
#include "capture_pattern.h"

#include "render/gl.h"

#include <algorithm>
#include <cmath>

// Draws a full-window colour ramp and a white bar from the time alone, so equal times give equal
// pictures. hue_colour takes the three channels from cosines a third of a turn apart. A GL context
// must be current; the matrices are left at identity, and depth test, texturing and blending off.
static void hue_colour(double turns, float alpha) {
    const double angle = 2.0 * M_PI * turns;
    glColor4f(float(0.5 + 0.5 * std::cos(angle)), float(0.5 + 0.5 * std::cos(angle - 2.0 * M_PI / 3.0)),
              float(0.5 + 0.5 * std::cos(angle + 2.0 * M_PI / 3.0)), alpha);
}

void draw_capture_test_pattern(double seconds) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A quarter turn a second, so the colours repeat every 4 seconds.
    const double turn = std::fmod(seconds * 0.25, 1.0);
    glBegin(GL_QUADS);
    hue_colour(turn, 1.0f);
    glVertex2f(-1.0f, -1.0f);
    hue_colour(turn + 0.5, 1.0f);
    glVertex2f(1.0f, -1.0f);
    hue_colour(turn + 0.25, 1.0f);
    glVertex2f(1.0f, 1.0f);
    hue_colour(turn + 0.75, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    // The bar sweeps left to right once a second, so a dropped or repeated frame shows.
    const float x = float(std::fmod(seconds, 1.0) * 2.0 - 1.0);
    // Clip space is 2 units wide, so 4 / width is 2 pixels and the bar is 4 pixels across: 0.00625
    // at width 640. The floor of 8 also keeps a zero width from dividing.
    const float half_width = 4.0f / float(std::max(viewport[2], 8));
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glVertex2f(x - half_width, -1.0f);
    glVertex2f(x + half_width, -1.0f);
    glVertex2f(x + half_width, 1.0f);
    glVertex2f(x - half_width, 1.0f);
    glEnd();
}
