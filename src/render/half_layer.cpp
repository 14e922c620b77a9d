// half_layer.cpp -- the half-resolution premultiplied layer
#include "render/half_layer.h"

#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"

static struct {
    texture_record colour;
    GLuint depth, framebuffer;
    texture_record* drawn_before;   // current_render_target at begin
    bool ready;
} layer;

void prepare_half_layer(const texture_record* like) {
    if (layer.ready || !like || !fetch_framebuffer_entry_points() || !fetch_blend_separate_entry_point() ||
        !has_gl_extension("GL_ARB_depth_texture"))
        return;
    texture_record& colour = layer.colour;
    colour = *like;
    colour.width = like->width / 2 > 0 ? like->width / 2 : 1;
    colour.height = like->height / 2 > 0 ? like->height / 2 : 1;
    colour.flags = TEX_NO_MIPMAP | TEX_CLAMP;
    glGenTextures(1, &colour.gl_name);
    bind_new_texture(colour.gl_name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, colour.width, colour.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Filtering at the picture's edge reads the border: it must cover nothing.
    const float nothing_covered[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, nothing_covered);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The picture's own depth precision: where a burst lies close above the floor, which of the two wins depends
    // on it, and the layer must decide as the picture does.
    GLint depth_bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    const GLint depth_format = depth_bits <= 16   ? GL_DEPTH_COMPONENT16_ARB
                               : depth_bits <= 24 ? GL_DEPTH_COMPONENT24_ARB
                                                  : GL_DEPTH_COMPONENT32_ARB;
    glGenTextures(1, &layer.depth);
    bind_new_texture(layer.depth);
    glTexImage2D(GL_TEXTURE_2D, 0, depth_format, colour.width, colour.height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    bind_unit_texture(GL_TEXTURE_2D, 0);
    ext::glGenFramebuffers(1, &layer.framebuffer);
    ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, layer.framebuffer);
    ext::glFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colour.gl_name, 0);
    ext::glFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, layer.depth, 0);
    layer.ready = ext::glCheckFramebufferStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    if (!layer.ready) {
        ext::glDeleteFramebuffers(1, &layer.framebuffer);
        delete_texture(colour.gl_name);
        delete_texture(layer.depth);
        layer.framebuffer = layer.depth = 0;
        colour.gl_name = 0;
    }
}

bool half_layer_ready() { return layer.ready; }

void begin_half_layer() {
    layer.drawn_before = current_render_target;
    // The picture's scale, which a reduced render scale shrinks.
    if (current_render_target) {
        layer.colour.scale_s = current_render_target->scale_s;
        layer.colour.scale_t = current_render_target->scale_t;
    }
    ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, layer.framebuffer);
    current_render_target = &layer.colour;
    set_viewport();
    push_gl_attributes(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    set_depth_mask(true);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    pop_gl_attributes();
}

void end_half_layer() {
    // The blend factors the last draw leaves behind, as that draw leaves them in the picture.
    leave_premultiplied_blend();
    ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    current_render_target = layer.drawn_before;
    set_viewport();
}

void composite_half_layer() {
    push_gl_attributes(GL_COLOR_BUFFER_BIT);
    push_render_state();
    set_overlay_state(0);
    bind_texture(&layer.colour, TEX_NO_MIPMAP | TEX_CLAMP);
    // The fragment's alpha is the coverage, 1 - what shows through, so that the picture's alpha ends as the layer's
    // draws would have left it had they gone straight into the picture (where their alphas are all or nothing).
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_ONE_MINUS_SRC_ALPHA);
    set_capability(GL_ALPHA_TEST, false);
    set_capability(GL_BLEND, true);
    set_blend_function(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    draw_fullscreen_quad();
    pop_render_state();
    pop_gl_attributes();
}

void forget_half_layer() { layer = {}; }
