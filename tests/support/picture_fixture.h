// A headless context with the director's render targets and small textures made by the tests.
#pragma once
#include "gl_context.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/loader.h"
#include "resources/procedural.h"
#include "resources/texture.h"
#include "shell/demo.h"
#include "core/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

class PictureTest : public testing::Test {
public:
    void SetUp() override {
        open_test_gl_context(640, 480);
        screen_width = 640;
        screen_height = 480;
        monitor_aspect = 4.0f / 3.0f;
        letterbox_scale = 0.75f;
        copy_width = 1024;
        copy_height = 512;
        loading_done = 1;   // no loading-bar steps from the texture makers
        if (!main_target) {
            main_target = make_render_target();
            second_target = make_render_target();
            glow_pyramid = make_render_target_chain();
        }
        reset_frame_state(nullptr);
        current_render_target = main_target;
    }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

    // rows x columns RGBA texels, row 0 first (it lands at t = 0).
    static texture_record* make_texture(int width, int height, const std::vector<uint8_t>& rgba) {
        texture_record* texture = create_texture_record(width, height, 1.0f, 1.0f, 1.0f, TEX_NO_MIPMAP);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return texture;
    }
    static texture_record* make_grey_texture(uint8_t value) {
        return make_texture(2, 2,
                            std::vector<uint8_t>{value, value, value, 255, value, value, value, 255, value, value,
                                                 value, 255, value, value, value, 255});
    }
    // The current viewport filled with one grey.
    static void fill(float grey) {
        const float colour[4] = {grey, grey, grey, 1.0f};
        draw_solid_fullscreen(colour, RS_NO_DEPTH);
    }
    // Pixel of the current target's picture at fractions (fx, fy) of its width and height from the lower left.
    static void picture_pixel(float fx, float fy, unsigned char rgba[4]) {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        read_pixel(viewport[0] + int(fx * float(viewport[2])), viewport[1] + int(fy * float(viewport[3])), rgba);
    }
};
