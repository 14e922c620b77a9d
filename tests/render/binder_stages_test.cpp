// The texture stage binder, checked by reading GL state and pixels back on a headless context.
#include "core/screen.h"
#include "gl_context.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/procedural.h"
#include "screen_globals.h"

#include <gtest/gtest.h>

// Checks the texture binders by calling them and reading the resulting GL state back, with one
// test that draws and reads a pixel. The small helpers query the unit that is active at that
// moment, so a test selects a unit before it asks about it and goes back to unit 0 when done. The
// fixture makes its textures once and shares them across tests, and filter and wrap settings live
// in those texture objects, so what one bind sets stays until the next bind changes it. The
// capability switch has_cube_map and the screen size are globals that tests alter to reach other
// paths.
static GLint tex_env(GLenum name) {
    GLint value = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, name, &value);
    return value;
}

// The value belongs to the texture bound to the target on the active unit, so the bind under test
// must come directly before the query.
static GLint tex_parameter(GLenum target, GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(target, name, &value);
    return value;
}

static GLint tex_gen_mode(GLenum coord) {
    GLint value = 0;
    glGetTexGeniv(coord, GL_TEXTURE_GEN_MODE, &value);
    return value;
}

static void select_unit(int unit) { ext::glActiveTextureARB(GL_TEXTURE0_ARB + unit); }

class TextureBinder : public testing::Test {
protected:
    saved_screen_globals saved_screen;
    void SetUp() override {
        open_test_gl_context(1024, 768);
        has_cube_map = 1;
        if (!white_texture)
            white_texture = make_solid_texture(1, 1, 255, 255, 255, 255, 1.0f, 1.0f, 1.0f, TEX_NO_MIPMAP);
        // One check guards all three textures. The three scales of the first differ from each
        // other and from 1, so a swapped or ignored axis shows up in the texture matrix.
        if (!mipmapped) {
            mipmapped = make_solid_texture(4, 4, 255, 0, 0, 255, 0.5f, 0.25f, 2.0f, 0);
            green = make_solid_texture(1, 1, 0, 255, 0, 255, 1.0f, 1.0f, 1.0f, TEX_NO_MIPMAP);
            cube = make_cube_texture();
        }
    }
    void TearDown() override {
        // One test switches cube maps off, and the flag must be back on even if that test fails.
        has_cube_map = 1;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    static texture_record* make_cube_texture() {
        texture_record* texture = new texture_record{};
        glGenTextures(1, &texture->gl_name);
        glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, texture->gl_name);
        const uint8_t texel[4] = {255, 255, 255, 255};
        // The six face targets have consecutive values. All faces need the same size and format
        // for the cube map to be complete, and since only level 0 is filled, the record carries
        // TEX_NO_MIPMAP.
        for (int face = 0; face < 6; face++)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         texel);
        texture->scale_s = texture->scale_t = texture->scale_r = 1.0f;
        texture->width = texture->height = 1;
        texture->flags = TEX_CUBE_MAP | TEX_NO_MIPMAP;
        return texture;
    }

    static texture_record* mipmapped;
    static texture_record* green;
    static texture_record* cube;
};
texture_record* TextureBinder::mipmapped;
texture_record* TextureBinder::green;
texture_record* TextureBinder::cube;

