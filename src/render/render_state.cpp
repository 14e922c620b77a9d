// render_state.cpp -- render state presets and view helpers
#include "render/render_state.h"

#include "core/screen.h"
#include "render/gl.h"
#include "render/texture_binder.h"

// Turns packed draw flags into GL state through the shadowing setters of gl_state, and sets up the
// views, viewports and plain quads that drawing needs. A draw is bracketed by push_render_state
// and pop_render_state, with set_render_state or set_overlay_state between them. Every view setter
// goes through set_viewport, which reads current_render_target and scaled_screen, so both must be
// right before a view is set. The last premultiplied blend factors are remembered so that they can
// be put back as straight ones later.
texture_record* current_render_target;
const float no_fill_colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Width 0 means there is no scaled screen; set_viewport then uses the picture rectangle.
target_extent scaled_screen;

// Scaled sizes truncate: 1023 at scale 0.5 gives 511. A result of 0 is raised to 1, so the
// viewport is not empty.
target_extent render_target_extent(const texture_record* target) {
    const int width = int(float(target->width) * target->scale_s),
              height = int(float(target->height) * target->scale_t);
    return {width > 1 ? width : 1, height > 1 ? height : 1};
}

// A target covering half the picture each way gives 0.25. No target, or an empty picture, counts
// as 1.0, which also avoids dividing by zero.
double render_target_share(const texture_record* target) {
    const picture_rect rect = screen_picture_rect();
    const double picture = double(rect.width) * double(rect.height);
    if (!target || picture <= 0.0)
        return 1.0;
    const target_extent extent = render_target_extent(target);
    return double(extent.width) * double(extent.height) / picture;
}

alpha_state alpha_state_in_force() {
    const gl_state& s = gl_state_in_force();
    return {s.enabled.alpha_test, s.colour.alpha_function, s.colour.alpha_reference};
}

// An unknown enable (-1) or unknown function counts as a test that may drop fragments.
bool alpha_test_drops(const alpha_state& alpha) { return alpha.enabled != 0 && alpha.function != GL_ALWAYS; }

// Predicts pop_render_state: the enable is in the saved groups and returns, while function and
// reference belong to the unsaved colour-buffer group and stay.
alpha_state alpha_after_pop(const alpha_state& at_push, const alpha_state& before_pop) {
    return {at_push.enabled, before_pop.function, before_pop.reference};
}

