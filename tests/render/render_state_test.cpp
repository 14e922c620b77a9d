// Render-state presets, view helpers and frame functions, read back from a headless context.
#include "core/screen.h"
#include "core/screen.h"
#include "gl_context.h"
#include "platform/window.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "resources/texture.h"
#include "screen_globals.h"

#include <gtest/gtest.h>

#include <vector>

// Each case starts from the letterboxed context with no render target and the frame defaults in
// force, so a preset left by one case does not decide the next. Results are asked of GL itself,
// through gl_integer, glIsEnabled and pixel reads.
class RenderStateTest : public testing::Test {
protected:
    saved_screen_globals saved_screen;
    void SetUp() override {
        open_letterboxed_test_context();
        current_render_target = nullptr;
        reset_frame_state(nullptr);
    }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
};

// Rows with two blend bits show which one wins: ADD over ALPHA gives GL_ONE, GL_ONE.
// RS_BLEND_REVERSE_ALPHA alone turns no blending on. The rows run in one context without a reset
// between them, so the closing zero row also shows blending going off again after a blended one.
TEST_F(RenderStateTest, BlendBitsFollowTheirPriorityAndTheMask) {
    struct {
        uint32_t flags;
        bool blend;
        // -1 marks a row without blending, whose functions are not compared. The depth function
        // goes with the blending: GL_LEQUAL with it, GL_LESS without.
        GLint source, destination, depth_func;
    } cases[] = {
        {RS_BLEND_REVERSE_ALPHA, false, -1, -1, GL_LESS},
        {RS_BLEND_ADD | RS_BLEND_ALPHA, true, GL_ONE, GL_ONE, GL_LEQUAL},
        {RS_BLEND_SUBTRACT_COLOR | RS_BLEND_MULTIPLY, true, GL_ZERO, GL_ONE_MINUS_SRC_COLOR, GL_LEQUAL},
        {RS_BLEND_INVERT | RS_BLEND_MULTIPLY, true, GL_ONE_MINUS_DST_COLOR, GL_ZERO, GL_LEQUAL},
        {RS_BLEND_REVERSE_ALPHA | RS_BLEND_SCREEN, true, GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_LEQUAL},
        {RS_BLEND_INV_DST_ALPHA | RS_BLEND_DST_ALPHA, true, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, GL_LEQUAL},
        {RS_BLEND_DST_ALPHA, true, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_LEQUAL},
        {0, false, -1, -1, GL_LESS},
    };
    for (const auto& c : cases) {
        set_render_state(c.flags);
        EXPECT_EQ(bool(glIsEnabled(GL_BLEND)), c.blend) << std::hex << c.flags;
        if (c.blend) {
            EXPECT_EQ(gl_integer(GL_BLEND_SRC), c.source) << std::hex << c.flags;
            EXPECT_EQ(gl_integer(GL_BLEND_DST), c.destination) << std::hex << c.flags;
        }
        EXPECT_EQ(gl_integer(GL_DEPTH_FUNC), c.depth_func) << std::hex << c.flags;
    }
}

