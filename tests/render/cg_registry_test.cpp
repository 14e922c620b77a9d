// Program profiles and their lines, compiling every program, parameter handles, binding and failures.
#include "gl_context.h"
#include "render/cg_registry.h"
#include "render/gl.h"
#include "screen_globals.h"
#include "temp_dir.h"
#include "platform/test_overrides.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

// Gives each test an open GL context and no extension override, and fails a test that leaves a GL
// error behind. Tests that draw call load_show_programs first, then set parameters, bind programs
// and enable profiles before the quad is drawn and read back.
class CgRegistry : public testing::Test {
protected:
    // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the
    // whole test.
    saved_screen_globals saved_screen;
    void SetUp() override {
        // In this style the child of a death test starts the test binary afresh and runs the test
        // again up to the expected exit. It therefore opens its own GL context instead of
        // inheriting one through a fork.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        open_test_gl_context(1024, 768);
        // Cleared on both sides of a test, so an override set in one, even one that stopped early,
        // does not reach the next.
        gl_extensions_override = nullptr;
    }
    void TearDown() override {
        gl_extensions_override = nullptr;
        // Catches an error raised anywhere in the test, including in drawing helpers that do not
        // check for themselves.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
};

TEST_F(CgRegistry, ChoosesTheFirstSupportedProfilesAndPrintsTheirLines) {
    // Each row offers several extensions and names the winner. In the first, NV_fragment_program
    // wins over ARB_fragment_program; in the third, ARB_fragment_program wins over the register
    // combiners. The last row has GL_NV_vertex_program2_option, which must not count as
    // GL_NV_vertex_program2, so names have to match whole.
    const struct {
        const char* extensions;
        int vertex, fragment;
        // Compared byte for byte, spelling included, so a change to the printed lines has to be
        // made here as well.
        const char* output;
    } cases[] = {
        {"GL_NV_vertex_program3 GL_NV_vertex_program2 GL_NV_fragment_program GL_ARB_fragment_program",
         SHADER_PROFILE_VP40, SHADER_PROFILE_FP30,
         "ARB_fragment_program: 1\nNV_fragment_program: 1\nusing vertex profile: CG_PROFILE_VP40\n"
         "using fragment profile: CG_PROFILE_FP30\n"},
        {"GL_NV_vertex_program2 GL_NV_vertex_program GL_NV_register_combiners GL_NV_texture_shader",
         SHADER_PROFILE_VP30, SHADER_PROFILE_FP20,
         "ARB_fragment_program: 0\nNV_fragment_program: 0\nusing vertex profile: CG_PROGILE_VP30\n"
         "using fragment profile: CG_PROFILE_FP20\n"},
        {"GL_ARB_vertex_program GL_NV_vertex_program GL_ARB_fragment_program GL_NV_register_combiners",
         SHADER_PROFILE_VP20, SHADER_PROFILE_ARBFP1,
         "ARB_fragment_program: 1\nNV_fragment_program: 0\nusign vertex profile: CG_PROFILE_VP20\n"
         "using fragment profile: CG_PROFILE_ARBFP1\n"},
        {"GL_ARB_vertex_program GL_ARB_fragment_program GL_NV_vertex_program2_option", SHADER_PROFILE_ARBVP1,
         SHADER_PROFILE_ARBFP1,
         "ARB_fragment_program: 1\nNV_fragment_program: 0\nusing vertex profile: CG_PROFILE_ARBVP1\n"
         "using fragment profile: CG_PROFILE_ARBFP1\n"},
    };
    for (const auto& c : cases) {
        gl_extensions_override = c.extensions;
        // The capture has to start before the call and is ended by GetCapturedStdout, so each row
        // sees only its own lines.
        testing::internal::CaptureStdout();
        select_cg_profiles();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.extensions;
        EXPECT_EQ(cg_vertex_profile, c.vertex) << c.extensions;
        EXPECT_EQ(cg_fragment_profile, c.fragment) << c.extensions;
        EXPECT_GT(cg_context, 0);
    }
}

TEST_F(CgRegistry, AMissingProfileIsFatal) {
    // The first row holds only near misses for the fragment stage: a longer name that begins like
    // GL_ARB_fragment_program, and register combiners without the texture shader that accompanies
    // them in the FP20 row above. The second row has fragment extensions but none for vertices.
    // The messages are regular expressions, hence the escaped dots.
    const struct {
        const char* extensions;
        const char* message;
    } cases[] = {
        {"GL_ARB_vertex_program GL_ARB_fragment_program_shadow GL_NV_register_combiners",
         "Couldn't find a supported fragment program profile\\."},
        {"GL_ARB_fragment_program GL_NV_fragment_program", "Couldn't find a supported vertex program profile\\."},
    };
    for (const auto& c : cases) {
        // Set inside the loop because the child repeats the loop up to its own row and must find
        // the same list there.
        gl_extensions_override = c.extensions;
        EXPECT_EXIT(select_cg_profiles(), testing::ExitedWithCode(1), c.message) << c.extensions;
    }
}

// Loads the real programs from the build's data/cg once for the tests below.
static void load_show_programs() {
    // Lasts as long as the process, so the handles are shared by the tests that follow. A test
    // must therefore not delete the programs, and must set each parameter it depends on, since
    // values from an earlier test may still be there.
    static bool loaded;
    if (loaded)
        return;
    testing::internal::CaptureStdout();
    select_cg_profiles();
    const std::string lines = testing::internal::GetCapturedStdout();
    // SetUp has cleared the override, so this choice comes from the real context. The tests below
    // rely on the ARB profiles, and the captured lines are shown if another one was taken.
    EXPECT_NE(lines.find("using vertex profile: CG_PROFILE_ARBVP1\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("using fragment profile: CG_PROFILE_ARBFP1\n"), std::string::npos) << lines;
    load_cg_programs();
    loaded = true;
}

TEST_F(CgRegistry, EveryProgramCompilesAndEveryParameterHandleIsValid) {
    load_show_programs();
    // A failure prints the position in this list, counted from 0, so handle 4 is cg_ps_blur.
    const int handles[] = {
        cg_vs_test,
        cg_vs_test_modelViewProj,
        cg_vs_test_textureMatrix,
        cg_vs_test_modelViewIT,
        cg_ps_blur,
        cg_ps_blur_texture,
        cg_ps_hueRotate,
        cg_ps_hueRotate_hue,
        cg_ps_hueRotate_useDepth,
        cg_vs_suoli,
        cg_vs_suoli_modelViewProj,
        cg_vs_suoli_textureMatrix,
        cg_vs_suoli_modelViewIT,
        cg_vs_suoli_camera,
        cg_ps_suoli,
        cg_ps_suoli_texture1,
        cg_ps_suoli_normal1,
        cg_ps_suoli_light1,
        cg_ps_suoli_bri,
        cg_ps_uv,
        cg_ps_uv_strength,
        cg_ps_uv_nuke,
        cg_ps_uv_texture,
        cg_ps_mondeview,
        cg_ps_mondeview_texture,
        cg_ps_mondeview_bri,
        cg_ps_mondeview_intensity,
        cg_ps_mondeview_xmul,
        cg_ps_mondeview_ymul,
        cg_ps_leissi,
        cg_ps_leissi_texture,
        cg_ps_leissi_bri,
        cg_ps_leissi_intensity,
        cg_ps_leissi_xmul,
        cg_ps_leissi_ymul,
        cg_ps_overbright,
        cg_ps_overbright_texture,
        cg_ps_overbright_bri,
        cg_ps_overbright_intensity,
        cg_ps_overbright_xmul,
        cg_ps_overbright_ymul,
    };
    for (size_t i = 0; i < sizeof handles / sizeof handles[0]; i++)
        EXPECT_GT(handles[i], 0) << "handle " << i;
    // An unknown name gives 0, the value that the check above rejects, so a misspelt parameter
    // cannot pass for a valid handle.
    EXPECT_EQ(shader_named_parameter(cg_ps_uv, "no_such_parameter"), 0);
}

TEST_F(CgRegistry, EveryPairTheShowEnablesLinks) {
    load_show_programs();
    // A vertex program of 0 stands for the fixed-function vertex stage, with which the last four
    // fragment programs are used.
    const struct {
        int vertex, fragment;
    } pairs[] = {{cg_vs_test, cg_ps_hueRotate}, {cg_vs_suoli, cg_ps_suoli}, {0, cg_ps_uv},
                 {0, cg_ps_mondeview},          {0, cg_ps_leissi},          {0, cg_ps_overbright}};
    for (const auto& pair : pairs) {
        if (pair.vertex) {
            shader_bind_program(pair.vertex);
            shader_enable_profile(cg_vertex_profile);
        }
        shader_bind_program(pair.fragment);
        shader_enable_profile(cg_fragment_profile);
        // Enabling the profiles must leave a linked program current; 0 would mean that GL is still
        // using the fixed pipeline.
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_NE(current, 0) << pair.vertex << ", " << pair.fragment;
        // Both profiles are disabled even when the pair had no vertex program. Afterwards no
        // program may be current, or the next pair would start from leftovers of this one.
        shader_disable_profile(cg_vertex_profile);
        shader_disable_profile(cg_fragment_profile);
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, 0);
    }
}

// A point-sampled RGBA texture, left bound on the active unit.
static GLuint nearest_texture(int size, const unsigned char* texels) {
    // The caller owns the returned name and has to delete it.
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The default minifying filter expects mipmaps, and with only level 0 uploaded the texture
    // would be incomplete. Nearest sampling also keeps texel values exact, which the checkerboard
    // and the second view pass need.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    return name;
}

// A 4 x 4 texture of one colour.
static GLuint solid_texture(unsigned char r, unsigned char g, unsigned char b) {
    unsigned char texels[4 * 4 * 4];
    // Sixteen texels of four bytes each; alpha is opaque.
    for (int i = 0; i < 16; i++) {
        texels[4 * i] = r;
        texels[4 * i + 1] = g;
        texels[4 * i + 2] = b;
        texels[4 * i + 3] = 255;
    }
    return nearest_texture(4, texels);
}

static void load_identity_matrices() {
    // The order matters: GL_MODELVIEW comes last and stays the current mode, so a glTranslatef
    // after this call moves the model and not the texture or the projection.
    for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
}

static void expect_colour(const unsigned char rgba[4], int r, int g, int b) {
    // A slack of 3 steps out of 255 absorbs rounding in the shader and the framebuffer. Alpha is
    // not compared.
    EXPECT_NEAR(rgba[0], r, 3);
    EXPECT_NEAR(rgba[1], g, 3);
    EXPECT_NEAR(rgba[2], b, 3);
}

// Fills a 64 x 64 viewport with one textured quad, using whatever programs and textures are
// enabled, and returns the pixel at (32, 32). It resets the projection and modelview matrices, so
// a caller that wants others must hand them to the shader before this call.
static void draw_quad_and_read(unsigned char rgba[4]) {
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // With depth test, culling and blending off, the fragment output reaches the framebuffer
    // without being rejected or mixed.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // Cleared to zero, so a quad that was not drawn reads as black and not as the result of an
    // earlier draw.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Under identity matrices the corners at -1 and 1 are those of the viewport, and texture
    // coordinates run from 0 to 1 across it. A 64 x 64 texture thus puts one texel on each pixel.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    read_pixel(32, 32, rgba);
}

TEST_F(CgRegistry, HuePassTurnsTheColourOfTheFirstUnit) {
    load_show_programs();
    const GLuint red = solid_texture(255, 0, 0);
    // A third of a turn takes red to green and two thirds take it to blue, so a hue of 1 is a full
    // circle. use_depth stays 0 in each row.
    const struct {
        float hue, use_depth;
        int want_r, want_g, want_b;
    } cases[] = {{0.0f, 0.0f, 255, 0, 0}, {1.0f / 3.0f, 0.0f, 0, 255, 0}, {2.0f / 3.0f, 0.0f, 0, 0, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hue);
        shader_set_parameter_1f(cg_ps_hueRotate_hue, c.hue);
        shader_set_parameter_1f(cg_ps_hueRotate_useDepth, c.use_depth);
        // The matrices must be identity before the next three calls hand the current ones to the
        // vertex program.
        load_identity_matrices();
        shader_set_state_matrix_parameter(cg_vs_test_modelViewProj, SHADER_MATRIX_MODELVIEW_PROJECTION);
        shader_set_state_matrix_parameter(cg_vs_test_textureMatrix, SHADER_MATRIX_TEXTURE);
        shader_set_state_matrix_parameter(cg_vs_test_modelViewIT, SHADER_MATRIX_MODELVIEW);
        // The hue program has no texture handle of its own in this test. The picture is put in
        // place through the blur program's texture parameter, and the hue pass reads it from the
        // first unit.
        shader_set_texture_parameter(cg_ps_blur_texture, red);
        shader_bind_program(cg_vs_test);
        shader_enable_profile(cg_vertex_profile);
        shader_bind_program(cg_ps_hueRotate);
        shader_enable_profile(cg_fragment_profile);
        shader_enable_texture_parameter(cg_ps_blur_texture);
        unsigned char rgba[4];
        draw_quad_and_read(rgba);
        // Undone in each round, so the next row sets up from the same state and the test ends in
        // the fixed pipeline.
        shader_disable_texture_parameter(cg_ps_blur_texture);
        shader_disable_profile(cg_vertex_profile);
        shader_disable_profile(cg_fragment_profile);
        expect_colour(rgba, c.want_r, c.want_g, c.want_b);
    }
    glDeleteTextures(1, &red);
}

TEST_F(CgRegistry, ShaderPassesScaleByBrightness) {
    load_show_programs();
    const GLuint grey = solid_texture(100, 100, 100);
    // The three programs take the same five parameters under different handles, so one loop can
    // drive them all.
    const struct {
        int program, texture, bri, intensity, xmul, ymul;
    } passes[] = {
        {cg_ps_mondeview, cg_ps_mondeview_texture, cg_ps_mondeview_bri, cg_ps_mondeview_intensity, cg_ps_mondeview_xmul,
         cg_ps_mondeview_ymul},
        {cg_ps_leissi, cg_ps_leissi_texture, cg_ps_leissi_bri, cg_ps_leissi_intensity, cg_ps_leissi_xmul,
         cg_ps_leissi_ymul},
        {cg_ps_overbright, cg_ps_overbright_texture, cg_ps_overbright_bri, cg_ps_overbright_intensity,
         cg_ps_overbright_xmul, cg_ps_overbright_ymul},
    };
    for (const auto& pass : passes) {
        unsigned char rgba[2][4];
        // Round 0 draws at full brightness and round 1 at none, with everything else equal, so bri
        // alone explains the difference between the two pixels.
        for (int dark = 0; dark < 2; dark++) {
            shader_set_parameter_1f(pass.bri, dark ? 0.0f : 1.0f);
            shader_set_parameter_1f(pass.intensity, 1.0f);
            shader_set_parameter_1f(pass.xmul, 1.0f);
            shader_set_parameter_1f(pass.ymul, 1.0f);
            shader_set_texture_parameter(pass.texture, grey);
            shader_bind_program(pass.program);
            shader_enable_profile(cg_fragment_profile);
            shader_enable_texture_parameter(pass.texture);
            draw_quad_and_read(rgba[dark]);
            shader_disable_texture_parameter(pass.texture);
            shader_disable_profile(cg_fragment_profile);
        }
        // The view pass takes a bright frame down to leave room for the glow, so a grey of 100 comes out lower.
        EXPECT_GT(rgba[0][1], 40) << pass.program;
        // The channels cannot be negative, so a sum of 0 means that all three are exactly black.
        EXPECT_EQ(rgba[1][0] + rgba[1][1] + rgba[1][2], 0) << pass.program;
    }
    glDeleteTextures(1, &grey);
}

// Mean light and its spread (standard deviation over mean) of the 64 x 64 view-pass picture read back.
struct light_stats {
    // mean is on the 0 to 255 scale of the pixels. spread is a ratio without a unit, so it can be
    // compared between pictures of different brightness.
    double mean, spread;
};
// Draws picture once through cg_ps_mondeview with only intensity left to the caller, and leaves
// the whole result in out as RGBA rows. That layout can be uploaded again as a texture, which is
// how a second run is made.
static light_stats view_pass_of(GLuint picture, float intensity, std::vector<unsigned char>* out) {
    shader_set_parameter_1f(cg_ps_mondeview_bri, 1.0f);
    shader_set_parameter_1f(cg_ps_mondeview_intensity, intensity);
    shader_set_parameter_1f(cg_ps_mondeview_xmul, 1.0f);
    shader_set_parameter_1f(cg_ps_mondeview_ymul, 1.0f);
    shader_set_texture_parameter(cg_ps_mondeview_texture, picture);
    shader_bind_program(cg_ps_mondeview);
    shader_enable_profile(cg_fragment_profile);
    shader_enable_texture_parameter(cg_ps_mondeview_texture);
    // Only needed to call the helper; the statistics come from the full read below.
    unsigned char centre[4];
    draw_quad_and_read(centre);
    shader_disable_texture_parameter(cg_ps_mondeview_texture);
    shader_disable_profile(cg_fragment_profile);
    out->resize(64 * 64 * 4);
    // Reads the same 64 x 64 area that the helper has just drawn. A row is 256 bytes, a multiple
    // of the default pack alignment of 4, so no padding falls between rows.
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, out->data());
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < out->size(); i += 4) {
        // The luma weights add up to 1, so a grey pixel keeps its own value as light and white
        // gives 255.
        const double light = 0.299 * (*out)[i] + 0.587 * (*out)[i + 1] + 0.114 * (*out)[i + 2];
        sum += light;
        squares += light * light;
    }
    const double mean = sum / 4096.0;
    // The variance is the mean of the squares minus the square of the mean. Half the pixels at 0
    // and half at 200 give 20000 - 10000 = 10000, a deviation of 100 and a spread of 1. The inner
    // maximum stops rounding from putting a tiny negative number under the root; the outer one
    // avoids dividing by zero for a black picture.
    return {mean, std::sqrt(std::max(0.0, squares / 4096.0 - mean * mean)) / std::max(mean, 1e-6)};
}

