// The shadow of GL's state: what it lets through, and that it says what GL holds, pushes and pops included.
#include "core/screen.h"
#include "gl_context.h"
#include "gl_state_readback.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/texture.h"
#include "screen_globals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class GlStateTest : public testing::Test {
protected:
    saved_screen_globals saved_screen;
    unsigned textures[2] = {};
    void SetUp() override {
        open_letterboxed_test_context();
        ASSERT_TRUE(fetch_blend_separate_entry_point());   // RS_PREMULTIPLIED
        start_gl_state();                                  // whatever an earlier case in this process left
        for (unsigned& name : textures) {
            glGenTextures(1, &name);
            bind_new_texture(name);
        }
        reset_frame_state(nullptr);
    }
    void TearDown() override {
        for (unsigned name : textures)
            delete_texture(name);
        EXPECT_EQ(shadow_differences(), "");
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
};

// Each piece the shadow keeps: set through the state code, changed in GL behind its back, then asked again for the
// value the shadow holds (nothing is sent, GL keeps the other value) and for a new one (sent).
TEST_F(GlStateTest, OnlyChangesReachGL) {
    struct piece {
        const char* name;
        std::function<void(int)> set, behind;
        std::function<int()> read;
    };
    const piece pieces[] = {
        {"blend enable", [](int v) { set_capability(GL_BLEND, v); },
         [](int v) { v ? glEnable(GL_BLEND) : glDisable(GL_BLEND); }, [] { return int(glIsEnabled(GL_BLEND)); }},
        {"blend function", [](int v) { set_blend_function(v ? GL_ONE : GL_ZERO, GL_ONE); },
         [](int v) { glBlendFunc(v ? GL_ONE : GL_ZERO, GL_ONE); },
         [] { return int(gl_integer(GL_BLEND_SRC) == GL_ONE); }},
        {"alpha function", [](int v) { set_alpha_function(v ? GL_GREATER : GL_ALWAYS, 0.0f); },
         [](int v) { glAlphaFunc(v ? GL_GREATER : GL_ALWAYS, 0.0f); },
         [] { return int(gl_integer(GL_ALPHA_TEST_FUNC) == GL_GREATER); }},
        {"depth function", [](int v) { set_depth_function(v ? GL_LEQUAL : GL_LESS); },
         [](int v) { glDepthFunc(v ? GL_LEQUAL : GL_LESS); },
         [] { return int(gl_integer(GL_DEPTH_FUNC) == GL_LEQUAL); }},
        {"depth writes", [](int v) { set_depth_mask(v); }, [](int v) { glDepthMask(GLboolean(v)); },
         [] { return gl_integer(GL_DEPTH_WRITEMASK); }},
        {"cull mode", [](int v) { set_cull_face(v ? GL_FRONT : GL_BACK); },
         [](int v) { glCullFace(v ? GL_FRONT : GL_BACK); },
         [] { return int(gl_integer(GL_CULL_FACE_MODE) == GL_FRONT); }},
        {"shade model", [](int v) { set_shade_model(v ? GL_FLAT : GL_SMOOTH); },
         [](int v) { glShadeModel(v ? GL_FLAT : GL_SMOOTH); },
         [] { return int(gl_integer(GL_SHADE_MODEL) == GL_FLAT); }},
        {"2D texturing", [](int v) { set_capability(GL_TEXTURE_2D, v); },
         [](int v) { v ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D); },
         [] { return int(glIsEnabled(GL_TEXTURE_2D)); }},
        {"active unit", [](int v) { select_texture_unit(GL_TEXTURE0_ARB + unsigned(v)); },
         [](int v) { ext::glActiveTextureARB(GL_TEXTURE0_ARB + unsigned(v)); }, [] { return active_unit_in_gl(); }},
    };
    for (const piece& p : pieces) {
        SCOPED_TRACE(p.name);
        p.set(1);
        EXPECT_EQ(p.read(), 1);
        p.behind(0);
        p.set(1);
        EXPECT_EQ(p.read(), 0) << "a value the shadow already holds is not sent";
        p.set(0);
        p.set(1);
        EXPECT_EQ(p.read(), 1) << "a different value is";
    }
    const unsigned a = textures[0], b = textures[1];
    bind_unit_texture(GL_TEXTURE_2D, a);
    glBindTexture(GL_TEXTURE_2D, b);
    bind_unit_texture(GL_TEXTURE_2D, a);
    EXPECT_EQ(unsigned(gl_integer(GL_TEXTURE_BINDING_2D)), b);
    bind_new_texture(a);
    EXPECT_EQ(unsigned(gl_integer(GL_TEXTURE_BINDING_2D)), a) << "a name just made is always bound";
    forget_gl_state();
    EXPECT_EQ(shadow_differences(), "");
}

