// gl_context.cpp -- headless GL context for tests
#include "gl_context.h"

#include "core/screen.h"
#include "render/gl.h"
#include "render/gl_state.h"
#include "render/texture_binder.h"
#include "resources/loader.h"
#include "resources/procedural.h"
#include "shell/display.h"
#include "shell/show.h"
#include "shell/window_proc.h"

#include <cstdio>
#include <cstdlib>

static int opened_width, opened_height;
static bool loaded;

void open_test_gl_context(int width, int height) {
    if (opened_width) {
        // A case that needs another size would otherwise run against whatever size an earlier case chose.
        if (width != opened_width || height != opened_height) {
            std::fprintf(stderr, "test GL context is %d x %d; %d x %d was asked for\n", opened_width, opened_height,
                         width, height);
            std::abort();
        }
        return;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    display_mode_index = custom_mode_index;
    custom_mode_width = width;
    custom_mode_height = height;
    fullscreen = 0;
    if (!create_gl_window(0, "TESK", window_proc))
        std::abort();
    check_gl_extensions();
    fetch_gl_entry_points();
    start_gl_state();
    opened_width = width;
    opened_height = height;
}

void open_letterboxed_test_context() {
    open_test_gl_context(1024, 768);
    screen_width = 1024;
    screen_height = 768;
    letterbox_scale = 0.75f;
    monitor_aspect = 4.0f / 3.0f;
}

void load_test_show() {
    if (loaded)
        return;
    open_test_gl_context(640, 480);
    set_monitor_aspect(4.0f / 3.0f);
    update_copy_size();
    // The start-up texture the binders fall back on; the show makes it before the loader runs.
    if (!white_texture)
        white_texture = make_solid_texture(1, 1, 255, 255, 255, 255, 1.0f, 1.0f, 1.0f, TEX_NO_MIPMAP);
    load_resources();
    std::fflush(stdout);
    loaded = true;
}

void close_test_gl_context() {
    close_show();
    // The show keeps its start-up texture's record for the process; a test's next context makes its own.
    white_texture = nullptr;
    opened_width = opened_height = 0;
    loaded = false;
}

void read_pixel(int x, int y, unsigned char rgba[4]) {
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void read_presented_pixel(int x, int y, unsigned char rgba[4]) {
    glReadBuffer(GL_FRONT);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

int gl_integer(unsigned name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}