// The loudest frames run the view program twice (the strong view, then the view): the second run must read as
// a harder look, not crush the picture towards black.
TEST_F(CgRegistry, ViewPassTwiceIsHarderNotDarker) {
    load_show_programs();
    // Dim stripes with a few bright ones, as the tunnel at its loudest: mean light about 0.2.
    std::vector<unsigned char> texels(64 * 64 * 4);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            // Stripes are four pixels wide. Numbers 0, 5, 10 and 15 of the sixteen are at 190; the
            // others climb from 30 to 60 over each sixteen rows, which gives the picture dim
            // detail that a harsh pass could crush.
            const unsigned char v = (x / 4) % 5 == 0 ? 190 : 30 + 2 * (y % 16);
            unsigned char* t = &texels[size_t(4 * (64 * y + x))];
            t[0] = v, t[1] = v, t[2] = v, t[3] = 255;
        }
    const GLuint source = nearest_texture(64, texels.data());
    std::vector<unsigned char> once, twice, gentle;
    const light_stats first = view_pass_of(source, 5.0f, &once);
    const light_stats soft = view_pass_of(source, 0.5f, &gentle);
    // The first result becomes the input of the second run. Rows read from the framebuffer start
    // at the bottom, as do texture rows, so the picture is not flipped.
    const GLuint again = nearest_texture(64, once.data());
    const light_stats second = view_pass_of(again, 5.0f, &twice);
    std::printf("intensity 0.5: mean %.1f spread %.3f; 5: mean %.1f spread %.3f; twice: mean %.1f spread %.3f\n",
                soft.mean, soft.spread, first.mean, first.spread, second.mean, second.spread);
    EXPECT_GT(first.spread, soft.spread) << "intensity strengthens the look";
    // The factor 0.85 lets the mean fall by up to 15 percent, here and for the second run, before
    // it counts as darker.
    EXPECT_GT(first.mean, 0.85 * soft.mean) << "intensity does not darken";
    EXPECT_GT(second.spread, first.spread) << "a second run is harder";
    EXPECT_GT(second.mean, 0.85 * first.mean) << "a second run is not much darker";
    GLuint textures[2] = {source, again};
    glDeleteTextures(2, textures);
}