struct blend_preset {
    uint32_t bit;
    GLenum source, destination;
};
// Priority order: the first bit present wins.
static const blend_preset blend_presets[] = {
    {RS_BLEND_ADD, GL_ONE, GL_ONE},
    {RS_BLEND_SUBTRACT_COLOR, GL_ZERO, GL_ONE_MINUS_SRC_COLOR},
    {RS_BLEND_INVERT, GL_ONE_MINUS_DST_COLOR, GL_ZERO},
    {RS_BLEND_MULTIPLY, GL_ZERO, GL_SRC_COLOR},
    {RS_BLEND_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {RS_BLEND_REVERSE_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
    {RS_BLEND_INV_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA},
    {RS_BLEND_DST_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA},
    {RS_BLEND_SCREEN, GL_ONE, GL_ONE_MINUS_SRC_COLOR},
};

// What the last premultiplied state blends with, as a straight state would: GL_ONE, GL_ZERO for an opaque draw.
static GLenum premultiplied_source = GL_ONE, premultiplied_destination = GL_ZERO;

// Replaces the separate alpha factors with the straight pair. Blend functions outlive
// pop_render_state, so otherwise the layer's alpha factors would reach later draws.
void leave_premultiplied_blend() { set_blend_function(premultiplied_source, premultiplied_destination); }

// A test that lets everything through is left off: llvmpipe treats any enabled alpha test as one that may drop.
void set_alpha_test(bool drops_zero) {
    // The function is set even when the test goes off, because it survives a pop that may turn the
    // enable back on.
    set_alpha_function(drops_zero ? GL_GREATER : GL_ALWAYS, 0.0f);
    set_capability(GL_ALPHA_TEST, drops_zero);
}

static const blend_preset* blend_preset_of(uint32_t f) {
    for (const blend_preset& preset : blend_presets)
        if (f & preset.bit)
            return &preset;
    return nullptr;
}

// The alpha test is touched only by a winning RS_BLEND_ALPHA and the stencil only by
// RS_STENCIL_DECR; without them the earlier settings stay in force.
void set_render_state(uint32_t draw_flags) {
    const uint32_t f = draw_flags & render_state_mask;
    const bool premultiplied = f & RS_PREMULTIPLIED;
    set_capability(GL_CULL_FACE, !(f & RS_NO_CULL));
    if (!(f & RS_NO_CULL))
        set_cull_face(f & RS_CULL_FRONT ? GL_FRONT : GL_BACK);
    set_capability(GL_DEPTH_TEST, !(f & RS_NO_DEPTH));
    set_depth_mask(!(f & (RS_NO_DEPTH | RS_NO_DEPTH_WRITE)));
    const blend_preset* blend = blend_preset_of(f);
    // Blended draws pass at equal depth, so they can be laid over geometry already drawn at the
    // same place, unless RS_DEPTH_LESS forbids it.
    set_depth_function(blend && !(f & RS_DEPTH_LESS) ? GL_LEQUAL : GL_LESS);
    if (blend) {
        set_capability(GL_BLEND, true);
        // What shows through is what the colour's destination factor keeps.
        if (premultiplied) {
            // The source adds nothing to alpha. With RS_BLEND_ALPHA, a fragment of alpha 0.25 over
            // a layer alpha of 1 leaves 0.75; RS_BLEND_ADD leaves 1, covering nothing.
            set_blend_function_separate(blend->source, blend->destination, GL_ZERO, blend->destination);
            premultiplied_source = blend->source;
            premultiplied_destination = blend->destination;
        } else {
            set_blend_function(blend->source, blend->destination);
        }
        if (blend->bit == RS_BLEND_ALPHA)
            set_alpha_test(true);
    } else if (premultiplied) {
        set_capability(GL_BLEND, true);
        // Blending stays on for an opaque draw: colour is replaced as usual, but alpha must become
        // 0, not the fragment's own alpha.
        set_blend_function_separate(GL_ONE, GL_ZERO, GL_ZERO, GL_ZERO);
        premultiplied_source = GL_ONE;
        premultiplied_destination = GL_ZERO;
    } else {
        set_capability(GL_BLEND, false);
    }
    set_shade_model(f & RS_FLAT ? GL_FLAT : GL_SMOOTH);
    if (f & RS_STENCIL_DECR) {
        set_capability(GL_STENCIL_TEST, true);
        set_stencil(GL_ALWAYS, 1, 0xFFFFFFFF, GL_KEEP, GL_KEEP, GL_DECR);
    }
}

// Must agree with set_render_state, whose effect on the alpha test it foretells without touching
// GL.
alpha_state alpha_after_render_state(const alpha_state& before, uint32_t draw_flags) {
    const blend_preset* blend = blend_preset_of(draw_flags & render_state_mask);
    if (blend && blend->bit == RS_BLEND_ALPHA)
        return {1, GL_GREATER, 0.0f};
    return before;
}

void set_overlay_state(uint32_t draw_flags) {
    set_render_state(draw_flags | RS_NO_CULL | RS_NO_DEPTH);
    glDisable(GL_LIGHTING);
    set_capability(GL_FOG, false);
    glDisable(GL_TEXTURE_GEN_Q);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    // Comes after set_render_state, so it overrides RS_FLAT.
    set_shade_model(GL_SMOOTH);
    glDisable(GL_NORMALIZE);
    glDisable(GL_AUTO_NORMAL);
    // Without cube map support this cap is an invalid enum to GL.
    if (has_cube_map)
        set_capability(GL_TEXTURE_CUBE_MAP_ARB, false);
    set_ortho_view();
}

// Colour-buffer, transform, line, eval and scissor state are left out on purpose: blend and alpha
// functions survive a pop while their enables do not.
static constexpr GLbitfield saved_attributes = 0x6AFFB;

void push_render_state() {
    push_gl_attributes(saved_attributes);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
}

void pop_render_state() {
    // Attributes go first: this brings back the texture unit active at the push, and each unit has
    // its own texture matrix stack, so the glPopMatrix below meets the matrix pushed there.
    pop_gl_attributes();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Corners are in clip space, so projection and modelview must be identity, as set_ortho_view
// leaves them. Units 0 and 1 get the same coordinates.
void draw_fullscreen_quad() {
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    static const float texcoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        ext::glMultiTexCoord2fARB(GL_TEXTURE0_ARB, texcoords[i][0], texcoords[i][1]);
        ext::glMultiTexCoord2fARB(GL_TEXTURE1_ARB, texcoords[i][0], texcoords[i][1]);
        glVertex2f(corners[i][0], corners[i][1]);
    }
    glEnd();
}

void set_viewport() {
    if (current_render_target) {
        const target_extent extent = render_target_extent(current_render_target);
        glViewport(0, 0, extent.width, extent.height);
        return;
    }
    if (scaled_screen.width > 0) {
        glViewport(0, 0, scaled_screen.width, scaled_screen.height);
        return;
    }
    const picture_rect picture = screen_picture_rect();
    glViewport(picture.x, picture.y, picture.width, picture.height);
}

void set_ortho_view() {
    set_viewport();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Near 1 and far -1 make this the identity matrix, z included.
    glOrtho(-1, 1, -1, 1, 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Looks at the origin from -distance along z. Distance must not be 0, or eye and centre coincide
// and gluLookAt has no direction.
camera make_default_camera(float distance) {
    camera view{};
    view.eye[2] = -distance;
    view.up[1] = 1.0f;
    view.near_plane = 0.1f;
    view.far_plane = 1000.0f;
    view.fov = 90.0f;
    return view;
}

void set_camera(const camera& view) {
    set_viewport();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Applied after the perspective, so the shift is the same at every depth: shift_x 0.5 moves
    // the image by a quarter of the viewport's width.
    glTranslatef(view.shift_x, view.shift_y, 0.0f);
    // Always the picture's aspect, also inside a render target.
    gluPerspective(view.fov, monitor_aspect / letterbox_scale, view.near_plane, view.far_plane);
    glRotatef(view.roll, 0.0f, 0.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(view.eye[0], view.eye[1], view.eye[2], view.centre[0], view.centre[1], view.centre[2], view.up[0],
              view.up[1], view.up[2]);
}

void enable_linear_fog(const float rgba[4], float start, float end) {
    set_capability(GL_FOG, true);
    set_linear_fog(rgba, start, end);
}

void draw_mesh_list(const mesh_record* mesh, uint32_t draw_flags) {
    push_render_state();
    set_render_state(draw_flags);
    glCallList(mesh->display_list);
    pop_render_state();
}

void draw_solid_fullscreen(const float rgba[4], uint32_t draw_flags) {
    push_render_state();
    set_overlay_state(draw_flags);
    // Done inside the push, so the units' enables and the active unit come back at the pop.
    disable_texture_units();
    glColor4f(rgba[0], rgba[1], rgba[2], rgba[3]);
    glBegin(GL_POLYGON);
    glVertex2f(-1, 1);
    glVertex2f(1, 1);
    glVertex2f(1, -1);
    glVertex2f(-1, -1);
    glEnd();
    pop_render_state();
}

void disable_texture_units() {
    // Counts down so that unit 0 is left active.
    for (int unit = 3; unit >= 0; unit--) {
        select_texture_unit(GL_TEXTURE0_ARB + unit);
        if (has_cube_map)
            set_capability(GL_TEXTURE_CUBE_MAP_ARB, false);
        set_capability(GL_TEXTURE_2D, false);
    }
}

// Client array state is outside what push_render_state saves, so it is reset by hand, ending with
// client unit 0 active.
void reset_client_arrays() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    for (int unit = 3; unit >= 0; unit--) {
        ext::glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}