// The presets, the overlay state, fog and the binders, nested in pushes of the show's masks: after every call the
// shadow says what GL holds.
TEST_F(GlStateTest, TheShadowFollowsGLThroughThePresetsAndThePops) {
    texture_record record{textures[0], 1.0f, 1.0f, 1.0f, 1, 1, TEX_NO_MIPMAP};
    texture_record other{textures[1], 1.0f, 1.0f, 1.0f, 1, 1, TEX_NO_MIPMAP};
    const float fog[4] = {0.5f, 0.7f, 1.0f, 1.0f};
    const std::function<void()> steps[] = {
        [] { set_render_state(RS_BLEND_ALPHA | RS_NO_DEPTH_WRITE); },
        [] { push_render_state(); },
        [] { set_render_state(RS_BLEND_ADD | RS_CULL_FRONT | RS_FLAT); },
        [&] { bind_texture_pair(&record, 0, &other, TEX_CLAMP, STAGE_ADD); },
        [] { set_render_state(RS_STENCIL_DECR | RS_NO_CULL); },
        [] { push_gl_attributes(GL_ENABLE_BIT); },
        [] { set_alpha_test(false); },
        [&] { enable_linear_fog(fog, 0.0f, 16.0f); },
        [] { pop_gl_attributes(); },
        [] { set_overlay_state(RS_BLEND_MULTIPLY); },
        [] { pop_render_state(); },
        [] { push_gl_attributes(0xFFFFF); },
        [&] { bind_texture(&other, 0); },
        [] { set_render_state(RS_BLEND_SCREEN | RS_NO_DEPTH); },
        [] { push_gl_attributes(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); },
        [] { set_render_state(RS_PREMULTIPLIED | RS_BLEND_ADD); },
        [] { pop_gl_attributes(); },
        [] { disable_texture_units(); },
        [] { pop_gl_attributes(); },
        [] { reset_frame_state(nullptr); },
    };
    int k = 0;
    for (const auto& step : steps) {
        step();
        EXPECT_EQ(shadow_differences(), "") << "after step " << k;
        k++;
    }
}

// push_render_state saves the enables but not the colour buffer's group: at the pop the enables come back and the
// blend and alpha functions of the draw inside stay, the depth, cull, stencil, texture and active-unit state come
// back. Compared with what GL itself restores.
TEST_F(GlStateTest, RenderStatePopsKeepEnablesAndLeaveBlendAndAlphaFunctions) {
    texture_record record{textures[1], 1.0f, 1.0f, 1.0f, 1, 1, TEX_NO_MIPMAP};
    set_render_state(RS_BLEND_ADD);
    set_alpha_test(false);
    bind_unit_texture(GL_TEXTURE_2D, textures[0]);
    const alpha_state at_push = alpha_state_in_force();
    push_render_state();
    set_render_state(RS_BLEND_ALPHA | RS_NO_DEPTH | RS_NO_CULL | RS_STENCIL_DECR);
    select_texture_unit(GL_TEXTURE2_ARB);
    bind_texture_pair(&record, 0, &record, 0, STAGE_MODULATE);
    select_texture_unit(GL_TEXTURE1_ARB);
    const alpha_state before_pop = alpha_state_in_force();
    pop_render_state();
    EXPECT_EQ(shadow_differences(), "");
    const gl_state& s = gl_state_in_force();
    EXPECT_EQ(s.enabled.blend, 1);
    EXPECT_EQ(s.colour.blend_source, unsigned(GL_SRC_ALPHA)) << "the blend function survives";
    EXPECT_EQ(s.enabled.alpha_test, 0) << "the alpha test's enable comes back";
    EXPECT_EQ(s.colour.alpha_function, unsigned(GL_GREATER)) << "its function survives";
    EXPECT_EQ(s.enabled.depth_test, 1);
    EXPECT_EQ(s.depth.function, unsigned(GL_LEQUAL));
    EXPECT_EQ(s.enabled.cull_face, 1);
    EXPECT_EQ(s.enabled.stencil_test, 0);
    EXPECT_EQ(s.active_unit, 0);
    EXPECT_EQ(s.units[0].bound_2d, textures[0]);

    const alpha_state modelled = alpha_after_pop(at_push, before_pop);
    const alpha_state now = alpha_state_in_force();
    EXPECT_EQ(modelled.enabled, now.enabled);
    EXPECT_EQ(modelled.function, now.function);
    EXPECT_FALSE(alpha_test_drops(now));
}

