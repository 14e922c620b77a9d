// cg_registry.cpp -- profile choice and the fixed table of programs and parameters
#include "render/cg_registry.h"

#include "core/errors.h"
#include "render/gl.h"
#include "render/render_state.h"

#include <cstdio>

// Picks the best vertex and fragment profile the driver supports, then builds a fixed list of
// shader programs and looks up their parameters, leaving the results in global int handles where 0
// means none. Two tables drive this: one ties each source path to a stage and a handle, the other
// ties a parameter name to its program and a handle. select_cg_profiles has to run before
// load_cg_programs, since the compile step reads the profiles it stores, and forget_cg_programs
// walks the same tables to zero the handles. The remaining functions build extra programs that may
// fail without ending the run, and draw one program over the viewport.
int cg_context;
int cg_vertex_profile;
int cg_fragment_profile;
// Both the extension lines and the chosen profiles go here, so redirect it before
// select_cg_profiles runs.
FILE* cg_profile_report = stdout;

int cg_vs_test, cg_vs_test_modelViewProj, cg_vs_test_textureMatrix, cg_vs_test_modelViewIT;
int cg_ps_blur, cg_ps_blur_texture;
int cg_ps_hueRotate, cg_ps_hueRotate_hue, cg_ps_hueRotate_useDepth;
int cg_vs_suoli, cg_vs_suoli_modelViewProj, cg_vs_suoli_textureMatrix, cg_vs_suoli_modelViewIT, cg_vs_suoli_camera;
int cg_ps_suoli, cg_ps_suoli_texture1, cg_ps_suoli_normal1, cg_ps_suoli_light1, cg_ps_suoli_bri;
int cg_ps_uv, cg_ps_uv_strength, cg_ps_uv_nuke, cg_ps_uv_texture, cg_ps_uv_reach;
int cg_ps_mondeview, cg_ps_mondeview_texture, cg_ps_mondeview_bri, cg_ps_mondeview_intensity, cg_ps_mondeview_xmul,
    cg_ps_mondeview_ymul, cg_ps_mondeview_alpha_tested;
int cg_ps_leissi, cg_ps_leissi_texture, cg_ps_leissi_bri, cg_ps_leissi_intensity, cg_ps_leissi_xmul, cg_ps_leissi_ymul;
int cg_ps_overbright, cg_ps_overbright_texture, cg_ps_overbright_bri, cg_ps_overbright_intensity, cg_ps_overbright_xmul,
    cg_ps_overbright_ymul, cg_ps_overbright_reach;

// Pairs a profile with the report line printed when that profile is chosen.
struct profile_choice {
    int profile;
    const char* line;
};

// Best first; the lines are printed as they stand.
static const profile_choice vertex_profiles[] = {
    {SHADER_PROFILE_VP40, "using vertex profile: CG_PROFILE_VP40"},
    {SHADER_PROFILE_VP30, "using vertex profile: CG_PROGILE_VP30"},
    {SHADER_PROFILE_VP20, "usign vertex profile: CG_PROFILE_VP20"},
    {SHADER_PROFILE_ARBVP1, "using vertex profile: CG_PROFILE_ARBVP1"},
};
// Order is the preference: a driver that supports only the ARB profile fails the first two rows
// and takes the third.
static const profile_choice fragment_profiles[] = {
    {SHADER_PROFILE_FP30, "using fragment profile: CG_PROFILE_FP30"},
    {SHADER_PROFILE_FP20, "using fragment profile: CG_PROFILE_FP20"},
    {SHADER_PROFILE_ARBFP1, "using fragment profile: CG_PROFILE_ARBFP1"},
};

// N is deduced from the array, so a row added to either table is tried without changing a count.
template <size_t N>
static int choose_profile(const profile_choice (&choices)[N], const char* none) {
    for (const profile_choice& choice : choices) {
        if (shader_profile_supported(choice.profile, has_gl_extension)) {
            std::fprintf(cg_profile_report, "%s\n", choice.line);
            return choice.profile;
        }
    }
    // Pushes out the buffered report lines before the fatal path, so the extension results are
    // visible next to the error.
    std::fflush(cg_profile_report);
    fatal_error(none);
}

