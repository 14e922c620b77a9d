// display.cpp -- window and context life cycle, extension checks, GL error names
#include "shell/display.h"

#include "core/errors.h"
#include "platform/test_overrides.h"
#include "platform/window.h"
#include "render/gl.h"

// Opens the window and its GL context, checks what the driver offers and releases it all at the
// end. Two records hold the plain window and the multisampled one that may replace it;
// fsaa_enabled decides which of them receives messages. create_gl_window has to come first,
// because the checks ask its context and start_fsaa_window hands its procedure on to the second
// window. Clearing fsaa_enabled is therefore also how a failed check returns the messages to the
// first window.
int recreating_window;
int texture_units_override;

// The procedure may stay set while the window is null; release_window then has nothing to do.
struct window_set {
    platform_window* window;
    window_procedure proc;
};
// Written by the window functions of this file only.
static window_set first_window;
static window_set fsaa_window;

// With fsaa_enabled set, the multisampled record counts as live even before its window exists. Its
// procedure is still null then, so window_proc_of_live_window drops the message.
static window_set& live_window() { return fsaa_enabled ? fsaa_window : first_window; }

// The custom index is answered from the custom size and never reaches the platform's list; a width
// or height of zero or less fails.
static bool query_display_mode(int index, display_mode* mode) {
    if (index == custom_mode_index) {
        if (custom_mode_width <= 0 || custom_mode_height <= 0)
            return false;
        *mode = {custom_mode_width, custom_mode_height, 32, 0, "custom"};
        return true;
    }
    return platform_get_display_mode(index, mode);
}

static platform_window* open_window(int fullscreen_run, const char* title, int samples, const display_mode& mode) {
    window_request request{mode.width, mode.height, fullscreen_run != 0, display_mode_index, samples, title};
    return platform_create_window(request);
}

// Window-system code may leave GL errors behind (SDL asks a GL 2.x context for GL_MAJOR_VERSION); only
// errors of our own may reach check_gl_error. Bounded: a lost context can answer with errors for ever.
static void clear_pending_gl_errors() {
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++) {
    }
}

int create_gl_window(int fullscreen_run, const char* title, window_procedure proc) {
    display_mode mode;
    if (!query_display_mode(display_mode_index, &mode))
        return 0;
    // Set before the window is opened, so they keep the new size even when opening it fails.
    screen_width = mode.width;
    screen_height = mode.height;
    platform_window* window = open_window(fullscreen_run, title, 0, mode);
    // The caller's fatal message carries platform_last_error() as its last line.
    if (!window)
        return 0;
    first_window = {window, proc};
    fatal_shutdown_hook = shutdown_display;
    clear_pending_gl_errors();
    return 1;
}

static bool open_multisample_window(int fullscreen_run, const char* title) {
    display_mode mode;
    if (!query_display_mode(display_mode_index, &mode))
        return false;
    platform_window* window = open_window(fullscreen_run, title, 4, mode);
    if (!window)
        return false;
    // The factory returns only a bool, so it must store the window itself; shutdown_display would
    // not find it otherwise.
    fsaa_window.window = window;
    clear_pending_gl_errors();
    return true;
}

// A null pointer here makes start_fsaa_window turn anti-aliasing off and keep the first window.
bool (*multisample_window_factory)(int fullscreen, const char* title) = open_multisample_window;

// The first window is gone before the new one is tried, so there is nothing to fall back on: a
// factory that fails is fatal.
int create_fsaa_window(int fullscreen_run, const char* title, window_procedure proc) {
    if (first_window.window) {
        recreating_window = 1;
        platform_destroy_window(first_window.window);
        first_window.window = nullptr;
        // Called directly: fsaa_enabled already makes the other record live, so
        // deliver_window_message would not reach this procedure.
        if (first_window.proc)
            first_window.proc(MSG_DESTROY, 0);
        recreating_window = 0;
    }
    display_mode mode;
    if (!query_display_mode(display_mode_index, &mode))
        return 0;
    fsaa_window.proc = proc;
    if (!multisample_window_factory(fullscreen_run, title))
        fatal_error("Did not find any suitable pixelformats with multisampling, try without FSAA");
    return 1;
}