// The view's ceiling takes down a frame washed out by the echoes, but not a flash: one lit most of the way to
// white, or one with half of it at white however dark the rest (the field's flash when a ring about its disc
// darkens for a frame). Each picture is white left of `white_until` (a share of the width) and `rest` beyond it.
TEST_F(CgRegistry, ViewPassKeepsAFlashAndTakesDownAWash) {
    load_show_programs();
    // The first three pictures have the same mean of 204: an even 204, a quarter at 255 with the
    // rest at 187, and half at 255 with the rest at 153. Only the third is to be kept, so the pass
    // cannot decide by mean light alone.
    const struct {
        const char* what;
        float white_until;
        unsigned char rest;
        // A kept picture must hold more than 0.85 of its mean light and a washed-out one must fall
        // below 0.45. A result between the two fails either way, so the cases stay clearly apart.
        bool kept;
    } cases[] = {
        {"an even wash at 0.8", 0.0f, 204, false},
        {"a quarter at white, the rest at 0.73", 0.25f, 187, false},
        {"half at white, the rest at 0.6", 0.5f, 153, true},
        {"half at white, the rest at 0.3", 0.5f, 77, true},
        {"an even wash at 0.97", 0.0f, 247, true},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> texels(64 * 64 * 4);
        double input = 0.0;
        for (int i = 0; i < 64 * 64; i++) {
            // The column is i % 64. A share of 0.25 makes columns 0 to 15 white, and a share of 0
            // makes none white, since no column is below 0.
            const unsigned char v = float(i % 64) < c.white_until * 64.0f ? 255 : c.rest;
            std::fill(&texels[size_t(4 * i)], &texels[size_t(4 * i)] + 3, v);
            texels[size_t(4 * i) + 3] = 255;
            // Adds up to the mean over the 4096 texels on the 0 to 255 scale. The texels are grey,
            // so this compares directly with the light measured in the output.
            input += v / 4096.0;
        }
        const GLuint picture = nearest_texture(64, texels.data());
        std::vector<unsigned char> out;
        const light_stats view = view_pass_of(picture, 1.0f, &out);
        if (c.kept)
            EXPECT_GT(view.mean, 0.85 * input) << c.what;
        else
            EXPECT_LT(view.mean, 0.45 * input) << c.what;
        glDeleteTextures(1, &picture);
    }
}

