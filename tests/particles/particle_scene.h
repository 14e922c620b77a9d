// particle_scene.h -- a headless view for the particle tests and what a draw sends, read through GL feedback
#pragma once
#include "gl_context.h"
#include "core/profile.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/procedural.h"
#include "core/screen.h"

#include <vector>

// The whole 640 x 480 window at 4:3; the camera looks from z = -10 at the origin along +z.
inline camera open_particle_scene() {
    open_test_gl_context();
    monitor_aspect = 4.0f / 3.0f;
    letterbox_scale = 1.0f;
    current_render_target = nullptr;
    if (!white_texture)
        white_texture = make_solid_texture(1, 1, 255, 255, 255, 255, 1.0f, 1.0f, 1.0f, TEX_NO_MIPMAP);
    const camera view = make_default_camera(10.0f);
    set_camera(view);
    return view;
}

struct fed_corner {
    float x, y, z;   // window coordinates, z = depth 0..1
    float colour[4];
    float s, t;   // unit 0
};
using fed_polygon = std::vector<fed_corner>;

// The polygons draw() sends through the pipeline, in order (clipped ones are missing).
template <class F>
std::vector<fed_polygon> capture_polygons(F draw) {
    static std::vector<GLfloat> buffer(1 << 22);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint count = glRenderMode(GL_RENDER);
    std::vector<fed_polygon> polygons;
    for (GLint i = 0; i < count;) {
        if (buffer[i++] != GL_POLYGON_TOKEN)
            break;
        const int corners = int(buffer[i++]);
        fed_polygon polygon;
        for (int c = 0; c < corners; c++, i += 11) {
            const GLfloat* v = buffer.data() + i;
            polygon.push_back({v[0], v[1], v[2], {v[3], v[4], v[5], v[6]}, v[7] / v[10], v[8] / v[10]});
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

inline float centre_x(const fed_polygon& polygon) {
    float sum = 0;
    for (const fed_corner& c : polygon)
        sum += c.x;
    return sum / float(polygon.size());
}
