// gl_state.cpp -- the shadow of the GL state the show sets, sending GL only what changes
#include "render/gl_state.h"

#include "platform/shader.h"
#include "render/gl.h"

#include <cstring>
#include <limits>

static gl_state shadow;
static gl_state nothing_known;   // made by the first forget_gl_state
struct pushed_state {
    GLbitfield mask;
    gl_state saved;
    GLbitfield changed_before;   // the enclosing level's changed_since_push at this push
};
// GL's own limit on the attribute stack is at least 16; a push past it is an error GL ignores, and so does this.
static constexpr int attribute_stack_depth = 16;
static pushed_state attribute_stack[attribute_stack_depth];
static int attributes_pushed;
// Groups the state code changed, from a value it knew, since the innermost push (changes inside a nested push and
// pop are not counted). Mesa restores at a pop only the groups changed at that level; a driver that restores every
// group agrees with it wherever the shadow keeps a value.
static GLbitfield changed_since_push;

const gl_state& gl_state_in_force() { return shadow; }

static bool is_known(int8_t value) { return value >= 0; }
static bool is_known(int value) { return value >= 0; }
static bool is_known(unsigned value) { return value != unknown_gl_value; }
static bool is_known(float value) { return value == value; }

void forget_gl_state() {
    static bool made;
    if (!made) {
        const float unknown_float = std::numeric_limits<float>::quiet_NaN();
        std::memset(&nothing_known, 0xFF, sizeof nothing_known);   // every enable -1, every enum and name unknown
        nothing_known.colour.alpha_reference = unknown_float;
        nothing_known.fog.density = nothing_known.fog.start = nothing_known.fog.end = unknown_float;
        for (float& channel : nothing_known.fog.colour)
            channel = unknown_float;
        made = true;
    }
    shadow = nothing_known;
}

static const shader_texture_units shadowed_shader_units = {
    select_texture_unit,
    // Unknown only after forget_gl_state, when the unit put back is unit 0.
    [] { return GL_TEXTURE0_ARB + unsigned(shadow.active_unit > 0 ? shadow.active_unit : 0); },
    [](unsigned texture) { bind_unit_texture(GL_TEXTURE_2D, texture); },
    [](bool enabled) { set_capability(GL_TEXTURE_2D, enabled); },
};

// A new context has unit 0 active; selecting it makes that known before any program asks for it.
void start_gl_state() {
    forget_gl_state();
    attributes_pushed = 0;
    changed_since_push = 0;
    select_texture_unit(GL_TEXTURE0_ARB);
    shader_use_texture_units(shadowed_shader_units);
}

// One value at a pop, restored by any of groups in the popped mask: left alone when it did not change, the saved
// value when one of those groups changed at this level, else unknown (GL may have restored it or not).
template <typename T>
static void restore(T& value, const T& saved, const T& unknown, GLbitfield groups, GLbitfield mask,
                    GLbitfield changed) {
    if (!(groups & mask) || value == saved)
        return;
    value = groups & mask & changed ? saved : unknown;
}

static void restore_groups(const pushed_state& pushed, GLbitfield changed) {
    const GLbitfield m = pushed.mask;
    const gl_state& saved = pushed.saved;
    const gl_state& none = nothing_known;
    gl_enables& e = shadow.enabled;
    restore(e.alpha_test, saved.enabled.alpha_test, none.enabled.alpha_test, GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT, m,
            changed);
    restore(e.blend, saved.enabled.blend, none.enabled.blend, GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT, m, changed);
    restore(e.cull_face, saved.enabled.cull_face, none.enabled.cull_face, GL_ENABLE_BIT | GL_POLYGON_BIT, m, changed);
    restore(e.depth_test, saved.enabled.depth_test, none.enabled.depth_test, GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT, m,
            changed);
    restore(e.stencil_test, saved.enabled.stencil_test, none.enabled.stencil_test,
            GL_ENABLE_BIT | GL_STENCIL_BUFFER_BIT, m, changed);
    restore(e.fog, saved.enabled.fog, none.enabled.fog, GL_ENABLE_BIT | GL_FOG_BIT, m, changed);
    restore(shadow.colour, saved.colour, none.colour, GL_COLOR_BUFFER_BIT, m, changed);
    restore(shadow.depth, saved.depth, none.depth, GL_DEPTH_BUFFER_BIT, m, changed);
    restore(shadow.stencil, saved.stencil, none.stencil, GL_STENCIL_BUFFER_BIT, m, changed);
    restore(shadow.cull_mode, saved.cull_mode, none.cull_mode, GL_POLYGON_BIT, m, changed);
    restore(shadow.shade_model, saved.shade_model, none.shade_model, GL_LIGHTING_BIT, m, changed);
    restore(shadow.fog, saved.fog, none.fog, GL_FOG_BIT, m, changed);
    restore(shadow.fog_hint, saved.fog_hint, none.fog_hint, GL_HINT_BIT, m, changed);
    restore(shadow.active_unit, saved.active_unit, none.active_unit, GL_TEXTURE_BIT, m, changed);
    for (int k = 0; k < shadowed_units; k++) {
        unit_state& unit = shadow.units[k];
        const unit_state &was = saved.units[k], &unknown = none.units[k];
        const GLbitfield enable = GL_ENABLE_BIT | GL_TEXTURE_BIT;
        restore(unit.texture_1d, was.texture_1d, unknown.texture_1d, enable, m, changed);
        restore(unit.texture_2d, was.texture_2d, unknown.texture_2d, enable, m, changed);
        restore(unit.texture_cube, was.texture_cube, unknown.texture_cube, enable, m, changed);
        restore(unit.bound_2d, was.bound_2d, unknown.bound_2d, GL_TEXTURE_BIT, m, changed);
        restore(unit.bound_cube, was.bound_cube, unknown.bound_cube, GL_TEXTURE_BIT, m, changed);
    }
}