// Needs a current GL context, because the extension checks read the driver's string. Both profiles
// are settled before the shader context is created.
void select_cg_profiles() {
    std::fprintf(cg_profile_report, "ARB_fragment_program: %i\n", has_gl_extension("GL_ARB_fragment_program"));
    std::fprintf(cg_profile_report, "NV_fragment_program: %i\n", has_gl_extension("GL_NV_fragment_program"));
    cg_vertex_profile = choose_profile(vertex_profiles, "Couldn't find a supported vertex program profile.");
    cg_fragment_profile = choose_profile(fragment_profiles, "Couldn't find a supported fragment program profile.");
    std::fflush(cg_profile_report);
    cg_context = shader_create_context();
}

// The tables name a stage rather than a profile because the profiles are known only once
// select_cg_profiles has run.
enum program_stage { VERTEX_PROGRAM, FRAGMENT_PROGRAM };

// Loading and forgetting both walk this table, so a new program needs a row here besides its
// global and its extern declaration.
static const struct {
    const char* path;
    program_stage stage;
    int* handle;
} program_table[] = {
    {"data/cg/vs_test.cg", VERTEX_PROGRAM, &cg_vs_test},
    {"data/cg/ps_blur.cg", FRAGMENT_PROGRAM, &cg_ps_blur},
    {"data/cg/ps_hueRotate.cg", FRAGMENT_PROGRAM, &cg_ps_hueRotate},
    {"data/cg/vs_suoli.cg", VERTEX_PROGRAM, &cg_vs_suoli},
    {"data/cg/ps_suoli.cg", FRAGMENT_PROGRAM, &cg_ps_suoli},
    {"data/cg/ps_uv.cg", FRAGMENT_PROGRAM, &cg_ps_uv},
    {"data/cg/ps_mondeview.cg", FRAGMENT_PROGRAM, &cg_ps_mondeview},
    {"data/cg/ps_leissi.cg", FRAGMENT_PROGRAM, &cg_ps_leissi},
    {"data/cg/ps_overbright.cg", FRAGMENT_PROGRAM, &cg_ps_overbright},
};

// program is a pointer because the program handles are still 0 when this table is initialised;
// load_cg_programs reads through it after the programs are built.
static const struct {
    const int* program;
    const char* name;
    int* handle;
} parameter_table[] = {
    {&cg_vs_test, "modelViewProj", &cg_vs_test_modelViewProj},
    {&cg_vs_test, "textureMatrix", &cg_vs_test_textureMatrix},
    {&cg_vs_test, "modelViewIT", &cg_vs_test_modelViewIT},
    {&cg_ps_blur, "texture", &cg_ps_blur_texture},
    {&cg_ps_hueRotate, "hue", &cg_ps_hueRotate_hue},
    {&cg_ps_hueRotate, "useDepth", &cg_ps_hueRotate_useDepth},
    {&cg_vs_suoli, "modelViewProj", &cg_vs_suoli_modelViewProj},
    {&cg_vs_suoli, "textureMatrix", &cg_vs_suoli_textureMatrix},
    {&cg_vs_suoli, "modelViewIT", &cg_vs_suoli_modelViewIT},
    {&cg_vs_suoli, "camera", &cg_vs_suoli_camera},
    {&cg_ps_suoli, "texture1", &cg_ps_suoli_texture1},
    {&cg_ps_suoli, "normal1", &cg_ps_suoli_normal1},
    {&cg_ps_suoli, "light1", &cg_ps_suoli_light1},
    {&cg_ps_suoli, "bri", &cg_ps_suoli_bri},
    {&cg_ps_uv, "strength", &cg_ps_uv_strength},
    {&cg_ps_uv, "nuke", &cg_ps_uv_nuke},
    {&cg_ps_uv, "texture", &cg_ps_uv_texture},
    {&cg_ps_uv, "reach", &cg_ps_uv_reach},
    {&cg_ps_mondeview, "texture", &cg_ps_mondeview_texture},
    {&cg_ps_mondeview, "bri", &cg_ps_mondeview_bri},
    {&cg_ps_mondeview, "intensity", &cg_ps_mondeview_intensity},
    {&cg_ps_mondeview, "xmul", &cg_ps_mondeview_xmul},
    {&cg_ps_mondeview, "ymul", &cg_ps_mondeview_ymul},
    {&cg_ps_mondeview, "alpha_tested", &cg_ps_mondeview_alpha_tested},
    {&cg_ps_leissi, "texture", &cg_ps_leissi_texture},
    {&cg_ps_leissi, "bri", &cg_ps_leissi_bri},
    {&cg_ps_leissi, "intensity", &cg_ps_leissi_intensity},
    {&cg_ps_leissi, "xmul", &cg_ps_leissi_xmul},
    {&cg_ps_leissi, "ymul", &cg_ps_leissi_ymul},
    {&cg_ps_overbright, "texture", &cg_ps_overbright_texture},
    {&cg_ps_overbright, "bri", &cg_ps_overbright_bri},
    {&cg_ps_overbright, "intensity", &cg_ps_overbright_intensity},
    {&cg_ps_overbright, "xmul", &cg_ps_overbright_xmul},
    {&cg_ps_overbright, "ymul", &cg_ps_overbright_ymul},
    {&cg_ps_overbright, "reach", &cg_ps_overbright_reach},
};