static void window_proc_of_live_window(int message, int key) {
    window_set& set = live_window();
    if (set.proc)
        set.proc(message, key);
}

void deliver_window_message(int message, int key) { window_proc_of_live_window(message, key); }

void check_gl_extensions() {
    if (!has_gl_extension("GL_ARB_multitexture"))
        fatal_error("Your display adapter does not support the required extension GL_ARB_multitexture!");
    if (!has_gl_extension("GL_ARB_texture_env_combine"))
        fatal_error("Your display adapter does not support the required extension  GL_ARB_texture_env_combine!");
    // A non-zero override replaces the driver's answer: with 2, the check below fails and reports
    // 2 units where 4 are needed.
    GLint units = texture_units_override;
    if (!units)
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    if (units < 4)
        fatal_errorf("Your display adapter has only %i multitexturing units, and %i is needed", units, 4);
    has_cube_map = has_gl_extension("GL_ARB_texture_cube_map");
    if (!has_cube_map)
        show_warning("Your display adapter does not support GL_ARB_texture_cube_map. We are now using fallback "
                     "routines instead");
    has_dot3 = has_gl_extension("GL_ARB_texture_env_dot3");
    if (!has_dot3)
        show_warning("Your display adapter does not support GL_ARB_texture_env_dot3, turning off all DOT3-effects");
}

// Everything that can be refused gently is checked while the first window is still open. Each
// refusal clears fsaa_enabled, which also skips the steps after it.
void start_fsaa_window() {
    if (fsaa_enabled != 1)
        return;
    if (!has_gl_extension("GL_ARB_multisample")) {
        fsaa_enabled = 0;
        show_warning("Your display adapter does not support GL_ARB_multisample, FSAA is disabled");
    }
    if (fsaa_enabled == 1 && !multisample_window_factory) {
        fsaa_enabled = 0;
        show_warning("Error fetching address for wglChoosePixelFormatARB");
    }
    if (fsaa_enabled == 1 && !create_fsaa_window(fullscreen, "TESK (FSAA)", first_window.proc))
        fatal_error("Multisample init failed!");
}

// Asks the current context, so the answer holds only for the window open at the time of the call.
void check_framebuffer_alpha() {
    GLint alpha_bits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alpha_bits);
    if (alpha_bits == 0)
        fatal_error("Failed to initialize 32bpp mode (framebuffer alpha channel is required)");
}

// Codes outside this list, such as GL_INVALID_FRAMEBUFFER_OPERATION, get the default text.
static const char* gl_error_name(GLenum code) {
    switch (code) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW:
        return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW:
        return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    default:
        return "UNKNOWN GL_ERROR";
    }
}

void check_gl_error() {
    const GLenum code = glGetError();
    if (code != GL_NO_ERROR)
        fatal_error(gl_error_name(code));
}

// Restores the desktop mode when the window was full screen; false with the reason in platform_last_error().
bool (*destroy_platform_window)(platform_window* window) = platform_destroy_window;

static void release_window(window_set& set) {
    if (!set.window)
        return;
    platform_window* window = set.window;
    // Cleared before the window is destroyed, so that a shutdown_display starting inside the calls
    // below finds nothing left to release and does not destroy it twice.
    set.window = nullptr;
    const bool restored = destroy_platform_window(window);
    if (set.proc)
        set.proc(MSG_DESTROY, 0);
    if (!restored)
        show_warningf("Error restoring display mode: %s", platform_last_error());
}

// A fatal error can come between asking for anti-aliasing and having its window: whichever window exists is
// released, so a full-screen mode never outlives the program.
void shutdown_display() {
    release_window(fsaa_window);
    release_window(first_window);
}
