// glow.cpp -- the glow pyramid
#include "timeline/glow.h"

#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/procedural.h"

#include <cmath>
#include <initializer_list>

static void draw_picture_polygon(float ds, float dt) {
    count_picture_passes(1.0);
    glBegin(GL_POLYGON);
    glTexCoord2f(ds, dt);
    glVertex2f(-1, -1);
    glTexCoord2f(1 + ds, dt);
    glVertex2f(1, -1);
    glTexCoord2f(1 + ds, 1 + dt);
    glVertex2f(1, 1);
    glTexCoord2f(ds, 1 + dt);
    glVertex2f(-1, 1);
    glEnd();
}

// The stand-in for level 0 when it may be used.
static const texture_record* level0_source(const render_target_chain* pyramid, const texture_record* copy) {
    const texture_record& level0 = pyramid->levels[0];
    if (copy && fast_paths_enabled && copy->width == level0.width && copy->height == level0.height &&
        copy->scale_s == level0.scale_s && copy->scale_t == level0.scale_t)
        return copy;
    return &level0;
}

void build_glow_pyramid(render_target_chain* pyramid, int squaring_passes, float radius, int taps,
                        const float tint[4], const texture_record* level0_copy) {
    const texture_record* level0 = level0_source(pyramid, level0_copy);
    if (level0 == &pyramid->levels[0])
        copy_frame_to_texture(level0);
    push_render_state();
    for (int k = 0; k + 1 < pyramid->count; k++) {
        const texture_record* source = k == 0 ? level0 : &pyramid->levels[k];
        texture_record* destination = &pyramid->levels[k + 1];
        current_render_target = destination;
        set_ortho_view();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        bind_texture(source, TEX_CLAMP);
        for (GLenum cap : {GL_LIGHTING, GL_FOG, GL_DEPTH_TEST, GL_CULL_FACE, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T})
            glDisable(cap);
        glDepthMask(GL_FALSE);
        const float n = float(taps);
        if (k == 0)
            glColor4f(tint[0] / n, tint[1] / n, tint[2] / n, tint[3] / n);
        else
            glColor4f(1 / n, 1 / n, 1 / n, 1 / n);
        for (int j = 0; j < taps; j++) {
            const double theta = 2.0 * M_PI * j / taps;
            const float ds = float(std::sin(theta)) * radius / float(destination->width);
            const float dt = float(std::cos(theta)) * radius / float(destination->height);
            if (j == 0) {
                glDisable(GL_BLEND);
            } else {
                glEnable(GL_BLEND);
                glBlendFunc(GL_ONE, GL_ONE);
            }
            draw_picture_polygon(ds, dt);
        }
        copy_frame_to_texture(destination);
        if (k == 0 && squaring_passes > 0) {
            for (int pass = 0; pass < squaring_passes; pass++) {
                bind_texture(destination, 0);
                glColor4f(1, 1, 1, 1);
                glEnable(GL_BLEND);
                glBlendFunc(GL_ZERO, GL_SRC_COLOR);
                draw_picture_polygon(0, 0);
            }
            copy_frame_to_texture(destination);
        }
    }
    pop_render_state();
}

void composite_glow_pyramid(const render_target_chain* pyramid, float start, uint32_t draw_flags,
                            const texture_record* level0_copy) {
    const texture_record* level0 = level0_source(pyramid, level0_copy);
    const int last = pyramid->count - 1;
    const float scaled = start * float(last);
    int first = int(std::floor(double(scaled)));
    first = first < 0 ? 0 : (first > last ? last : first);
    const float weight = 1.0f - float(std::fmod(double(scaled), 1.0));
    push_render_state();
    if (!(draw_flags & RS_BLEND_ADD)) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    set_overlay_state(draw_flags | RS_BLEND_ADD);
    for (int k = first; k <= last; k++) {
        bind_texture(k == 0 ? level0 : &pyramid->levels[k], TEX_CLAMP);
        const float w = k == first ? weight : 1.0f;
        glColor4f(w, w, w, w);
        draw_picture_polygon(0, 0);
    }
    pop_render_state();
}
