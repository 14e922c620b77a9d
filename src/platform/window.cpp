// window.cpp -- the only place that talks to SDL's video, event and message-box services
#include "platform/window.h"

#include "core/errors.h"
#include "platform/dialog.h"

#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Wraps SDL for the rest of the program: display modes, a window with its GL context, buffer
// swaps, events and message boxes. SDL's video part is started on first need by ensure_video,
// which also registers the event type that platform_post_quit pushes and platform_poll_event
// recognises. Calls that merely ask about the present state, such as polling or the refresh rate,
// do not start it. Failures of starting video and of making or closing a window leave their text
// in one shared buffer, read through platform_last_error.
struct platform_window {
    SDL_Window* window;
    SDL_GLContext context;
};

// Holds the latest recorded failure; a later success does not clear it, so it means something just
// after a call that failed.
static char last_error[512];
static Uint32 quit_event_type;

static void remember_error(const char* what) {
    std::snprintf(last_error, sizeof last_error, "%s: %s", what, SDL_GetError());
}

// Can be called again at will: it returns at once while video is running, and after a failure it
// makes a fresh attempt. The hints have to be set before SDL_InitSubSystem, which is when the
// drivers read several of them.
static bool ensure_video() {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    // Our own handlers turn SIGINT/SIGTERM into an orderly quit; SDL's would only queue an event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without this, closing the last window would queue SDL_QUIT on top of the window's own close
    // event, and platform_poll_event would report the close twice.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Keeps a full-screen window up when the focus moves elsewhere, for instance to another
    // monitor.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // One path for windows and headless rendering alike: EGL's config order honours the depth we ask for.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        remember_error("SDL video");
        return false;
    }
    // SDL falls back to a headless driver when no window system answers; only a chosen one counts, or the
    // show would play to an invisible window.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool headless = driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"));
    if (headless && !std::getenv("SDL_VIDEODRIVER")) {
        // Video must be shut down again, or the SDL_WasInit test above would accept the headless
        // driver on the next call.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        std::snprintf(last_error, sizeof last_error, "no window system answers (is DISPLAY set?)");
        return false;
    }
    quit_event_type = SDL_RegisterEvents(1);
    return true;
}

const char* platform_last_error() { return last_error; }

bool platform_video_ready() { return ensure_video(); }

// Index counts the modes of display 0. It gives false below 0 and past the last mode, so a caller
// can count up from 0 until it fails.
bool platform_get_display_mode(int index, display_mode* mode) {
    if (index < 0 || !ensure_video() || index >= SDL_GetNumDisplayModes(0))
        return false;
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, index, &m) != 0)
        return false;
    mode->width = m.w;
    mode->height = m.h;
    // Counts the bytes a pixel takes up, not its colour bits: a format with 24 bits of colour in 4
    // bytes is reported as 32.
    mode->bits_per_pixel = SDL_BYTESPERPIXEL(m.format) * 8;
    mode->refresh_hz = m.refresh_rate;
    const char* name = SDL_GetDisplayName(0);
    std::snprintf(mode->device_name, sizeof mode->device_name, "%s", name ? name : "display");
    return true;
}

// The field's near plane sits very close and its far one far away: 16 depth bits are the least that draws it,
// 24 the depth that keeps its disc and sky free of stripes.
constexpr int preferred_depth_bits = 24, least_depth_bits = 16;

// SDL reads these while it creates the window and context, so they must be set beforehand. The
// reset keeps values from an earlier attempt from carrying over.
static void set_context_attributes(int samples, int depth_bits) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
}

static platform_window* create_window_with_depth(const window_request& request, int depth_bits) {
    set_context_attributes(request.samples, depth_bits);
    // Created hidden so that the display mode can be chosen before the window is first seen.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (request.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    SDL_Window* window = SDL_CreateWindow(request.title, 0, 0, request.width, request.height, flags);
    if (!window) {
        remember_error("window");
        return nullptr;
    }
    if (request.fullscreen) {
        SDL_DisplayMode mode;
        // The same index into display 0 that platform_get_display_mode takes.
        if (SDL_GetDisplayMode(0, request.mode_index, &mode) != 0 || SDL_SetWindowDisplayMode(window, &mode) != 0) {
            remember_error("display mode");
            SDL_DestroyWindow(window);
            return nullptr;
        }
    }
    SDL_ShowWindow(window);
    SDL_ShowCursor(request.fullscreen ? SDL_DISABLE : SDL_ENABLE);
    // Creating the context also makes it current, which the swap interval set below depends on.
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        remember_error("GL context");
        SDL_DestroyWindow(window);
        return nullptr;
    }
    // Frames are placed by the music clock; waiting for the refresh only keeps a fast GPU from spinning.
    platform_sync_to_refresh(true);
    return new platform_window{window, context};
}

// A failure at 24 bits, whatever its cause, leads to one more try at 16. If both fail,
// platform_last_error describes the second.
platform_window* platform_create_window(const window_request& request) {
    if (!ensure_video())
        return nullptr;
    if (platform_window* window = create_window_with_depth(request, preferred_depth_bits))
        return window;
    return create_window_with_depth(request, least_depth_bits);
}