TEST_F(RenderStateTest, AlphaBlendSetsTheAlphaTestButAddLeavesItAlone) {
    set_render_state(RS_BLEND_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(gl_integer(GL_ALPHA_TEST_FUNC), GL_GREATER);
    glAlphaFunc(GL_ALWAYS, 0.0f);
    set_render_state(RS_BLEND_ADD | RS_BLEND_ALPHA);
    EXPECT_EQ(gl_integer(GL_ALPHA_TEST_FUNC), GL_ALWAYS);
}

TEST_F(RenderStateTest, DepthAndCullBits) {
    set_render_state(RS_NO_DEPTH | RS_NO_DEPTH_WRITE);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(gl_integer(GL_DEPTH_WRITEMASK), GL_FALSE);
    set_render_state(RS_NO_DEPTH_WRITE | RS_CULL_FRONT | RS_FLAT);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(gl_integer(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(gl_integer(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ(gl_integer(GL_SHADE_MODEL), GL_FLAT);
    // RS_NO_CULL wins when both cull bits are given.
    set_render_state(RS_NO_CULL | RS_CULL_FRONT);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    set_render_state(RS_STENCIL_DECR);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(gl_integer(GL_STENCIL_FAIL), GL_KEEP);
    EXPECT_EQ(gl_integer(GL_STENCIL_PASS_DEPTH_PASS), GL_DECR);
    set_render_state(0);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST)) << "stencil is left as it was without the bit";
    // Depth writes, unlike the stencil test, are decided afresh by a call without the bit, so they
    // come back on with no flag asking for it.
    EXPECT_EQ(gl_integer(GL_DEPTH_WRITEMASK), GL_TRUE);
}

TEST_F(RenderStateTest, OverlayStateDrawsInPictureSpace) {
    // The overlay state overrides RS_FLAT: the shade model read below is GL_SMOOTH although flat
    // shading is asked for here.
    set_overlay_state(RS_FLAT);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(gl_integer(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(gl_integer(GL_SHADE_MODEL), GL_SMOOTH);
    EXPECT_EQ(gl_integer(GL_MATRIX_MODE), GL_MODELVIEW);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // glOrtho (-1, 1, -1, 1, 1, -1) flips z only.
    EXPECT_FLOAT_EQ(projection[0], 1.0f);
    EXPECT_FLOAT_EQ(projection[5], 1.0f);
    // Matrices come back column by column, so 0, 5 and 10 are the x, y and z scales. The z scale
    // of glOrtho is -2 / (far - near); with near 1 and far -1 that is -2 / -2 = 1.
    EXPECT_FLOAT_EQ(projection[10], 2.0f / 2.0f);
}

TEST_F(RenderStateTest, ViewportIsTheLetterboxOrTheRenderTarget) {
    GLint viewport[4];
    // On the 1024 x 768 screen a 16:9 picture is 1024 * 9 / 16 = 576 rows high, which leaves (768
    // - 576) / 2 = 96 rows for each bar. The flat view and the camera view both have to pick that
    // rectangle.
    set_ortho_view();
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 96, 1024, 576}));
    set_camera(make_default_camera(5.0f));
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 96, 1024, 576}));

    // A render target has no bars: the viewport starts at 0, 0 and covers the used part of the
    // texture, 512 * 1.0 by 512 * 0.5625 = 288.
    texture_record target{0, 1.0f, 0.5625f, 1.0f, 512, 512, 0};
    current_render_target = &target;
    set_ortho_view();
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 512, 288}));
    // The record is about to go out of scope, so the global must not keep its address.
    current_render_target = nullptr;
}

TEST_F(RenderStateTest, PushAndPopRestoreEnablesButNotBlendFunctions) {
    set_render_state(RS_BLEND_ADD);
    push_render_state();
    set_render_state(RS_BLEND_MULTIPLY | RS_NO_CULL);
    // The projection matrix is left selected with a translation in it, so the pop has to bring
    // back both the matrix and the matrix mode.
    glMatrixMode(GL_PROJECTION);
    glTranslatef(3, 0, 0);
    pop_render_state();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(gl_integer(GL_BLEND_SRC), GL_ZERO) << "blend function is not part of the saved state";
    EXPECT_EQ(gl_integer(GL_MATRIX_MODE), GL_MODELVIEW);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_FLOAT_EQ(projection[12], 0.0f);
}

