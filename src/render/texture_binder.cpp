// texture_binder.cpp -- texture units, sampling state and fixed-function combine stages
#include "render/texture_binder.h"

#include "core/screen.h"
#include "render/gl.h"
#include "render/gl_state.h"

// Sets up the fixed-function texture units for a draw: which texture each unit samples, how its
// coordinates are made, and how its result joins that of the unit before. The bind functions
// select a unit, bind the record, apply the caller's bits together with the record's own flags,
// then set the environment and the texture matrix. All of this is GL state of the active unit or
// the bound texture, so a unit must be selected before a helper runs. bind_texture_stage leaves
// its own unit active; the other bind functions end on unit 0.
texture_record* white_texture;

static const float stage_constant_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
static const float object_plane_s[4] = {1.0f, 0.0f, 0.0f, 0.0f};
// With object_plane_s this projects along the object's y axis: s = x and t = z, so the vertex (2,
// 5, 3) gets the coordinates (2, 3) before the texture matrix.
static const float object_plane_t[4] = {0.0f, 0.0f, 1.0f, 0.0f};

// Filters and wrap belong to the texture object, not to the unit. The texture must be bound first,
// and binding it again with other bits changes how it is sampled on every unit that uses it.
static void set_filters(GLenum target, GLint min_filter, GLint mag_filter, GLint wrap) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag_filter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
}

static void set_texgen(bool s_and_t, bool r, GLint mode) {
    if (s_and_t) {
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    } else {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
    if (r)
        glEnable(GL_TEXTURE_GEN_R);
    else
        glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    // With generation off the modes stay as they are, so the 0 passed as mode in that case never
    // reaches GL, which would reject it.
    if (!s_and_t)
        return;
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
    if (r)
        glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
}

void apply_texture_sampling(uint32_t draw_flags) {
    const uint32_t bits = draw_flags & texture_sampling_mask;
    // Cube maps are sampled linearly from level 0 and clamped, whatever the nearest, trilinear or
    // clamp bits say.
    if ((bits & TEX_CUBE_MAP) && has_cube_map == 1) {
        set_filters(GL_TEXTURE_CUBE_MAP_ARB, GL_LINEAR, GL_LINEAR, GL_CLAMP);
    } else {
        GLint min_filter, mag_filter;
        if (bits & TEX_NEAREST) {
            min_filter = (bits & TEX_NO_MIPMAP) ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            mag_filter = GL_NEAREST;
        } else {
            // TEX_NO_MIPMAP is tested before TEX_TRILINEAR: 0x04000020 has both and gives
            // GL_LINEAR. A mipmap filter on a texture with only level 0 would make it incomplete,
            // and GL would then draw as if the unit were off.
            min_filter = (bits & TEX_NO_MIPMAP)   ? GL_LINEAR
                         : (bits & TEX_TRILINEAR) ? GL_LINEAR_MIPMAP_LINEAR
                                                  : GL_LINEAR_MIPMAP_NEAREST;
            mag_filter = GL_LINEAR;
        }
        set_filters(GL_TEXTURE_2D, min_filter, mag_filter, (bits & TEX_CLAMP) ? GL_CLAMP : GL_REPEAT);
    }

    // The first generation bit found wins, in the order sphere, object, eye, cube. A cube map
    // drawn with TEX_GEN_SPHERE therefore gets sphere coordinates instead of reflection vectors.
    if (bits & TEX_GEN_SPHERE) {
        set_texgen(true, false, GL_SPHERE_MAP);
    } else if (bits & TEX_GEN_OBJECT) {
        set_texgen(true, false, GL_OBJECT_LINEAR);
        glTexGenfv(GL_S, GL_OBJECT_PLANE, object_plane_s);
        glTexGenfv(GL_T, GL_OBJECT_PLANE, object_plane_t);
    } else if (bits & TEX_GEN_EYE) {
        // The eye planes are whatever the caller left in GL.
        set_texgen(true, false, GL_EYE_LINEAR);
    } else if (bits & TEX_CUBE_MAP) {
        // Reflection vectors need R as a third coordinate. Without cube-map support the texture is
        // bound as 2D, and sphere mapping on S and T stands in for the reflection.
        if (has_cube_map == 1)
            set_texgen(true, true, GL_REFLECTION_MAP_ARB);
        else
            set_texgen(true, false, GL_SPHERE_MAP);
    } else {
        set_texgen(false, false, 0);
    }
}

// Only the record's own flags make a texture a cube map; the caller's bits never do.
static void bind_2d_or_cube(const texture_record* texture) {
    if ((texture->flags & TEX_CUBE_MAP) && has_cube_map == 1) {
        set_capability(GL_TEXTURE_2D, false);
        set_capability(GL_TEXTURE_CUBE_MAP_ARB, true);
        bind_unit_texture(GL_TEXTURE_CUBE_MAP_ARB, texture->gl_name);
        return;
    }
    // An enabled cube map takes precedence over 2D on the same unit, so one left over from an
    // earlier draw would hide this texture. The target is touched only where it is supported,
    // since elsewhere it is an invalid enum.
    if (has_cube_map == 1)
        set_capability(GL_TEXTURE_CUBE_MAP_ARB, false);
    set_capability(GL_TEXTURE_2D, true);
    bind_unit_texture(GL_TEXTURE_2D, texture->gl_name);
}

static void bind_always_2d(const texture_record* texture) {
    set_capability(GL_TEXTURE_1D, false);
    if (has_cube_map)
        set_capability(GL_TEXTURE_CUBE_MAP_ARB, false);
    set_capability(GL_TEXTURE_2D, true);
    bind_unit_texture(GL_TEXTURE_2D, texture->gl_name);
}

// A unit with no target enabled hands the previous unit's result on unchanged, whatever combine
// stage it still holds.
static void disable_unit_targets() {
    set_capability(GL_TEXTURE_2D, false);
    if (has_cube_map)
        set_capability(GL_TEXTURE_CUBE_MAP_ARB, false);
    set_capability(GL_TEXTURE_1D, false);
}

// Works on the active unit's matrix and always returns to modelview mode, which later matrix calls
// can then count on. Null leaves the identity. The matrix also scales generated coordinates:
// factors 0.5 and -1 turn (1, 0.25) into (0.5, -0.25).
static void load_texture_matrix(const texture_record* texture) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    if (texture)
        glScalef(texture->scale_s, texture->scale_t, texture->scale_r);
    glMatrixMode(GL_MODELVIEW);
}

