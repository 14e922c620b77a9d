// cg_registry.h -- the show's vertex and fragment programs: profiles, context, program and parameter handles
#pragma once
#include <cstdio>
#include <initializer_list>

#include "platform/shader.h"   // binding, profiles and parameter setting for the drawing code

extern int cg_context;
extern int cg_vertex_profile;     // SHADER_PROFILE_*: every vertex program runs in it
extern int cg_fragment_profile;   // likewise for fragment programs
extern FILE* cg_profile_report;   // where the profile choice is printed: stdout, or stderr when stdout holds an answer

// Programs, named after their files under data/cg/, and their parameters. Valid after load_cg_programs.
extern int cg_vs_test, cg_vs_test_modelViewProj, cg_vs_test_textureMatrix, cg_vs_test_modelViewIT;
extern int cg_ps_blur, cg_ps_blur_texture;
extern int cg_ps_hueRotate, cg_ps_hueRotate_hue, cg_ps_hueRotate_useDepth;
extern int cg_vs_suoli, cg_vs_suoli_modelViewProj, cg_vs_suoli_textureMatrix, cg_vs_suoli_modelViewIT,
    cg_vs_suoli_camera;
extern int cg_ps_suoli, cg_ps_suoli_texture1, cg_ps_suoli_normal1, cg_ps_suoli_light1, cg_ps_suoli_bri;
extern int cg_ps_uv, cg_ps_uv_strength, cg_ps_uv_nuke, cg_ps_uv_texture, cg_ps_uv_reach;
extern int cg_ps_mondeview, cg_ps_mondeview_texture, cg_ps_mondeview_bri, cg_ps_mondeview_intensity,
    cg_ps_mondeview_xmul, cg_ps_mondeview_ymul, cg_ps_mondeview_alpha_tested;
extern int cg_ps_leissi, cg_ps_leissi_texture, cg_ps_leissi_bri, cg_ps_leissi_intensity, cg_ps_leissi_xmul,
    cg_ps_leissi_ymul;
extern int cg_ps_overbright, cg_ps_overbright_texture, cg_ps_overbright_bri, cg_ps_overbright_intensity,
    cg_ps_overbright_xmul, cg_ps_overbright_ymul, cg_ps_overbright_reach;

// Prints the fragment-program extension lines and the chosen profiles on stdout; no profile is fatal.
void select_cg_profiles();
// Compiles every program in its profile and fetches the parameters; a program that fails is fatal.
void load_cg_programs();
// Before the context goes: the shader layer's programs and every handle above back to 0.
void forget_cg_programs();
// The parameter of program under name; when it has none, 0 and *all_found turns false.
int required_parameter(int program, const char* name, bool* all_found);
// A fragment program a shortcut needs (the plain drawing does not): 0, with the compiler's complaint shown as a
// warning, when it does not build.
int optional_fragment_program(const char* path, const char* defines = nullptr);

// Where a shortcut program's parameter handle goes, by the parameter's name.
struct named_parameter {
    int* handle;
    const char* name;
};
// A shortcut's program and every parameter it must have, into *program and the handles: true when the program
// built and has them all; else the shortcut falls back (a program that did not build is 0).
bool prepare_shortcut_program(int* program, const char* path, const char* defines,
                              std::initializer_list<named_parameter> parameters);
// count parameters named by format ("tap%d") with first .. first + count - 1, into handles; false when one is missing.
bool numbered_parameters(int program, const char* format, int first, int count, int* handles);
// A fragment program with its one texture over the current viewport, the stage fixed-function again after it.
void draw_fullscreen_program(int program, int texture_parameter);