TEST_F(CgRegistry, BlurMixesEachPixelWithItsNeighbours) {
    load_show_programs();
    // One texel per pixel of the 64 x 64 viewport: a checkerboard blurs to even grey.
    unsigned char texels[64 * 64 * 4];
    // The parity of column plus row decides, so the neighbours beside, above and below a texel
    // have the opposite value.
    for (int i = 0; i < 64 * 64; i++) {
        const unsigned char value = ((i % 64) + (i / 64)) % 2 ? 255 : 0;
        for (int c = 0; c < 3; c++)
            texels[4 * i + c] = value;
        texels[4 * i + 3] = 255;
    }
    const GLuint board = nearest_texture(64, texels);
    load_identity_matrices();
    shader_set_texture_parameter(cg_ps_blur_texture, board);
    shader_bind_program(cg_ps_blur);
    shader_enable_profile(cg_fragment_profile);
    shader_enable_texture_parameter(cg_ps_blur_texture);
    unsigned char rgba[4];
    draw_quad_and_read(rgba);
    shader_disable_texture_parameter(cg_ps_blur_texture);
    shader_disable_profile(cg_fragment_profile);
    // Equal parts of 0 and 255 give 127.5. A pass that copied its input would read 0 or 255 here,
    // far outside the slack.
    EXPECT_NEAR(rgba[0], 128, 3);
    glDeleteTextures(1, &board);
}