TEST_F(TextureBinder, CoordinateGenerationFollowsItsPriority) {
    // Each row drops the strongest remaining bit: sphere beats object, object beats eye, and eye
    // beats the cube map. Only the reflection mode needs the third coordinate, so R is generated
    // in that row alone.
    const struct {
        uint32_t bits;
        bool generated, r_generated;
        GLint mode;
    } cases[] = {
        {TEX_GEN_SPHERE | TEX_GEN_OBJECT | TEX_GEN_EYE | TEX_CUBE_MAP, true, false, GL_SPHERE_MAP},
        {TEX_GEN_OBJECT | TEX_GEN_EYE | TEX_CUBE_MAP, true, false, GL_OBJECT_LINEAR},
        {TEX_GEN_EYE | TEX_CUBE_MAP, true, false, GL_EYE_LINEAR},
        {TEX_CUBE_MAP, true, true, GL_REFLECTION_MAP_ARB},
        {0, false, false, 0},
    };
    for (const auto& c : cases) {
        bind_texture(mipmapped, c.bits);
        EXPECT_EQ(bool(glIsEnabled(GL_TEXTURE_GEN_S)), c.generated) << std::hex << c.bits;
        EXPECT_EQ(bool(glIsEnabled(GL_TEXTURE_GEN_T)), c.generated) << std::hex << c.bits;
        EXPECT_EQ(bool(glIsEnabled(GL_TEXTURE_GEN_R)), c.r_generated) << std::hex << c.bits;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_Q));
        if (c.generated) {
            EXPECT_EQ(tex_gen_mode(GL_S), c.mode) << std::hex << c.bits;
            EXPECT_EQ(tex_gen_mode(GL_T), c.mode) << std::hex << c.bits;
        }
    }
    bind_texture(mipmapped, TEX_GEN_OBJECT);
    GLfloat plane[4];
    // The plane for T has its 1 in the third place, so t follows the object's z and not its y.
    glGetTexGenfv(GL_T, GL_OBJECT_PLANE, plane);
    EXPECT_EQ(plane[2], 1.0f);
    EXPECT_EQ(plane[0], 0.0f);
}

