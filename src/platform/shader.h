// shader.h -- vertex and fragment programs compiled from GLSL 1.20 files, with profiles, named parameters
// and independent vertex/fragment binding over the GL context's own shading language.
//
// A program is either a vertex or a fragment program; the pair in use is linked on first use and cached.
// With only one kind enabled the other stage stays fixed-function. Parameter values live with their program,
// so they survive relinking and may be set before or after binding. Handles are positive; 0 is invalid.
#pragma once
#include <cstdint>

// Profiles, one per family of drivers; the values are those the show's diagnostics are numbered by.
enum : int {
    SHADER_PROFILE_VP20 = 6146,
    SHADER_PROFILE_FP20 = 6147,
    SHADER_PROFILE_VP30 = 6148,
    SHADER_PROFILE_FP30 = 6149,
    SHADER_PROFILE_ARBVP1 = 6150,
    SHADER_PROFILE_ARBFP1 = 7000,
    SHADER_PROFILE_VP40 = 7001,
};

// GL matrices a state-matrix parameter can take, read when the parameter is set.
enum : int {
    SHADER_MATRIX_MODELVIEW_PROJECTION = 1,
    SHADER_MATRIX_MODELVIEW = 2,
    SHADER_MATRIX_TEXTURE = 3,   // of the active texture unit
};

// Needs the profile's extension (asked through has_extension) and GLSL 1.20 on the current context.
bool shader_profile_supported(int profile, int (*has_extension)(const char* name));

int shader_create_context();   // needs a current GL context
// Compiles path for the profile's stage. Returns 0 when the file cannot be read or the program does not
// compile or link; shader_last_error() then names the file and quotes the compiler's log. defines, when given,
// are lines placed after the file's #version line, such as "#define LEVELS 9\n".
int shader_create_program(const char* path, int profile, const char* defines = nullptr);
const char* shader_last_error();
// The parameter declared (and used) under name in program, or 0.
int shader_named_parameter(int program, const char* name);

void shader_bind_program(int program);   // the program of its stage, used while that stage's profile is on
void shader_enable_profile(int profile);
void shader_disable_profile(int profile);

void shader_set_state_matrix_parameter(int parameter, int matrix);
void shader_set_parameter_1f(int parameter, float x);
void shader_set_parameter_3f(int parameter, float x, float y, float z);
// Samplers take texture units in declaration order from unit 0 within their program.
void shader_set_texture_parameter(int parameter, uint32_t gl_texture);
void shader_enable_texture_parameter(int parameter);    // binds the texture on its unit and enables 2D there
void shader_disable_texture_parameter(int parameter);   // disables 2D texturing on its unit; the binding stays

// How the sampler functions reach the texture units. The renderer gives functions that keep its own record of the
// units, so that the caller's active unit is known without asking GL; until then plain GL calls, with the active
// unit as the last one this layer selected (GL_TEXTURE0 at first).
struct shader_texture_units {
    void (*select)(unsigned unit);   // GL_TEXTURE0 + k
    unsigned (*active)();
    void (*bind_2d)(unsigned texture);   // on the active unit
    void (*enable_2d)(bool enabled);     // on the active unit
};
void shader_use_texture_units(const shader_texture_units& units);

// Before the context goes: every program and parameter handle is forgotten; the next context's start from 1.
void shader_forget_programs();