static void bind_with_sampling(const texture_record* texture, uint32_t draw_flags) {
    bind_2d_or_cube(texture);
    // Runs after the bind because the filters go to the bound texture. Adding the record's flags
    // keeps a level-0 texture off the mipmap filters even when the caller leaves out
    // TEX_NO_MIPMAP.
    apply_texture_sampling(draw_flags | texture->flags);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, stage_constant_colour);
}

// One combine stage: function and sources for RGB and alpha, operands colour / alpha.
static void set_combine(GLint rgb_function, GLint alpha_function, GLint source0, GLint source1) {
    // Only arguments 0 and 1 are set here. GL_REPLACE reads just source0, and GL_INTERPOLATE_ARB
    // also needs set_interpolate_weight for its third argument.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, rgb_function);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, alpha_function);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, source1);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, source1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
}

// Third argument of an interpolation: the vertex alpha, for RGB and alpha.
static void set_interpolate_weight() {
    // The result is source0 x weight + source1 x (1 - weight). With the previous result as
    // source0, vertex alpha 1 keeps it, 0 shows this unit's texture, and 0.25 mixes a quarter of
    // the former with three quarters of the latter.
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_PRIMARY_COLOR_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_ALPHA_ARB, GL_PRIMARY_COLOR_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA_ARB, GL_SRC_ALPHA);
}

// Tests the bits in a fixed order, so 0x1400 (add and modulate) gives GL_ADD. With no bit set the
// stage replaces by source0, the previous result in the later stages, and its own texture does not
// show.
static GLint rgb_function_of(uint32_t op) {
    if (op & STAGE_ADD)
        return GL_ADD;
    if (op & STAGE_MODULATE)
        return GL_MODULATE;
    if (op & STAGE_ADD_SIGNED)
        return GL_ADD_SIGNED_ARB;
    if (op & STAGE_INTERPOLATE)
        return GL_INTERPOLATE_ARB;
    if (op & STAGE_DOT3)
        return GL_DOT3_RGB_ARB;
    return GL_REPLACE;
}

// GL_DOT3_RGB_ARB is not a valid alpha function, so the bump stage passes the previous alpha
// through instead.
static GLint alpha_function_of(uint32_t op) {
    GLint rgb = rgb_function_of(op);
    return rgb == GL_DOT3_RGB_ARB ? GL_REPLACE : rgb;
}

void bind_texture(const texture_record* texture, uint32_t draw_flags) {
    for (GLenum unit = GL_TEXTURE3_ARB; unit >= GL_TEXTURE1_ARB; unit--) {
        select_texture_unit(unit);
        set_capability(GL_TEXTURE_2D, false);
    }
    select_texture_unit(GL_TEXTURE0_ARB);
    set_capability(GL_TEXTURE_1D, false);
    bind_with_sampling(texture, draw_flags);
    // Also takes unit 0 out of the combine mode that the multi-texture binds leave there.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    load_texture_matrix(texture);
}