TEST_F(CgRegistry, UvPassFlashesWithNuke) {
    load_show_programs();
    const GLuint grey = solid_texture(100, 100, 100);
    unsigned char rgba[2][4];
    // Round 0 draws with nuke at 0 and round 1 with it at 2, while strength stays the same, so
    // nuke alone separates the two results.
    for (int flash = 0; flash < 2; flash++) {
        shader_set_parameter_1f(cg_ps_uv_strength, 0.5f);
        shader_set_parameter_1f(cg_ps_uv_nuke, flash ? 2.0f : 0.0f);
        shader_set_texture_parameter(cg_ps_uv_texture, grey);
        shader_bind_program(cg_ps_uv);
        shader_enable_profile(cg_fragment_profile);
        shader_enable_texture_parameter(cg_ps_uv_texture);
        draw_quad_and_read(rgba[flash]);
        shader_disable_texture_parameter(cg_ps_uv_texture);
        shader_disable_profile(cg_fragment_profile);
    }
    // The flash blends towards warm white rather than clipping: clearly brighter, still short of white.
    EXPECT_NEAR(rgba[0][0], 100, 2);
    // Without the flash the grey stays near 100. These two bounds ask for a clear rise in red that
    // still stops short of full white.
    EXPECT_GT(rgba[1][0], 120);
    EXPECT_LT(rgba[1][0], 250);
    glDeleteTextures(1, &grey);
}

