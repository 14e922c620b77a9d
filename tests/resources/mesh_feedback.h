// mesh_feedback.h -- what a display list draws, read back through GL feedback mode
#pragma once
#include "render/gl.h"

#include <vector>

struct fed_vertex {
    float position[3];   // object coordinates (the capture's view is the identity within +-100)
    float colour[4];
    float texcoord[2];   // unit 0, after its texture matrix
};

// Calls list under a 200 x 200 orthographic view of -100..100 with lighting and culling off and returns the
// vertices of every polygon it draws, in order.
inline std::vector<fed_vertex> capture_list(unsigned list) {
    static GLfloat buffer[1 << 20];
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, 200, 200);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-100, 100, -100, 100, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glFeedbackBuffer(GLsizei(sizeof buffer / sizeof buffer[0]), GL_3D_COLOR_TEXTURE, buffer);
    glRenderMode(GL_FEEDBACK);
    glCallList(list);
    const GLint count = glRenderMode(GL_RENDER);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();

    std::vector<fed_vertex> vertices;
    for (GLint i = 0; i < count;) {
        if (buffer[i++] != GL_POLYGON_TOKEN)
            break;
        const int corners = int(buffer[i++]);
        for (int c = 0; c < corners; c++, i += 11) {
            const GLfloat* v = buffer + i;
            vertices.push_back({{v[0] - 100.0f, v[1] - 100.0f, (1.0f - 2.0f * v[2]) * 100.0f},
                                {v[3], v[4], v[5], v[6]},
                                {v[7] / v[10], v[8] / v[10]}});
        }
    }
    return vertices;
}
