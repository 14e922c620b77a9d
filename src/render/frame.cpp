// frame.cpp -- the frame's default state, frame begin, present and the loading bar
#include "render/frame.h"

#include "core/errors.h"
#include "core/screen.h"
#include "platform/window.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"

#include <initializer_list>

// Sets the GL state each frame starts from, clears and presents the frame, moves rendered pixels
// into textures or sets up drawing into them, and draws the loading screen. reset_frame_state can
// run begin_frame as its last GL step, once the masks and tests that affect a clear are in their
// default state. The loading bar keeps its own step counter, which grows by one per bar presented
// until restart_loading_bar zeroes it.
static int loading_step;

// A non-null fill_colour asks for a clear; the clear values themselves are set in begin_frame.
void reset_frame_state(const float* fill_colour) {
    glFrontFace(GL_CCW);
    set_capability(GL_CULL_FACE, true);
    set_cull_face(GL_BACK);
    glDisable(GL_LIGHTING);
    set_capability(GL_BLEND, false);
    set_capability(GL_FOG, false);
    set_capability(GL_DEPTH_TEST, true);
    // LEQUAL lets a later pass over the same geometry pass at equal depth, which LESS would
    // reject.
    set_depth_function(GL_LEQUAL);
    for (GLenum cap :
         {GL_TEXTURE_GEN_Q, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_1D, GL_TEXTURE_2D})
        set_capability(cap, false);
    set_shade_model(GL_SMOOTH);
    glEnable(GL_NORMALIZE);
    glDisable(GL_AUTO_NORMAL);
    // The test stays enabled but passes every fragment, so drawing code needs only another alpha
    // function to start rejecting.
    set_capability(GL_ALPHA_TEST, true);
    set_alpha_function(GL_ALWAYS, 0.0f);
    for (GLenum cap : {GL_COLOR_MATERIAL, GL_DITHER, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH, GL_POINT_SMOOTH,
                       GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_LINE_STIPPLE, GL_LOGIC_OP})
        set_capability(cap, false);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    for (int plane = 0; plane < 6; plane++)
        glDisable(GL_CLIP_PLANE0 + plane);
    glColor4f(1, 1, 1, 1);
    set_depth_mask(true);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const float ambient[4] = {0, 0, 0, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1}, black[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
    // Without cube map support this enum would raise a GL error, hence the check.
    if (has_cube_map)
        set_capability(GL_TEXTURE_CUBE_MAP_ARB, false);
    if (fsaa_enabled)
        glEnable(GL_MULTISAMPLE_ARB);
    // Comes after the depth mask, colour mask and scissor test are reset, because glClear obeys
    // all three.
    if (fill_colour)
        begin_frame();
    current_render_target = nullptr;
}

void begin_frame() {
    set_viewport();
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Copies from the lower-left corner of the read buffer into level 0. The texture must already have
// storage at least as large as the extent, as a sub-image copy allocates none.
void copy_frame_to_texture(const texture_record* target) {
    bind_texture(target, 0);
    const target_extent extent = render_target_extent(target);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, extent.width, extent.height);
}

// The caller owns the returned name. Only colour is attached, so depth testing has no effect while
// drawing into it.
unsigned make_texture_framebuffer(const texture_record* texture) {
    if (!fetch_framebuffer_entry_points())
        return 0;
    GLuint name = 0;
    ext::glGenFramebuffers(1, &name);
    ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, name);
    ext::glFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture->gl_name, 0);
    const bool complete = ext::glCheckFramebufferStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    // Both outcomes go back to framebuffer 0, so a caller that had another one bound must bind it
    // again.
    ext::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    if (complete)
        return name;
    ext::glDeleteFramebuffers(1, &name);
    return 0;
}

void present_frame() { platform_swap_current_window(); }

// Overwrites the projection and modelview matrices as well as blend, fog and texture state, so
// later drawing must set its own.
void draw_loading_bar() {
    if (loading_done != 0)
        return;
    leave_if_signalled();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    set_viewport();
    glColor4f(1, 1, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(-1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    set_capability(GL_BLEND, false);
    set_blend_function(GL_ONE, GL_ONE);
    set_capability(GL_FOG, false);
    glDisable(GL_LIGHTING);
    set_capability(GL_TEXTURE_2D, false);
    // Coordinates run from -1 to 1, so step 0 has no width, step 25 spans half the viewport and
    // step 50 all of it; anything beyond is clipped.
    const float half_width = float(loading_step) / 50.0f;
    glBegin(GL_QUADS);
    glVertex2f(-half_width, 0.005f);
    glVertex2f(half_width, 0.005f);
    glVertex2f(half_width, -0.005f);
    glVertex2f(-half_width, -0.005f);
    glEnd();
    present_frame();
    loading_step++;
}

int loading_bar_steps() { return loading_step; }

void restart_loading_bar() { loading_step = 0; }
