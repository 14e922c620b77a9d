// layers.cpp -- picture layers and frame echoes
#include "scenes/layers.h"

#include "render/cg_registry.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/loader.h"
#include "resources/texture.h"

#include <cmath>
#include <cstdio>

// Stretches one texture over the picture as a full-screen quad and builds the frame echoes out of
// such layers. Both layer calls end in one helper, which moves the image through the texture
// matrix and restores the render state afterwards. One function works out the echo weights and
// tints for both ways of drawing them, as three blended quads or as one program pass, so the two
// share the same numbers. The program pass depends on handles that prepare_echo_program must have
// stored first.
static void draw_layer(const texture_record* texture, float u, float v, float zoom, float sx, float sy, float angle,
                       const float colour[4], uint32_t draw_flags, bool taller_when_turned) {
    push_render_state();
    set_render_state(draw_flags);
    bind_texture(texture, draw_flags);
    set_overlay_state(draw_flags);
    // Applied while the modelview matrix is still current, so it stretches the quad and not the
    // image.
    if (taller_when_turned && angle != 0.0f)
        glScalef(1.0f, 1.3333334f, 1.0f);
    // The last call acts on a coordinate first: centre to the origin, turn, scale, back to 0.5,
    // shift by u and v, then the texture's own scale. With zoom 2 and no turn, 0..1 becomes
    // 0.25..0.75, the middle half of the image.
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

void draw_picture_layer(const picture_layer& l) {
    const float colour[4] = {l.r * l.alpha, l.g * l.alpha, l.b * l.alpha, l.alpha};
    draw_layer(l.texture, l.u, l.v, l.zoom, l.sx, l.sy, l.angle, colour, l.draw_flags, false);
}

void draw_texture_layer(const texture_record* texture, float u, float v, float zoom, float sx, float sy, float angle,
                        float level, uint32_t draw_flags) {
    // Alpha blending takes its weight from alpha alone; scaling the colour as well would apply
    // level twice, 0.5 acting as 0.25.
    const bool alpha_blend = (draw_flags & RS_BLEND_ALPHA) != 0;
    const float colour[4] = {alpha_blend ? 1.0f : level, alpha_blend ? 1.0f : level, alpha_blend ? 1.0f : level, level};
    draw_layer(texture, u, v, zoom, sx, sy, angle, colour, draw_flags, true);
}

// Each echo layer: its texture scale about the centre, its tint and its weight.
struct echo_layer {
    float sx, sy, r, g, b, weight;
};

// The tint repeats every 2 units of t: at t = 0.5 red is 0.95 and green 0.90, at t = 1.5 they are
// 0.90 and 1.00. The subtracting layer keeps weight at both ends, 0.9 at intensity 0 and 0.2 at 1.
static void echo_layers(float intensity, float t, echo_layer layers[3]) {
    const float wave = float(std::sin(M_PI * double(t)));
    const float r = 0.9f + 0.05f * (wave * 0.5f + 0.5f);
    const float g = 0.95f - 0.05f * wave;
    // A scale of 0.01 reads only 0.495..0.505 of the width, so the centre columns spread across
    // the whole picture.
    layers[0] = {0.01f, 1, 1, 1, 1, (1.0f - intensity) * 0.7f + 0.2f};
    layers[1] = {1, 0.01f, 1, 1, 1, 0.1f * intensity};
    layers[2] = {0.99f, 0.99f, r, g, 0.925f, intensity};
}

void draw_frame_echo(float intensity, float t, unsigned layers) {
    echo_layer echo[3];
    echo_layers(intensity, t, echo);
    glPushMatrix();
    for (int k = 0; k < 3; k++) {
        const echo_layer& e = echo[k];
        // The subtraction goes first, before the two additions; a mask of 5 draws layers 0 and 2.
        if (layers >> k & 1u)
            draw_picture_layer({.texture = main_target,
                                .sx = e.sx,
                                .sy = e.sy,
                                .r = e.r,
                                .g = e.g,
                                .b = e.b,
                                .alpha = e.weight,
                                .draw_flags = k == 0 ? layer_subtract : layer_add});
    }
    glPopMatrix();
}

static struct {
    bool ready;
    int program, picture, scale, alpha_tested, squash[3], colour[3], alpha[3];
} echo_program;

void prepare_echo_program() {
    auto& p = echo_program;
    // A failed load leaves program at 0, so a later call tries again; once a program is held,
    // nothing is looked up twice.
    if (p.program || p.ready)
        return;
    p.ready = (p.program = optional_fragment_program("data/cg/ps_echo.cg")) != 0;
    p.picture = required_parameter(p.program, "picture", &p.ready);
    p.scale = required_parameter(p.program, "scale", &p.ready);
    p.alpha_tested = required_parameter(p.program, "alpha_tested", &p.ready);
    for (int k = 0; k < 3; k++) {
        char name[16];
        // Program parameters count from 1: layer 0 is squash1, colour1 and alpha1.
        std::snprintf(name, sizeof name, "squash%d", k + 1);
        p.squash[k] = required_parameter(p.program, name, &p.ready);
        std::snprintf(name, sizeof name, "colour%d", k + 1);
        p.colour[k] = required_parameter(p.program, name, &p.ready);
        std::snprintf(name, sizeof name, "alpha%d", k + 1);
        p.alpha[k] = required_parameter(p.program, name, &p.ready);
    }
}

bool echo_program_ready() { return echo_program.ready; }

void draw_frame_echo_in_one_pass(float intensity, float t, bool alpha_tested) {
    const auto& p = echo_program;
    echo_layer echo[3];
    echo_layers(intensity, t, echo);
    push_render_state();
    bind_texture(main_target, layer_add);
    set_overlay_state(0);
    // One fragment now carries three layers, so the fixed alpha test cannot judge them singly; the
    // program receives alpha_tested instead.
    glDisable(GL_ALPHA_TEST);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    shader_set_texture_parameter(p.picture, main_target->gl_name);
    shader_set_parameter_3f(p.scale, main_target->scale_s, main_target->scale_t, 0.0f);
    shader_set_parameter_1f(p.alpha_tested, alpha_tested ? 1.0f : 0.0f);
    // No parameter says which layer subtracts, so the order of the slots carries it. Colours are
    // weighted here as draw_picture_layer does.
    for (int k = 0; k < 3; k++) {
        const echo_layer& e = echo[k];
        shader_set_parameter_3f(p.squash[k], e.sx, e.sy, 0.0f);
        shader_set_parameter_3f(p.colour[k], e.r * e.weight, e.g * e.weight, e.b * e.weight);
        shader_set_parameter_1f(p.alpha[k], e.weight);
    }
    draw_fullscreen_program(p.program, p.picture);
    pop_render_state();
}

void draw_frame_echo_simple(float intensity) {
    glPushMatrix();
    draw_picture_layer({.texture = main_target, .alpha = intensity});
    glPopMatrix();
}
