// gl_context.cpp -- headless GL context for tests
#include "gl_context.h"

#include "render/gl.h"
#include "shell/demo.h"
#include "shell/display.h"
#include "shell/window_proc.h"

#include <cstdlib>

void open_test_gl_context(int width, int height) {
    static bool opened;
    if (opened)
        return;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    display_mode_index = custom_mode_index;
    custom_mode_width = width;
    custom_mode_height = height;
    fullscreen = 0;
    if (!create_gl_window(0, 16, "TESK", 0, 0, window_proc))
        std::abort();
    check_gl_extensions();
    opened = true;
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