void push_gl_attributes(unsigned mask) {
    glPushAttrib(mask);
    if (attributes_pushed < attribute_stack_depth) {
        attribute_stack[attributes_pushed++] = {mask, shadow, changed_since_push};
        changed_since_push = 0;
    }
}

void pop_gl_attributes() {
    glPopAttrib();
    if (attributes_pushed > 0) {
        const pushed_state& pushed = attribute_stack[--attributes_pushed];
        restore_groups(pushed, changed_since_push);
        changed_since_push = pushed.changed_before;
    }
}

// A field of the active unit's record; null when that unit is not kept. With the active unit unknown, that field of
// every unit becomes unknown and null is returned.
template <typename T, typename F>
static T* of_active_unit(F field, T unknown) {
    if (shadow.active_unit < 0) {
        for (unit_state& unit : shadow.units)
            *field(unit) = unknown;
        return nullptr;
    }
    return shadow.active_unit < shadowed_units ? field(shadow.units[shadow.active_unit]) : nullptr;
}

static int8_t* texture_enable(GLenum cap) {
    return of_active_unit(
        [cap](unit_state& unit) {
            return cap == GL_TEXTURE_1D   ? &unit.texture_1d
                   : cap == GL_TEXTURE_2D ? &unit.texture_2d
                                          : &unit.texture_cube;
        },
        int8_t(-1));
}

static int8_t* enable_of(GLenum cap) {
    switch (cap) {
    case GL_ALPHA_TEST:
        return &shadow.enabled.alpha_test;
    case GL_BLEND:
        return &shadow.enabled.blend;
    case GL_CULL_FACE:
        return &shadow.enabled.cull_face;
    case GL_DEPTH_TEST:
        return &shadow.enabled.depth_test;
    case GL_STENCIL_TEST:
        return &shadow.enabled.stencil_test;
    case GL_FOG:
        return &shadow.enabled.fog;
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_CUBE_MAP_ARB:
        return texture_enable(cap);
    default:
        return nullptr;
    }
}

// Only the enable group is counted for an enable: the group of its own state may or may not be.
void set_capability(unsigned cap, bool enabled) {
    int8_t* known = enable_of(cap);
    if (known && *known == int8_t(enabled))
        return;
    if (enabled)
        glEnable(cap);
    else
        glDisable(cap);
    if (known) {
        if (is_known(*known))
            changed_since_push |= GL_ENABLE_BIT;
        *known = int8_t(enabled);
    }
}

void set_blend_function(unsigned source, unsigned destination) {
    set_blend_function_separate(source, destination, source, destination);
}

void set_blend_function_separate(unsigned source, unsigned destination, unsigned source_alpha,
                                 unsigned destination_alpha) {
    gl_colour_functions& s = shadow.colour;
    if (s.blend_source == source && s.blend_destination == destination && s.blend_source_alpha == source_alpha &&
        s.blend_destination_alpha == destination_alpha)
        return;
    if (source == source_alpha && destination == destination_alpha)
        glBlendFunc(source, destination);
    else
        ext::glBlendFuncSeparate(source, destination, source_alpha, destination_alpha);
    if (is_known(s.blend_source))
        changed_since_push |= GL_COLOR_BUFFER_BIT;
    s.blend_source = source;
    s.blend_destination = destination;
    s.blend_source_alpha = source_alpha;
    s.blend_destination_alpha = destination_alpha;
}

