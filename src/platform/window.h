// window.h -- display modes, the GL window, input events and message boxes over the host window system
#pragma once
#include <cstdint>

struct display_mode {
    int width;              // pixels
    int height;             // pixels
    int bits_per_pixel;     // bytes per pixel x 8 (an XRGB8888 mode is 32)
    int refresh_hz;         // 0 when the system does not say
    char device_name[64];   // the display's name, for the launcher's labels
};

struct platform_window;   // one window with its GL context

struct window_request {
    int width, height;   // client area in pixels
    bool fullscreen;     // borderless at the given display mode instead of a framed window
    int mode_index;      // display mode to switch to when full screen
    int samples;         // 0 for a plain context, 4 for a multisampled one
    const char* title;
};

bool platform_video_ready();   // the window system answers; the reason is in platform_last_error () if not
// Display modes in the system's enumeration order; false past the last one.
bool platform_get_display_mode(int index, display_mode* mode);

// Creates the window, switches the mode when full screen and makes an RGBA8 + depth 16 context current.
// Returns null with the reason in platform_last_error() on failure; the mode is left unchanged then.
platform_window* platform_create_window(const window_request& request);
// Releases context and window and restores the desktop mode; false (window still released) when the mode
// could not be restored, with the reason in platform_last_error().
bool platform_destroy_window(platform_window* window);
bool platform_make_current(platform_window* window);
void platform_swap_buffers(platform_window* window);
// On (the default): swaps wait for the display's refresh, adaptively where the driver offers it.
void platform_sync_to_refresh(bool on);
void platform_swap_current_window();   // swaps the window whose context is current; nothing when none is
// Swaps wait for that many refreshes where the driver can be told so (with tearing where it offers that).
void platform_swap_every(int refreshes);
int platform_refresh_hz();   // of the display showing the current window; 0 when unknown
void* platform_gl_proc_address(const char* name);
const char* platform_last_error();

// Key codes follow the virtual-key numbering the developer keys are defined in.
// clang-format off
enum : int {
    KEY_PAUSE     = 0x13,
    KEY_ESCAPE    = 0x1B,
    KEY_PAGE_UP   = 0x21,
    KEY_PAGE_DOWN = 0x22,
    KEY_HOME      = 0x24,
};
// clang-format on

enum platform_event_kind : int {
    EVENT_KEY_DOWN,       // key holds the key code; repeats arrive as further presses
    EVENT_WINDOW_CLOSE,   // the user or the window manager closed the window
    EVENT_QUIT,           // a quit posted with platform_post_quit
};

struct platform_event {
    platform_event_kind kind;
    int key;   // EVENT_KEY_DOWN only; 0 for keys without a code above
};

bool platform_poll_event(platform_event* event);   // non-blocking
void platform_post_quit();                         // queues one EVENT_QUIT

// Always written to stderr as well; a box appears only where a display and a viewer are present.
void platform_message_box(const char* caption, const char* text, bool is_error);
void platform_sleep_ms(int milliseconds);
void platform_sleep_seconds(double seconds);   // to within the scheduler's wake-up, not whole milliseconds
double platform_seconds();                     // monotonic, high resolution