void bind_texture_pair(const texture_record* texture_a, uint32_t draw_flags_a, const texture_record* texture_b,
                       uint32_t draw_flags_b, uint32_t combine) {
    select_texture_unit(GL_TEXTURE3_ARB);
    set_capability(GL_TEXTURE_2D, false);
    select_texture_unit(GL_TEXTURE2_ARB);
    set_capability(GL_TEXTURE_2D, false);
    select_texture_unit(GL_TEXTURE0_ARB);
    bind_with_sampling(texture_a, draw_flags_a);
    // When interpolating, the vertex alpha is the blend weight on unit 1, so unit 0 must not
    // multiply it in as well. Unit 0 then passes texture A alone, and the vertex RGB has no effect
    // on the result.
    if (combine & STAGE_INTERPOLATE)
        set_combine(GL_REPLACE, GL_REPLACE, GL_TEXTURE, GL_PRIMARY_COLOR_ARB);
    else
        set_combine(GL_MODULATE, GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR_ARB);

    select_texture_unit(GL_TEXTURE1_ARB);
    bind_with_sampling(texture_b, draw_flags_b);
    set_combine(rgb_function_of(combine), alpha_function_of(combine), GL_PREVIOUS_ARB, GL_TEXTURE);
    if (rgb_function_of(combine) == GL_INTERPOLATE_ARB)
        set_interpolate_weight();
    load_texture_matrix(texture_b);
    select_texture_unit(GL_TEXTURE0_ARB);
    load_texture_matrix(texture_a);
}

void bind_atlas_crossfade(const texture_record* texture, uint32_t draw_flags) {
    const uint32_t bits = draw_flags | texture->flags;
    select_texture_unit(GL_TEXTURE0_ARB);
    bind_always_2d(texture);
    apply_texture_sampling(bits);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, stage_constant_colour);
    set_combine(GL_REPLACE, GL_REPLACE, GL_TEXTURE, GL_PRIMARY_COLOR_ARB);
    // The identity replaces the record's scales, so the caller's coordinates must already address
    // the atlas cells directly.
    load_texture_matrix(nullptr);

    select_texture_unit(GL_TEXTURE1_ARB);
    bind_always_2d(texture);
    apply_texture_sampling(bits);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, stage_constant_colour);
    set_combine(GL_INTERPOLATE_ARB, GL_INTERPOLATE_ARB, GL_PREVIOUS_ARB, GL_TEXTURE);
    set_interpolate_weight();
    load_texture_matrix(nullptr);

    // The vertex alpha went into the cross-fade; the vertex colour still tints.
    select_texture_unit(GL_TEXTURE2_ARB);
    // The stage never reads this texture, but a combine stage runs only on a unit with a target
    // enabled. The white texture is there to switch it on.
    bind_always_2d(white_texture);
    apply_texture_sampling(white_texture->flags);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, stage_constant_colour);
    // Alpha is replaced by source0, the cross-faded alpha, so the vertex alpha is not applied
    // twice: a faded alpha of 0.8 stays 0.8 when the vertex alpha is 0.25.
    set_combine(GL_MODULATE, GL_REPLACE, GL_PREVIOUS_ARB, GL_PRIMARY_COLOR_ARB);
    load_texture_matrix(nullptr);

    select_texture_unit(GL_TEXTURE3_ARB);
    disable_unit_targets();
    select_texture_unit(GL_TEXTURE0_ARB);
}

void bind_texture_stage(uint32_t unit, const texture_record* texture, uint32_t draw_flags, uint32_t rgb_op,
                        uint32_t alpha_op) {
    select_texture_unit(unit);
    if (!texture) {
        disable_unit_targets();
        return;
    }
    bind_with_sampling(texture, draw_flags);
    // Only add, modulate and signed add reach the alpha channel; everything else keeps the previous alpha.
    GLint alpha_function = GL_REPLACE;
    // The mask comes off before the lookup, so an interpolate or dot-3 bit in alpha_op cannot pick
    // a function. Unlike in bind_texture_pair, an interpolated stage here blends RGB only.
    if (alpha_op & (STAGE_ADD | STAGE_MODULATE | STAGE_ADD_SIGNED))
        alpha_function = rgb_function_of(alpha_op & (STAGE_ADD | STAGE_MODULATE | STAGE_ADD_SIGNED));
    set_combine(rgb_function_of(rgb_op), alpha_function, GL_PREVIOUS_ARB, GL_TEXTURE);
    if (rgb_function_of(rgb_op) == GL_INTERPOLATE_ARB)
        set_interpolate_weight();
    load_texture_matrix(texture);
}

// texture0 must not be null. A null later texture drops out of the chain: with texture1 null,
// texture2 combines directly with texture0's result.
void bind_texture_stages(const texture_record* texture0, uint32_t draw_flags0, const texture_record* texture1,
                         uint32_t draw_flags1, const texture_record* texture2, uint32_t draw_flags2,
                         const texture_record* texture3, uint32_t draw_flags3, uint32_t op1, uint32_t op2,
                         uint32_t op3) {
    select_texture_unit(GL_TEXTURE0_ARB);
    bind_with_sampling(texture0, draw_flags0);
    set_combine(GL_MODULATE, GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR_ARB);
    load_texture_matrix(texture0);
    bind_texture_stage(GL_TEXTURE1_ARB, texture1, draw_flags1, op1, op1);
    bind_texture_stage(GL_TEXTURE2_ARB, texture2, draw_flags2, op2, op2);
    bind_texture_stage(GL_TEXTURE3_ARB, texture3, draw_flags3, op3, op3);
    select_texture_unit(GL_TEXTURE0_ARB);
}