void set_alpha_function(unsigned function, float reference) {
    gl_colour_functions& s = shadow.colour;
    if (s.alpha_function == function && s.alpha_reference == reference)
        return;
    glAlphaFunc(function, reference);
    if (is_known(s.alpha_function))
        changed_since_push |= GL_COLOR_BUFFER_BIT;
    s.alpha_function = function;
    s.alpha_reference = reference;
}

template <typename T, typename F>
static void send_if_changed(T* known, T value, GLbitfield group, F send) {
    if (*known == value)
        return;
    send();
    if (is_known(*known))
        changed_since_push |= group;
    *known = value;
}

void set_depth_function(unsigned function) {
    send_if_changed(&shadow.depth.function, function, GL_DEPTH_BUFFER_BIT, [function] { glDepthFunc(function); });
}

void set_depth_mask(bool writes) {
    send_if_changed(&shadow.depth.writes, int8_t(writes), GL_DEPTH_BUFFER_BIT,
                    [writes] { glDepthMask(writes ? GL_TRUE : GL_FALSE); });
}

void set_cull_face(unsigned mode) {
    send_if_changed(&shadow.cull_mode, mode, GL_POLYGON_BIT, [mode] { glCullFace(mode); });
}

void set_shade_model(unsigned mode) {
    send_if_changed(&shadow.shade_model, mode, GL_LIGHTING_BIT, [mode] { glShadeModel(mode); });
}

void select_texture_unit(unsigned unit) {
    const int index = int(unit - GL_TEXTURE0_ARB);
    send_if_changed(&shadow.active_unit, index, GL_TEXTURE_BIT, [unit] { ext::glActiveTextureARB(unit); });
}

static unsigned* binding_of(GLenum target) {
    return of_active_unit(
        [target](unit_state& unit) { return target == GL_TEXTURE_2D ? &unit.bound_2d : &unit.bound_cube; },
        unknown_gl_value);
}

void bind_unit_texture(unsigned target, unsigned name) {
    unsigned* known = binding_of(target);
    if (known && *known == name)
        return;
    glBindTexture(target, name);
    if (known) {
        if (is_known(*known))
            changed_since_push |= GL_TEXTURE_BIT;
        *known = name;
    }
}

void bind_new_texture(unsigned name) {
    if (unsigned* known = binding_of(GL_TEXTURE_2D))
        *known = unknown_gl_value;
    bind_unit_texture(GL_TEXTURE_2D, name);
}

void delete_texture(unsigned name) {
    glDeleteTextures(1, &name);
    for (unit_state& unit : shadow.units) {
        if (unit.bound_2d == name)
            unit.bound_2d = 0;
        if (unit.bound_cube == name)
            unit.bound_cube = 0;
    }
}

void set_stencil(unsigned function, int reference, unsigned value_mask, unsigned fail, unsigned depth_fail,
                 unsigned pass) {
    gl_stencil_functions& s = shadow.stencil;
    if (s.function != function || s.reference != reference || s.value_mask != value_mask) {
        glStencilFunc(function, reference, value_mask);
        if (is_known(s.function))
            changed_since_push |= GL_STENCIL_BUFFER_BIT;
        s.function = function;
        s.reference = reference;
        s.value_mask = value_mask;
    }
    if (s.fail != fail || s.depth_fail != depth_fail || s.pass != pass) {
        glStencilOp(fail, depth_fail, pass);
        if (is_known(s.fail))
            changed_since_push |= GL_STENCIL_BUFFER_BIT;
        s.fail = fail;
        s.depth_fail = depth_fail;
        s.pass = pass;
    }
}

void set_linear_fog(const float rgba[4], float start, float end) {
    gl_fog_functions& s = shadow.fog;
    send_if_changed(&s.mode, unsigned(GL_LINEAR), GL_FOG_BIT, [] { glFogi(GL_FOG_MODE, GL_LINEAR); });
    send_if_changed(&s.density, 1.0f, GL_FOG_BIT, [] { glFogf(GL_FOG_DENSITY, 1.0f); });
    if (std::memcmp(s.colour, rgba, sizeof s.colour) != 0) {
        glFogfv(GL_FOG_COLOR, rgba);
        if (is_known(s.colour[0]))
            changed_since_push |= GL_FOG_BIT;
        std::memcpy(s.colour, rgba, sizeof s.colour);
    }
    send_if_changed(&s.start, start, GL_FOG_BIT, [start] { glFogf(GL_FOG_START, start); });
    send_if_changed(&s.end, end, GL_FOG_BIT, [end] { glFogf(GL_FOG_END, end); });
    send_if_changed(&shadow.fog_hint, unsigned(GL_DONT_CARE), GL_HINT_BIT, [] { glHint(GL_FOG_HINT, GL_DONT_CARE); });
}
