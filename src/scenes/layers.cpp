// layers.cpp -- picture layers and frame echoes
#include "scenes/layers.h"

#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/loader.h"
#include "resources/texture.h"

#include <cmath>

static void draw_layer(const texture_record* texture, float u, float v, float zoom, float sx, float sy, float angle,
                       const float colour[4], uint32_t draw_flags, bool taller_when_turned) {
    push_render_state();
    set_render_state(draw_flags);
    bind_texture(texture, draw_flags);
    set_overlay_state(draw_flags);
    if (taller_when_turned && angle != 0.0f)
        glScalef(1.0f, 1.3333334f, 1.0f);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(texture->scale_s, texture->scale_t, 1.0f);
    glTranslatef(u, v, 0.0f);
    glTranslatef(0.5f, 0.5f, 0.0f);
    glScalef(sx / zoom, sy / zoom, 1.0f);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    glTranslatef(-0.5f, -0.5f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    glColor4f(colour[0], colour[1], colour[2], colour[3]);
    draw_fullscreen_quad();
    pop_render_state();
}

void draw_picture_layer(const texture_record* texture, float u, float v, float zoom, float sx, float sy, float angle,
                        float r, float g, float b, float alpha, uint32_t draw_flags) {
    const float colour[4] = {r * alpha, g * alpha, b * alpha, alpha};
    draw_layer(texture, u, v, zoom, sx, sy, angle, colour, draw_flags, false);
}

void draw_texture_layer(const texture_record* texture, float u, float v, float zoom, float sx, float sy, float angle,
                        float level, uint32_t draw_flags) {
    const bool alpha_blend = (draw_flags & RS_BLEND_ALPHA) != 0;
    const float colour[4] = {alpha_blend ? 1.0f : level, alpha_blend ? 1.0f : level, alpha_blend ? 1.0f : level, level};
    draw_layer(texture, u, v, zoom, sx, sy, angle, colour, draw_flags, true);
}

void draw_frame_echo(float intensity, float t, unsigned layers) {
    const float wave = float(std::sin(M_PI * double(t)));
    const float r = 0.9f + 0.05f * (wave * 0.5f + 0.5f);
    const float g = 0.95f - 0.05f * wave;
    glPushMatrix();
    if (layers & 1u)
        draw_picture_layer(main_target, 0, 0, 1, 0.01f, 1, 0, 1, 1, 1, (1.0f - intensity) * 0.7f + 0.2f,
                           layer_subtract);
    if (layers & 2u)
        draw_picture_layer(main_target, 0, 0, 1, 1, 0.01f, 0, 1, 1, 1, 0.1f * intensity, layer_add);
    if (layers & 4u)
        draw_picture_layer(main_target, 0, 0, 1, 0.99f, 0.99f, 0, r, g, 0.925f, intensity, layer_add);
    glPopMatrix();
}

void draw_frame_echo_simple(float intensity) {
    glPushMatrix();
    draw_picture_layer(main_target, 0, 0, 1, 1, 1, 0, 1, 1, 1, intensity, layer_add);
    glPopMatrix();
}