TEST_F(RenderStateTest, ResetFrameStateSetsTheFrameDefaultsWithoutClearing) {
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    // The two calls above went to GL directly, so the state code still holds the values from SetUp
    // and would not send them again. Forgetting them makes reset_frame_state reach GL; without
    // this line blending would stay on.
    forget_gl_state();
    texture_record target{0, 1.0f, 1.0f, 1.0f, 64, 64, 0};
    current_render_target = &target;
    reset_frame_state(nullptr);
    EXPECT_EQ(current_render_target, nullptr);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(gl_integer(GL_ALPHA_TEST_FUNC), GL_ALWAYS);
    EXPECT_EQ(gl_integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    unsigned char pixel[4];
    read_pixel(10, 10, pixel);
    EXPECT_EQ(pixel[1], 255) << "reset_frame_state (null) must not clear";
}

TEST_F(RenderStateTest, BeginFrameClearsTheWholeBufferIncludingTheBars) {
    // White and depth 0 fill the whole buffer first, so a sampled row the clear misses shows up.
    // The clear depth also stays at 0, and reading 1 later shows that reset_frame_state brings its
    // own.
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClearDepth(0.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    reset_frame_state(no_fill_colour);
    // The picture covers rows 96 to 671: rows 0 and 50 lie in the lower bar, 384 in the picture
    // and 767 in the upper bar.
    for (int y : {0, 50, 384, 767}) {
        unsigned char pixel[4];
        read_pixel(500, y, pixel);
        EXPECT_EQ(pixel[0] + pixel[1] + pixel[2] + pixel[3], 0) << "row " << y;
        float depth = 0;
        glReadPixels(500, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_FLOAT_EQ(depth, 1.0f);
    }
}

TEST_F(RenderStateTest, SolidFullscreenFillsOnlyThePicture) {
    reset_frame_state(no_fill_colour);
    const float red[4] = {1, 0, 0, 1};
    draw_solid_fullscreen(red, 0);
    unsigned char inside[4], bar[4];
    read_pixel(512, 384, inside);
    read_pixel(512, 50, bar);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(bar[0], 0);
}

TEST_F(RenderStateTest, CopyFrameUpdatesOnlyTheViewportRows) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The texels start at zero, so a row the copy does not write reads back as 0.
    std::vector<unsigned char> texels(1024 * 1024 * 4, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1024, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // The T scale gives the rows in use: 1024 * 0.5625 = 576, the height of the picture.
    texture_record target{name, 1.0f, 0.5625f, 1.0f, 1024, 1024, 0x22};
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    copy_frame_to_texture(&target);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // glGetTexImage below reads the bound texture, so the copy must leave its target bound.
    EXPECT_EQ(GLuint(bound), name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    auto red_at = [&](int row) { return texels[size_t(row) * 1024 * 4 + 4 * 100]; };
    EXPECT_EQ(red_at(0), 255);
    EXPECT_EQ(red_at(575), 255);
    EXPECT_EQ(red_at(576), 0);
    EXPECT_EQ(red_at(1023), 0);
}

TEST_F(RenderStateTest, LoadingBarGrowsAndIsClippedAtThePictureEdges) {
    screen_width = 1024;
    screen_height = 768;
    loading_done = 0;
    // The state of a fresh context, as during start-up: the bar is wound clockwise.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    // The count runs on from bars drawn earlier in the process, so the checks below hold only if
    // it is at most 26 here.
    while (loading_bar_steps() < 26)
        draw_loading_bar();
    // Step 25 (the 26th drawn) reaches half of each half-width.
    unsigned char pixel[4];
    // The bar grows from the centre, column 512. Half of the 512-column half-width is 256, so
    // column 712 is covered and 812 is not.
    read_presented_pixel(512 + 200, 384, pixel);
    EXPECT_EQ(pixel[0], 255);
    read_presented_pixel(512 + 300, 384, pixel);
    EXPECT_EQ(pixel[0], 0);
    read_presented_pixel(512, 384 + 20, pixel);
    EXPECT_EQ(pixel[0], 0) << "the bar is 0.01 of the picture high";

    while (loading_bar_steps() < 52)
        draw_loading_bar();
    read_presented_pixel(0, 384, pixel);
    EXPECT_EQ(pixel[0], 255);
    read_presented_pixel(1023, 384, pixel);
    EXPECT_EQ(pixel[0], 255);

    loading_done = 1;
    // Blue has to survive the next call, which neither draws nor counts a step once loading_done
    // is set.
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_loading_bar();
    EXPECT_EQ(loading_bar_steps(), 52);
    read_presented_pixel(512, 384, pixel);
    EXPECT_EQ(pixel[2], 255) << "nothing is drawn once loading is done";
    loading_done = 0;
}

TEST_F(RenderStateTest, TextureFramebuffersAreMadeOnlyForCompleteAttachments) {
    ASSERT_TRUE(fetch_framebuffer_entry_points());
    const auto is_framebuffer =
        reinterpret_cast<PFNGLISFRAMEBUFFEREXTPROC>(platform_gl_proc_address("glIsFramebufferEXT"));
    ASSERT_NE(is_framebuffer, nullptr);
    // Counts framebuffer objects by asking GL about each name from 1 to 4095; a higher name would
    // be missed. The checks compare with a count taken beforehand, so objects left by other cases
    // do not matter.
    auto live_framebuffers = [&] {
        int live = 0;
        for (GLuint n = 1; n < 4096; n++)
            live += is_framebuffer(n) != 0;
        return live;
    };
    GLuint names[2] = {0, 0};
    glGenTextures(2, names);
    glBindTexture(GL_TEXTURE_2D, names[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, names[1]);   // no image: nothing to draw into
    const texture_record drawable{names[0], 1.0f, 1.0f, 1.0f, 64, 64, 0};
    const texture_record empty{names[1], 1.0f, 1.0f, 1.0f, 64, 64, 0};

    const int before = live_framebuffers();
    // A texture without an image makes the framebuffer incomplete: the answer is 0, and the object
    // made for the trial must be gone again.
    EXPECT_EQ(make_texture_framebuffer(&empty), 0u);
    EXPECT_EQ(live_framebuffers(), before) << "the incomplete framebuffer object was kept";
    const unsigned made = make_texture_framebuffer(&drawable);
    EXPECT_NE(made, 0u);
    EXPECT_EQ(live_framebuffers(), before + 1);

    GLuint framebuffer = made;
    ext::glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(2, names);
}

// The 16:9 picture keeps its shape on any screen: bars above and below on a narrower one, at the sides on a wider.
TEST(PictureRect, FullWidthOrFullHeightNeverStretched) {
    saved_screen_globals saved;
    struct {
        int width, height;
        float aspect;
        // 1280 x 480 is wider than 16:9, so the picture takes the full height and 480 * 16 / 9 =
        // 853 columns, starting at (1280 - 853) / 2 = 213. At 4:3 on 1280 x 720 the pixels are not
        // square: the height is 720 * (4 / 3) / (16 / 9) = 540, starting at row 90.
        picture_rect expected;
    } cases[] = {
        {1280, 720, 16.0f / 9.0f, {0, 0, 1280, 720}},      {640, 480, 4.0f / 3.0f, {0, 60, 640, 360}},
        {1280, 720, 4.0f / 3.0f, {0, 90, 1280, 540}},   // --aspect 4:3 on a 16:9 window: the old squeeze, asked for
        {1280, 480, 1280.0f / 480.0f, {213, 0, 853, 480}}, {2560, 1080, 2560.0f / 1080.0f, {320, 0, 1920, 1080}},
    };
    for (const auto& c : cases) {
        screen_width = c.width;
        screen_height = c.height;
        set_monitor_aspect(c.aspect);
        const picture_rect r = screen_picture_rect();
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
        // The exact comparison works because both sides divide numbers in the same ratio and round
        // to the same float. The 4:3 row on 1280 x 720 skips the check, since its rectangle
        // measures 1280 / 540 = 2.37 in pixels.
        if (c.aspect == float(c.width) / float(c.height)) {
            EXPECT_NEAR(double(r.width) / r.height, 16.0 / 9.0, 0.01) << "square pixels: the picture's own shape";
        }
        update_copy_size();
        EXPECT_GE(copy_width, r.width);
        EXPECT_GE(copy_height, r.height);
    }
}