TEST_F(CgRegistry, TunnelWallFadesIntoTheFixedFunctionFog) {
    load_show_programs();
    const GLuint white = solid_texture(255, 255, 255);
    const GLuint flat_normal = solid_texture(128, 128, 255);
    // Without fog a white wall lit head-on stays grey when silent and levels off just under white when loud;
    // fully fogged it shows the fog colour dimmed to 0.6, as dark as the echoes need.
    const struct {
        // The quad lies 0.5 in front of the eye. Linear fog ending at 0.001 gives (0.001 - 0.5) /
        // 0.001, which is clamped to 0, so only fog shows; an end of 1000 gives 0.9995,
        // practically none. The fogged colour is 0.5, 0.7 and 1.0 times 0.6 times 255, or 77, 107
        // and 153.
        float fog_end, bri;
        int want_r, want_g, want_b;
    } cases[] = {{1e-3f, 1.0f, 77, 107, 153}, {1000.0f, 0.0f, 136, 136, 136}, {1000.0f, 20.0f, 253, 253, 253}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fog_end << ", bri " << c.bri);
        const float fog_colour[4] = {0.5f, 0.7f, 1.0f, 1.0f};
        glFogfv(GL_FOG_COLOR, fog_colour);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, 0.0f);
        glFogf(GL_FOG_END, c.fog_end);
        // The quad helper sets neither colour nor normal, so its vertices take these current
        // values. The normal points at the viewer.
        glColor4f(1, 1, 1, 1);
        glNormal3f(0, 0, 1);
        load_identity_matrices();
        // Works on the modelview matrix because load_identity_matrices leaves that mode current.
        // It must come before the matrices are handed over, and it gives the wall the depth used
        // by the fog.
        glTranslatef(0, 0, -0.5f);
        shader_set_state_matrix_parameter(cg_vs_suoli_modelViewProj, SHADER_MATRIX_MODELVIEW_PROJECTION);
        shader_set_state_matrix_parameter(cg_vs_suoli_textureMatrix, SHADER_MATRIX_TEXTURE);
        shader_set_state_matrix_parameter(cg_vs_suoli_modelViewIT, SHADER_MATRIX_MODELVIEW);
        // Camera, light and wall normal all lie along +z, which makes the light fall head-on.
        shader_set_parameter_3f(cg_vs_suoli_camera, 0, 0, 10);
        shader_set_parameter_3f(cg_ps_suoli_light1, 0, 0, 1);
        shader_set_parameter_1f(cg_ps_suoli_bri, c.bri);
        // Two textures are needed at once, the wall and its normal map, so both parameters are set
        // and enabled before drawing and both are disabled afterwards.
        shader_set_texture_parameter(cg_ps_suoli_texture1, white);
        shader_set_texture_parameter(cg_ps_suoli_normal1, flat_normal);
        shader_enable_texture_parameter(cg_ps_suoli_texture1);
        shader_enable_texture_parameter(cg_ps_suoli_normal1);
        shader_bind_program(cg_vs_suoli);
        shader_bind_program(cg_ps_suoli);
        shader_enable_profile(cg_vertex_profile);
        shader_enable_profile(cg_fragment_profile);
        unsigned char rgba[4];
        draw_quad_and_read(rgba);   // the programs use the matrices captured above
        shader_disable_profile(cg_vertex_profile);
        shader_disable_profile(cg_fragment_profile);
        shader_disable_texture_parameter(cg_ps_suoli_texture1);
        shader_disable_texture_parameter(cg_ps_suoli_normal1);
        expect_colour(rgba, c.want_r, c.want_g, c.want_b);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    GLuint textures[2] = {white, flat_normal};
    glDeleteTextures(2, textures);
}