// Only ever turns *all_found from true to false, so one flag can be passed through a series of
// lookups and ends true only if each one succeeded. The caller must set it to true first.
int required_parameter(int program, const char* name, bool* all_found) {
    const int handle = shader_named_parameter(program, name);
    *all_found = *all_found && handle;
    return handle;
}

// Needs cg_fragment_profile to be chosen already. A failed build costs a warning and a 0 handle,
// where load_cg_programs would end the run.
int optional_fragment_program(const char* path, const char* defines) {
    const int program = shader_create_program(path, cg_fragment_profile, defines);
    if (!program)
        show_warning(shader_last_error());
    return program;
}

// ready starts as whether the program built and can only fall from there. The parameter loop runs
// even after a failed build, so every listed handle is overwritten and the result is still false.
bool prepare_shortcut_program(int* program, const char* path, const char* defines,
                              std::initializer_list<named_parameter> parameters) {
    bool ready = (*program = optional_fragment_program(path, defines)) != 0;
    for (const named_parameter& parameter : parameters)
        *parameter.handle = required_parameter(*program, parameter.name, &ready);
    return ready;
}

// With format "tap%d", first 1 and count 3 it looks up tap1, tap2 and tap3 into handles[0] to
// handles[2]. A missing name does not stop the loop, so handles must have room for count entries
// and all of them are written. A count of 0 gives true.
bool numbered_parameters(int program, const char* format, int first, int count, int* handles) {
    bool ready = true;
    for (int k = 0; k < count; k++) {
        // Room for 31 characters and the terminator; snprintf cuts a longer name short, so format
        // must stay within that.
        char name[32];
        std::snprintf(name, sizeof name, format, first + k);
        handles[k] = required_parameter(program, name, &ready);
    }
    return ready;
}

void load_cg_programs() {
    for (const auto& row : program_table) {
        *row.handle =
            shader_create_program(row.path, row.stage == VERTEX_PROGRAM ? cg_vertex_profile : cg_fragment_profile);
        // Stops at the first program that does not build, while shader_last_error still refers to
        // it.
        if (*row.handle == 0)
            fatal_error(shader_last_error());
    }
    // Has to follow the whole program loop, since each row reads its program's handle. The lookup
    // result is stored unchecked, so a missing parameter does not stop loading.
    for (const auto& row : parameter_table)
        *row.handle = shader_named_parameter(*row.program, row.name);
}

// The texture parameter and the profile are switched off again after the quad, in reverse order,
// so later fixed-function drawing is not run through this program.
void draw_fullscreen_program(int program, int texture_parameter) {
    shader_bind_program(program);
    shader_enable_profile(cg_fragment_profile);
    shader_enable_texture_parameter(texture_parameter);
    draw_fullscreen_quad();
    shader_disable_texture_parameter(texture_parameter);
    shader_disable_profile(cg_fragment_profile);
}

// Clears just the handles listed in the two tables; the profiles, cg_context and program handles
// kept elsewhere retain their values.
void forget_cg_programs() {
    shader_forget_programs();
    for (const auto& row : program_table)
        *row.handle = 0;
    for (const auto& row : parameter_table)
        *row.handle = 0;
}
