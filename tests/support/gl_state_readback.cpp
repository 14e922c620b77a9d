// gl_state_readback.cpp -- the GL state shadow compared with what GL holds
#include "gl_state_readback.h"

#include "gl_context.h"
#include "render/gl.h"
#include "render/render_state.h"

#include <sstream>

// Compares the remembered GL state with what GL itself reports, so a test can catch the two
// drifting apart. shadow_differences takes the record from gl_state_in_force and puts its fields
// through small comparers that skip unknown values, collecting a line of text for each mismatch.
// Global state goes first, then the texture units in turn, which means moving GL's active unit and
// putting it back at the end.
int active_unit_in_gl() { return gl_integer(GL_ACTIVE_TEXTURE) - GL_TEXTURE0; }

static float gl_float(GLenum name) {
    GLfloat value = 0.0f;
    glGetFloatv(name, &value);
    return value;
}

std::string shadow_differences() {
    const gl_state& s = gl_state_in_force();
    std::ostringstream out;
    // The int8_t has three states: negative is unknown and skipped, while 0 and 1 are compared
    // with glIsEnabled's answer.
    auto enable = [&](const char* name, int8_t known, GLenum cap) {
        if (known >= 0 && known != int8_t(glIsEnabled(cap)))
            out << name << " enable " << int(known) << "\n";
    };
    auto integer = [&](const char* name, unsigned known, GLenum query) {
        if (known != unknown_gl_value && GLint(known) != gl_integer(query))
            out << name << " " << known << " but GL " << gl_integer(query) << "\n";
    };
    auto real = [&](const char* name, float known, GLenum query) {
        // A NaN counts as unknown: it is unequal to itself, so the first test fails and GL is not
        // asked. Other values must match exactly.
        if (known == known && known != gl_float(query))
            out << name << " " << known << " but GL " << gl_float(query) << "\n";
    };
    enable("alpha test", s.enabled.alpha_test, GL_ALPHA_TEST);
    enable("blend", s.enabled.blend, GL_BLEND);
    enable("cull", s.enabled.cull_face, GL_CULL_FACE);
    enable("depth test", s.enabled.depth_test, GL_DEPTH_TEST);
    enable("stencil test", s.enabled.stencil_test, GL_STENCIL_TEST);
    enable("fog", s.enabled.fog, GL_FOG);
    integer("alpha function", s.colour.alpha_function, GL_ALPHA_TEST_FUNC);
    real("alpha reference", s.colour.alpha_reference, GL_ALPHA_TEST_REF);
    integer("blend source", s.colour.blend_source, GL_BLEND_SRC_RGB);
    integer("blend destination", s.colour.blend_destination, GL_BLEND_DST_RGB);
    integer("blend alpha source", s.colour.blend_source_alpha, GL_BLEND_SRC_ALPHA);
    integer("blend alpha destination", s.colour.blend_destination_alpha, GL_BLEND_DST_ALPHA);
    integer("depth function", s.depth.function, GL_DEPTH_FUNC);
    // The write mask is a glGetIntegerv value whose unknown is a negative number, not
    // unknown_gl_value, so neither helper above fits it.
    if (s.depth.writes >= 0 && s.depth.writes != gl_integer(GL_DEPTH_WRITEMASK))
        out << "depth writes " << int(s.depth.writes) << "\n";
    integer("stencil function", s.stencil.function, GL_STENCIL_FUNC);
    integer("stencil fail", s.stencil.fail, GL_STENCIL_FAIL);
    integer("stencil pass", s.stencil.pass, GL_STENCIL_PASS_DEPTH_PASS);
    integer("cull mode", s.cull_mode, GL_CULL_FACE_MODE);
    integer("shade model", s.shade_model, GL_SHADE_MODEL);
    integer("fog mode", s.fog.mode, GL_FOG_MODE);
    real("fog start", s.fog.start, GL_FOG_START);
    real("fog end", s.fog.end, GL_FOG_END);
    integer("fog hint", s.fog_hint, GL_FOG_HINT);
    // Read before the loop, which moves GL's active unit; afterwards the unit to compare and
    // restore would be lost.
    const GLint active = active_unit_in_gl();
    if (s.active_unit >= 0 && s.active_unit != active)
        out << "active unit " << s.active_unit << " but GL " << active << "\n";
    for (int k = 0; k < shadowed_units; k++) {
        // GL answers texture enable and binding queries for the active unit, so unit k must be
        // selected before its five comparisons.
        ext::glActiveTextureARB(GL_TEXTURE0_ARB + k);
        const std::string unit = "unit " + std::to_string(k) + " ";
        enable((unit + "1D").c_str(), s.units[k].texture_1d, GL_TEXTURE_1D);
        enable((unit + "2D").c_str(), s.units[k].texture_2d, GL_TEXTURE_2D);
        enable((unit + "cube").c_str(), s.units[k].texture_cube, GL_TEXTURE_CUBE_MAP_ARB);
        integer((unit + "2D binding").c_str(), s.units[k].bound_2d, GL_TEXTURE_BINDING_2D);
        integer((unit + "cube binding").c_str(), s.units[k].bound_cube, GL_TEXTURE_BINDING_CUBE_MAP_ARB);
    }
    ext::glActiveTextureARB(GL_TEXTURE0_ARB + active);
    return out.str();
}