// A copy of the show's programs under dir/data/cg with one file replaced.
static std::string program_tree_with(const temp_dir& scratch, const char* file, const char* text) {
    // The returned path lies inside scratch, so the caller must keep that object alive for as long
    // as the files are used.
    const std::string& dir = scratch.path;
    std::filesystem::create_directories(dir + "/data/cg");
    for (const auto& entry : std::filesystem::directory_iterator(TESK_SOURCE_DIR "/data/cg"))
        std::filesystem::copy_file(entry.path(), dir + "/data/cg/" + entry.path().filename().string());
    // Truncating replaces the copied text, or creates the file if there was none. The temporary
    // stream is closed at the end of the statement, so the text is on disk before anything loads
    // it.
    std::ofstream(dir + "/data/cg/" + file, std::ios::trunc) << text;
    return dir;
}

TEST_F(CgRegistry, AProgramThatFailsIsFatalAndNamesItsFile) {
    // The first program uses an undeclared name and fails to compile. The second declares helper
    // without a body, which compiles but cannot link, so the two failures must be reported
    // differently. Each message has to name the file under data/cg.
    const struct {
        const char* file;
        const char* text;
        const char* message;
    } cases[] = {
        {"ps_uv.cg", "#version 120\nvoid main() { gl_FragColor = undeclared_thing; }\n",
         "data/cg/ps_uv.cg: the program does not compile:.*undeclared_thing"},
        {"vs_suoli.cg", "#version 120\nvoid helper();\nvoid main() { helper(); gl_Position = gl_Vertex; }\n",
         "data/cg/vs_suoli.cg: the program does not link:"},
    };
    for (const auto& c : cases) {
        const temp_dir scratch("tesk_cg");
        const std::string dir = program_tree_with(scratch, c.file, c.text);
        // The working directory changes only in the child, so the parent and the tests after it
        // keep theirs. The child must select the profiles itself before it loads the programs.
        EXPECT_EXIT(
            {
                std::filesystem::current_path(dir);
                select_cg_profiles();
                load_cg_programs();
            },
            testing::ExitedWithCode(1), c.message);
    }
    const temp_dir scratch("tesk_cg");
    const std::string dir = program_tree_with(scratch, "ps_overbright.cg", "");
    // The helper always writes the named file, so it is removed afterwards to leave a tree with
    // just this program absent.
    std::filesystem::remove(dir + "/data/cg/ps_overbright.cg");
    EXPECT_EXIT(
        {
            std::filesystem::current_path(dir);
            select_cg_profiles();
            load_cg_programs();
        },
        testing::ExitedWithCode(1), "data/cg/ps_overbright.cg: cannot be read");
}