TEST_F(TextureBinder, FiltersAndWrapOnTwoDimensionalTextures) {
    // TEX_NEAREST wins over TEX_TRILINEAR, and TEX_NO_MIPMAP removes the mipmap part of whichever
    // filter is chosen. Clear bits mean linear filtering with the nearest mipmap and a repeating
    // texture.
    const struct {
        uint32_t bits;
        GLint min, mag, wrap;
    } cases[] = {
        {0, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT},
        {TEX_TRILINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT},
        {TEX_NO_MIPMAP | TEX_TRILINEAR, GL_LINEAR, GL_LINEAR, GL_REPEAT},
        {TEX_NEAREST | TEX_TRILINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT},
        {TEX_NEAREST | TEX_NO_MIPMAP | TEX_CLAMP, GL_NEAREST, GL_NEAREST, GL_CLAMP},
    };
    for (const auto& c : cases) {
        bind_texture(mipmapped, c.bits);
        EXPECT_EQ(tex_parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.min) << std::hex << c.bits;
        EXPECT_EQ(tex_parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), c.mag) << std::hex << c.bits;
        EXPECT_EQ(tex_parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), c.wrap) << std::hex << c.bits;
        EXPECT_EQ(tex_parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), c.wrap) << std::hex << c.bits;
    }
    // The record's own no-mipmap bit joins the caller's bits.
    bind_texture(white_texture, 0);
    EXPECT_EQ(tex_parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

TEST_F(TextureBinder, CubeMapsWithAndWithoutTheExtension) {
    // A cube map takes the clamp bit but ignores TEX_NEAREST, so both filters are expected to be
    // linear.
    bind_texture(cube, TEX_NEAREST | TEX_CLAMP);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_ARB));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(gl_integer(GL_TEXTURE_BINDING_CUBE_MAP_ARB), GLint(cube->gl_name));
    EXPECT_EQ(tex_parameter(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(tex_parameter(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(tex_parameter(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(tex_parameter(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_WRAP_T), GL_CLAMP);
    EXPECT_EQ(tex_gen_mode(GL_R), GL_REFLECTION_MAP_ARB);

    // The caller's cube bit does not make a 2D texture a cube map.
    bind_texture(mipmapped, TEX_CUBE_MAP);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP_ARB));
    // The texture's own record decides the target. The caller's bit still turns on reflection
    // coordinates, as the priority table shows.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

    glDisable(GL_TEXTURE_CUBE_MAP_ARB);
    has_cube_map = 0;
    // This record borrows the GL name of a 2D texture but claims to be a cube map. Without the
    // extension it has to be bound as 2D, with sphere mapping in place of reflection and no R
    // coordinate.
    const texture_record flat = {mipmapped->gl_name, 1.0f, 1.0f, 1.0f, 4, 4, TEX_CUBE_MAP};
    bind_texture(&flat, TEX_CLAMP);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(gl_integer(GL_TEXTURE_BINDING_2D), GLint(mipmapped->gl_name));
    EXPECT_EQ(tex_parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(tex_parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_R));
    EXPECT_EQ(tex_gen_mode(GL_S), GL_SPHERE_MAP);
}

TEST_F(TextureBinder, BindTextureLeavesOneModulatedUnitWithTheRecordsScale) {
    // All four units are filled first, so that the test can see bind_texture() switch units 1 to 3
    // off again.
    bind_texture_stages(mipmapped, 0, green, 0, green, 0, green, 0, STAGE_ADD, STAGE_ADD, STAGE_ADD);
    bind_texture(mipmapped, 0);
    EXPECT_EQ(gl_integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
    EXPECT_EQ(gl_integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(tex_env(GL_TEXTURE_ENV_MODE), GL_MODULATE);
    GLfloat matrix[16];
    glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    // Elements 0, 5 and 10 are the diagonal of the matrix, the scales of s, t and r. The values
    // are powers of two, so an exact comparison holds.
    EXPECT_EQ(matrix[0], 0.5f);
    EXPECT_EQ(matrix[5], 0.25f);
    EXPECT_EQ(matrix[10], 2.0f);
    for (int unit = 1; unit < 4; unit++) {
        select_unit(unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
    }
    select_unit(0);
}

TEST_F(TextureBinder, RenderTargetMatrixCoversTheCopiedScreen) {
    screen_width = 640;
    screen_height = 480;
    // The visible height is 480 * 0.75 = 360 lines. A texture of 1024 x 512 is the smallest with
    // power-of-two sides that holds 640 x 360, so the matrix scales by 0.625 and 0.703125.
    letterbox_scale = 0.75f;
    update_copy_size();
    texture_record* target = make_render_target();
    bind_texture(target, 0);
    GLfloat matrix[16];
    glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    EXPECT_EQ(matrix[0], 640.0f / 1024.0f);
    EXPECT_EQ(matrix[5], 360.0f / 512.0f);
    EXPECT_EQ(matrix[10], 1.0f);
    EXPECT_EQ(tex_parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(tex_parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP);
    letterbox_scale = 1.0f;
}

TEST_F(TextureBinder, PairCombineFollowsTheOperationPriority) {
    // Modulate, add and signed add each win over the operation they are paired with here, and
    // interpolation wins over the dot product. The dot product alone leaves alpha to a plain
    // replace. With no bit set the unit passes the previous colour on.
    const struct {
        uint32_t combine;
        GLint rgb, alpha;
    } cases[] = {
        {STAGE_DOT3 | STAGE_ADD, GL_ADD, GL_ADD},
        {STAGE_INTERPOLATE | STAGE_MODULATE, GL_MODULATE, GL_MODULATE},
        {STAGE_INTERPOLATE | STAGE_ADD_SIGNED, GL_ADD_SIGNED_ARB, GL_ADD_SIGNED_ARB},
        {STAGE_DOT3 | STAGE_INTERPOLATE, GL_INTERPOLATE_ARB, GL_INTERPOLATE_ARB},
        {STAGE_DOT3, GL_DOT3_RGB_ARB, GL_REPLACE},
        {0, GL_REPLACE, GL_REPLACE},
    };
    for (const auto& c : cases) {
        bind_texture_pair(mipmapped, 0, green, TEX_GEN_SPHERE, c.combine);
        EXPECT_EQ(gl_integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
        select_unit(1);
        EXPECT_EQ(tex_env(GL_TEXTURE_ENV_MODE), GL_COMBINE_ARB);
        EXPECT_EQ(tex_env(GL_COMBINE_RGB_ARB), c.rgb) << std::hex << c.combine;
        EXPECT_EQ(tex_env(GL_COMBINE_ALPHA_ARB), c.alpha) << std::hex << c.combine;
        EXPECT_EQ(tex_env(GL_SOURCE0_RGB_ARB), GL_PREVIOUS_ARB);
        EXPECT_EQ(tex_env(GL_SOURCE1_RGB_ARB), GL_TEXTURE);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
        // Interpolation computes previous * a + texture * (1 - a), where a is the alpha of the
        // vertex colour. Full alpha therefore shows the first texture and zero alpha the second.
        if (c.rgb == GL_INTERPOLATE_ARB) {
            EXPECT_EQ(tex_env(GL_SOURCE2_RGB_ARB), GL_PRIMARY_COLOR_ARB);
            EXPECT_EQ(tex_env(GL_OPERAND2_RGB_ARB), GL_SRC_ALPHA);
            EXPECT_EQ(tex_env(GL_OPERAND2_ALPHA_ARB), GL_SRC_ALPHA);
        }
        select_unit(0);
        // Unit 0 follows the interpolate bit itself, not the operation that won: the row with
        // STAGE_INTERPOLATE | STAGE_MODULATE expects modulate on unit 1 but replace on unit 0.
        const GLint unit0 = (c.combine & STAGE_INTERPOLATE) ? GL_REPLACE : GL_MODULATE;
        EXPECT_EQ(tex_env(GL_COMBINE_RGB_ARB), unit0) << std::hex << c.combine;
        // The sphere bit was given for the second texture, so coordinate generation must stay off
        // on unit 0.
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    }
}

TEST_F(TextureBinder, PairWithoutCombineShowsOnlyTheFirstTextureModulated) {
    screen_width = 640;
    screen_height = 480;
    letterbox_scale = 1.0f;
    reset_frame_state(nullptr);
    set_overlay_state(0);
    bind_texture_pair(mipmapped, 0, green, 0, 0);
    glColor4f(0.5f, 1.0f, 1.0f, 1.0f);
    draw_fullscreen_quad();
    unsigned char pixel[4];
    read_pixel(320, 240, pixel);
    // The first texture is pure red and the vertex red is 0.5, so 255 * 0.5 gives about 128. The
    // zero in green shows that the second, green texture adds nothing.
    EXPECT_NEAR(pixel[0], 128, 2);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    disable_texture_units();
}

TEST_F(TextureBinder, StageInterpolatesColourAndKeepsThePreviousAlpha) {
    // Unlike the pair binder, a single stage does not interpolate alpha: the same bit there
    // becomes a replace with the previous alpha. The call also leaves its own unit active, so the
    // queries need no unit selection.
    bind_texture_stage(GL_TEXTURE2_ARB, green, 0, STAGE_INTERPOLATE, STAGE_INTERPOLATE);
    EXPECT_EQ(gl_integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE2_ARB);
    EXPECT_EQ(tex_env(GL_COMBINE_RGB_ARB), GL_INTERPOLATE_ARB);
    EXPECT_EQ(tex_env(GL_COMBINE_ALPHA_ARB), GL_REPLACE);
    EXPECT_EQ(tex_env(GL_SOURCE0_ALPHA_ARB), GL_PREVIOUS_ARB);
    EXPECT_EQ(tex_env(GL_SOURCE2_RGB_ARB), GL_PRIMARY_COLOR_ARB);
    EXPECT_EQ(tex_env(GL_OPERAND2_RGB_ARB), GL_SRC_ALPHA);

    // Colour and alpha operations are chosen independently, each by the same priority. The second
    // row pairs a dot product in colour with modulate in alpha, where modulate beats signed add.
    const struct {
        uint32_t rgb_op, alpha_op;
        GLint rgb, alpha;
    } cases[] = {
        {STAGE_DOT3, STAGE_DOT3, GL_DOT3_RGB_ARB, GL_REPLACE},
        {STAGE_DOT3, STAGE_ADD_SIGNED | STAGE_MODULATE, GL_DOT3_RGB_ARB, GL_MODULATE},
        {STAGE_ADD_SIGNED, STAGE_ADD_SIGNED, GL_ADD_SIGNED_ARB, GL_ADD_SIGNED_ARB},
        {0, STAGE_ADD, GL_REPLACE, GL_ADD},
    };
    for (const auto& c : cases) {
        bind_texture_stage(GL_TEXTURE1_ARB, green, 0, c.rgb_op, c.alpha_op);
        EXPECT_EQ(tex_env(GL_COMBINE_RGB_ARB), c.rgb) << std::hex << c.rgb_op;
        EXPECT_EQ(tex_env(GL_COMBINE_ALPHA_ARB), c.alpha) << std::hex << c.alpha_op;
    }

    // A null texture switches both targets off on that unit, whatever operations are given, and
    // still leaves the unit selected.
    bind_texture_stage(GL_TEXTURE3_ARB, nullptr, 0, STAGE_ADD, STAGE_ADD);
    EXPECT_EQ(gl_integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE3_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP_ARB));
    select_unit(0);
}

TEST_F(TextureBinder, FourStageCascade) {
    bind_texture_stages(mipmapped, 0, green, TEX_CLAMP, green, 0, nullptr, 0, STAGE_DOT3, STAGE_ADD_SIGNED,
                        STAGE_MODULATE);
    EXPECT_EQ(gl_integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
    EXPECT_EQ(gl_integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(tex_env(GL_COMBINE_RGB_ARB), GL_MODULATE);
    EXPECT_EQ(tex_env(GL_SOURCE1_RGB_ARB), GL_PRIMARY_COLOR_ARB);
    // The index is the unit number. The loop reads rows 1 and 2; unit 0 is checked above, and unit
    // 3 has no texture and must be off although an operation was passed for it.
    const GLint expected[4][2] = {{0, 0}, {GL_DOT3_RGB_ARB, GL_REPLACE}, {GL_ADD_SIGNED_ARB, GL_ADD_SIGNED_ARB}};
    for (int unit = 1; unit < 3; unit++) {
        select_unit(unit);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << unit;
        EXPECT_EQ(tex_env(GL_COMBINE_RGB_ARB), expected[unit][0]) << unit;
        EXPECT_EQ(tex_env(GL_COMBINE_ALPHA_ARB), expected[unit][1]) << unit;
    }
    select_unit(3);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    select_unit(0);
}

TEST_F(TextureBinder, AtlasCrossfadeBlendsTwoCellsAndTintsWithWhite) {
    bind_atlas_crossfade(mipmapped, TEX_CLAMP);
    EXPECT_EQ(gl_integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
    EXPECT_EQ(tex_env(GL_COMBINE_RGB_ARB), GL_REPLACE);
    GLfloat matrix[16];
    glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    // The record's own scale_s is 0.5, so a 1 here shows that the crossfade leaves the record's
    // scale out and uses atlas coordinates as they are.
    EXPECT_EQ(matrix[0], 1.0f);
    select_unit(1);
    // Units 0 and 1 hold the same texture. Each can sample a different cell of it, and unit 1
    // mixes the two results.
    EXPECT_EQ(gl_integer(GL_TEXTURE_BINDING_2D), GLint(mipmapped->gl_name));
    EXPECT_EQ(tex_parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(tex_env(GL_COMBINE_RGB_ARB), GL_INTERPOLATE_ARB);
    EXPECT_EQ(tex_env(GL_COMBINE_ALPHA_ARB), GL_INTERPOLATE_ARB);
    select_unit(2);
    // A unit with no texture enabled passes its input through unchanged, so the white texture is
    // bound merely to make this unit work. It then multiplies the mix by the vertex colour and
    // keeps the mixed alpha.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(gl_integer(GL_TEXTURE_BINDING_2D), GLint(white_texture->gl_name));
    EXPECT_EQ(tex_env(GL_COMBINE_RGB_ARB), GL_MODULATE);
    EXPECT_EQ(tex_env(GL_SOURCE1_RGB_ARB), GL_PRIMARY_COLOR_ARB);
    EXPECT_EQ(tex_env(GL_COMBINE_ALPHA_ARB), GL_REPLACE);
    EXPECT_EQ(tex_env(GL_SOURCE0_ALPHA_ARB), GL_PREVIOUS_ARB);
    select_unit(3);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    select_unit(0);
    disable_texture_units();
}