// The director's push of every group but multisampling puts the blend and alpha functions back as well.
TEST_F(GlStateTest, AnEveryGroupPushRestoresTheFunctionsToo) {
    set_render_state(RS_BLEND_MULTIPLY);
    push_gl_attributes(0xFFFFF);
    set_render_state(RS_BLEND_ALPHA);
    pop_gl_attributes();
    EXPECT_EQ(shadow_differences(), "");
    EXPECT_EQ(gl_state_in_force().colour.blend_source, unsigned(GL_ZERO));
    EXPECT_EQ(gl_state_in_force().colour.alpha_function, unsigned(GL_ALWAYS));
}

// What the alpha model says a sequence of draws leaves is what the shadow and GL hold after those draws.
TEST_F(GlStateTest, TheAlphaModelPredictsTheFramesAlphaTest) {
    struct {
        uint32_t first, second;
        bool drops;
    } cases[] = {
        {0, RS_BLEND_ADD, false},
        {RS_BLEND_ALPHA, 0, true},
        {RS_BLEND_ADD | RS_BLEND_ALPHA, RS_BLEND_MULTIPLY, false},
        {RS_BLEND_SCREEN, RS_BLEND_ALPHA | RS_PREMULTIPLIED, true},
    };
    for (const auto& c : cases) {
        reset_frame_state(nullptr);
        const alpha_state frame = alpha_state_in_force();
        alpha_state modelled = frame;
        for (uint32_t flags : {c.first, c.second}) {
            push_render_state();
            set_render_state(flags);
            modelled = alpha_after_pop(frame, alpha_after_render_state(modelled, flags));
            pop_render_state();
        }
        const alpha_state now = alpha_state_in_force();
        EXPECT_EQ(now.enabled, modelled.enabled) << std::hex << c.first << " " << c.second;
        EXPECT_EQ(now.function, modelled.function) << std::hex << c.first << " " << c.second;
        EXPECT_EQ(alpha_test_drops(now), c.drops) << std::hex << c.first << " " << c.second;
        EXPECT_EQ(GLint(now.function), gl_integer(GL_ALPHA_TEST_FUNC));
    }
}

// The stencil test RS_STENCIL_DECR leaves on lets every fragment through, and the window has no stencil buffer
// for its decrement to write.
TEST_F(GlStateTest, TheStencilTestLeftOnDropsNothing) {
    EXPECT_EQ(gl_integer(GL_STENCIL_BITS), 0);
    set_render_state(RS_STENCIL_DECR);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    draw_solid_fullscreen(red, RS_STENCIL_DECR);
    draw_solid_fullscreen(green, 0);
    EXPECT_EQ(gl_state_in_force().enabled.stencil_test, 1);
    unsigned char pixel[4];
    read_pixel(512, 384, pixel);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[0], 0);
}

// A function changed inside a push that does not save it, then left by the pop, may or may not come back at an
// enclosing pop that does save it: Mesa puts back only the groups changed at the level popped. The shadow claims
// neither, so the frame's reset that follows reaches GL.
TEST_F(GlStateTest, AnEnclosingPopClaimsNoFunctionANestedDrawLeft) {
    set_alpha_function(GL_ALWAYS, 0.0f);
    push_gl_attributes(0xFFFFF);
    push_render_state();
    set_render_state(RS_BLEND_ALPHA);
    pop_render_state();
    pop_gl_attributes();
    EXPECT_EQ(shadow_differences(), "");
    reset_frame_state(nullptr);
    EXPECT_EQ(gl_integer(GL_ALPHA_TEST_FUNC), GL_ALWAYS);
    // Changed at the level popped, it is put back and known.
    push_gl_attributes(0xFFFFF);
    set_alpha_function(GL_GREATER, 0.0f);
    pop_gl_attributes();
    EXPECT_EQ(gl_state_in_force().colour.alpha_function, unsigned(GL_ALWAYS));
    EXPECT_EQ(shadow_differences(), "");
}

}   // namespace