TEST_F(CgRegistry, APairThatDoesNotLinkIsFatalAndNamesBothFiles) {
    const temp_dir scratch("tesk_cg");
    // Both files sit directly in the scratch directory because they are created by explicit path
    // and not through load_cg_programs.
    const std::string vertex = scratch.path + "/vs_pair.cg", fragment = scratch.path + "/ps_pair.cg";
    // Each links alone; together the stages disagree on one uniform's type.
    std::ofstream(vertex) << "#version 120\nuniform float k;\nvoid main() { gl_Position = gl_Vertex * k; }\n";
    // A uniform shared by both stages must have one type. Here k is a float in the vertex program
    // and a vec2 in this one, which only shows when the two are joined.
    std::ofstream(fragment) << "#version 120\nuniform vec2 k;\nvoid main() { gl_FragColor = vec4(k, 0.0, 1.0); }\n";
    // Fills in the profile variables used below; the child runs this line too before it reaches
    // its block.
    select_cg_profiles();
    // The exit codes tell the outcomes apart: 2 if either program already fails alone, 0 if the
    // pair is accepted, and the expected 1 only from the fatal error when they are joined.
    EXPECT_EXIT(
        {
            const int vs = shader_create_program(vertex.c_str(), cg_vertex_profile);
            const int ps = shader_create_program(fragment.c_str(), cg_fragment_profile);
            if (!vs || !ps) {
                // Goes to stderr, so the reason appears in the death test's report.
                std::fprintf(stderr, "%s\n", shader_last_error());
                std::exit(2);
            }
            shader_bind_program(vs);
            shader_bind_program(ps);
            shader_enable_profile(cg_vertex_profile);
            shader_enable_profile(cg_fragment_profile);
            std::exit(0);
        },
        // The child makes its own scratch directory, so only the file names are matched.
        testing::ExitedWithCode(1), "vs_pair\\.cg and [^ ]*ps_pair\\.cg do not link together:(.|\n)*uniform");
}
