// gl_state.h -- the shadow of the GL state the show sets, and the setters that send GL only what changes
#pragma once
#include <cstdint>

// The GL state the show's drawing sets, as the functions below last set it: a change equal to it never reaches GL.
// Written only by gl_state.cpp (each setter, the attribute push and pop, forget_gl_state); read by anyone.
// A value the shadow does not know (a new context, forget_gl_state) is unknown_gl_value, -1 for an enable, NaN
// for a float: any change of it goes to GL. Units past shadowed_units are not kept: their changes always go out.
constexpr int shadowed_units = 4;   // the units the binders use
constexpr unsigned unknown_gl_value = 0xFFFFFFFFu;

struct unit_state {
    int8_t texture_1d, texture_2d, texture_cube;   // 1 enabled, 0 disabled, -1 unknown
    unsigned bound_2d, bound_cube;                 // texture names
};

// Each record below is restored whole by the attribute group named beside it.
struct gl_enables {   // GL_ENABLE_BIT; each one also with its own group
    int8_t alpha_test, blend, cull_face, depth_test, stencil_test, fog;
};
struct gl_colour_functions {   // GL_COLOR_BUFFER_BIT
    unsigned alpha_function;
    float alpha_reference;
    unsigned blend_source, blend_destination, blend_source_alpha, blend_destination_alpha;
    bool operator==(const gl_colour_functions&) const = default;
};
struct gl_depth_functions {   // GL_DEPTH_BUFFER_BIT
    unsigned function;
    int8_t writes;
    bool operator==(const gl_depth_functions&) const = default;
};
// RS_STENCIL_DECR's test is GL_ALWAYS: it passes every fragment, and its decrement writes a stencil buffer the
// window does not have (the show asks for none). Nothing but a pop or the frame's reset turns it off, and no pixel
// depends on whether it is on.
struct gl_stencil_functions {   // GL_STENCIL_BUFFER_BIT
    unsigned function;
    int reference;
    unsigned value_mask, fail, depth_fail, pass;
    bool operator==(const gl_stencil_functions&) const = default;
};
struct gl_fog_functions {   // GL_FOG_BIT
    unsigned mode;
    float density, start, end, colour[4];
    bool operator==(const gl_fog_functions&) const = default;
};

struct gl_state {
    gl_enables enabled;
    gl_colour_functions colour;
    gl_depth_functions depth;
    gl_stencil_functions stencil;
    unsigned cull_mode;     // GL_POLYGON_BIT, with the cull enable
    unsigned shade_model;   // GL_LIGHTING_BIT
    gl_fog_functions fog;
    unsigned fog_hint;   // GL_HINT_BIT
    // GL_TEXTURE_BIT: the units whole and the active unit; their enables also with GL_ENABLE_BIT
    int active_unit;   // 0 for GL_TEXTURE0, -1 unknown
    unit_state units[shadowed_units];
};

const gl_state& gl_state_in_force();
void forget_gl_state();   // after GL was changed behind the shadow: every value unknown, the pushed ones kept
void start_gl_state();    // a new context: nothing known, nothing pushed

// glPushAttrib / glPopAttrib, the shadow saving and restoring the same groups.
void push_gl_attributes(unsigned mask);
void pop_gl_attributes();

// The state the shadow keeps, each change sent to GL only when it differs.
void set_capability(unsigned cap, bool enabled);   // caps the shadow does not keep go straight to GL
void set_blend_function(unsigned source, unsigned destination);
void set_blend_function_separate(unsigned source, unsigned destination, unsigned source_alpha,
                                 unsigned destination_alpha);
void set_alpha_function(unsigned function, float reference);
void set_depth_function(unsigned function);
void set_depth_mask(bool writes);
void set_cull_face(unsigned mode);
void set_shade_model(unsigned mode);
void set_stencil(unsigned function, int reference, unsigned value_mask, unsigned fail, unsigned depth_fail,
                 unsigned pass);
void set_linear_fog(const float rgba[4], float start, float end);   // mode, density, colour, range, hint
void select_texture_unit(unsigned unit);                            // GL_TEXTURE0_ARB + k
void bind_unit_texture(unsigned target, unsigned name);             // on the active unit: GL_TEXTURE_2D or the cube map
void bind_new_texture(unsigned name);   // a name just made: bound as 2D on the active unit whatever is known
void delete_texture(unsigned name);     // bindings of it fall back to 0, as GL's do