// The window is destroyed and its memory freed even when this returns false, so the pointer must
// not be used again; false reports just that the desktop mode was not restored. Null counts as
// done.
bool platform_destroy_window(platform_window* window) {
    if (!window)
        return true;
    // The context is released before it is deleted, and both happen while the window it was made
    // for still exists.
    SDL_GL_MakeCurrent(window->window, nullptr);
    SDL_GL_DeleteContext(window->context);
    // Leaving full screen restores the desktop mode; done apart from the destruction so a failure is known.
    bool restored = true;
    if ((SDL_GetWindowFlags(window->window) & SDL_WINDOW_FULLSCREEN) &&
        SDL_SetWindowFullscreen(window->window, 0) != 0) {
        // Recorded here, before the SDL calls below can replace SDL's own error text.
        remember_error("leaving full screen");
        restored = false;
    }
    SDL_DestroyWindow(window->window);
    SDL_ShowCursor(SDL_ENABLE);
    delete window;
    return restored;
}

bool platform_make_current(platform_window* window) { return SDL_GL_MakeCurrent(window->window, window->context) == 0; }

// Acts on the current context. An interval of -1 asks for adaptive sync, where a late frame is
// shown at once instead of waiting for the next refresh; where that is refused, plain sync is
// used.
void platform_sync_to_refresh(bool on) {
    if (!on)
        SDL_GL_SetSwapInterval(0);
    else if (SDL_GL_SetSwapInterval(-1) != 0)
        SDL_GL_SetSwapInterval(1);
}

// Holds a picture for that many refreshes: 2 on a 60 Hz display gives 30 pictures a second. It
// asks for the adaptive form, -2, first and falls back to 2. Without a current window it does
// nothing.
void platform_swap_every(int refreshes) {
    if (SDL_GL_GetCurrentWindow() && SDL_GL_SetSwapInterval(-refreshes) != 0)
        SDL_GL_SetSwapInterval(refreshes);
}

void platform_swap_buffers(platform_window* window) {
    if (window)
        SDL_GL_SwapWindow(window->window);
}

void platform_swap_current_window() {
    if (SDL_Window* window = SDL_GL_GetCurrentWindow())
        SDL_GL_SwapWindow(window);
}

// Gives 0 when the rate is unknown, including while video is not running, so a caller must not
// divide by it untested. Without a current window, or when its display cannot be found, display 0
// is asked.
int platform_refresh_hz() {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    SDL_DisplayMode mode;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

void* platform_gl_proc_address(const char* name) { return ensure_video() ? SDL_GL_GetProcAddress(name) : nullptr; }

// Keys without a code of their own give 0. platform_poll_event still reports them, so a key-down
// event with code 0 means some other key.
static int key_code(SDL_Keycode key) {
    switch (key) {
    case SDLK_ESCAPE:
        return KEY_ESCAPE;
    case SDLK_PAUSE:
        return KEY_PAUSE;
    case SDLK_PAGEUP:
        return KEY_PAGE_UP;
    case SDLK_PAGEDOWN:
        return KEY_PAGE_DOWN;
    case SDLK_HOME:
        return KEY_HOME;
    default:
        return 0;
    }
}

// Returns one event per call and discards those of no interest on the way, so a caller repeats it
// until it gives false. A quit posted by platform_post_quit stays distinct from a closed window;
// SDL_QUIT is treated as the latter.
bool platform_poll_event(platform_event* event) {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == quit_event_type) {
            *event = {EVENT_QUIT, 0};
            return true;
        }
        if (e.type == SDL_KEYDOWN) {
            *event = {EVENT_KEY_DOWN, key_code(e.key.keysym.sym)};
            return true;
        }
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            *event = {EVENT_WINDOW_CLOSE, 0};
            return true;
        }
    }
    return false;
}

void platform_post_quit() {
    // Starting video first makes sure the event type is registered before it is used.
    if (!ensure_video())
        return;
    SDL_Event e{};
    e.type = quit_event_type;
    // SDL copies the event into its queue, so a local one will do.
    SDL_PushEvent(&e);
}

// Decides from the environment alone, so it works before SDL is started. The first two variables
// count as soon as they are set, whatever their value.
static bool viewer_present() {
    if (std::getenv("TESK_NO_DIALOGS") || std::getenv("CI"))
        return false;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")))
        return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

void platform_message_box(const char* caption, const char* text, bool is_error) {
    // Every message on stderr starts the same way, whatever the box's caption.
    std::fprintf(stderr, "tesk: %s: %s\n", is_error ? "error" : "warning", text);
    // Flushed before the box opens, because the box holds up this thread until it is dismissed.
    std::fflush(stderr);
    // The toolkit's box is a fallback for when SDL cannot show its own; without a viewer neither
    // is tried.
    if (viewer_present() &&
        SDL_ShowSimpleMessageBox(is_error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING, caption, text, nullptr) != 0)
        platform_toolkit_message_box(caption, text, is_error);
}

void platform_sleep_ms(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void platform_sleep_seconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Seconds on a clock that does not jump when the system time is changed. Its zero point is
// arbitrary, so just the difference between two readings has a meaning.
double platform_seconds() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// Failures reported before any window exists get the box too.
static const bool message_box_installed = [] {
    // Runs during static initialisation, before main; the bool exists to give the lambda a reason
    // to run.
    error_box = platform_message_box;
    return true;
}();
