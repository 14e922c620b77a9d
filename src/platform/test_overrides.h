// test_overrides.h -- the seams through which tests play a driver, a library or a window system the machine does
// not have; the show itself only reads them, and each keeps the show's own behaviour at its default
#pragma once

struct platform_window;
struct sound_version;

// The extension string the driver reports, when set (render/gl.cpp).
extern const char* gl_extensions_override;
// The texture unit count the driver reports, when not 0 (shell/display.cpp).
extern int texture_units_override;
// Creates the multisampled window; null plays the part of a driver without the multisample pixel-format call
// (shell/display.cpp).
extern bool (*multisample_window_factory)(int fullscreen, const char* title);
// Destroys a window and restores the desktop mode; false when the mode could not be restored (shell/display.cpp).
extern bool (*destroy_platform_window)(platform_window* window);
// Taken as the linked sound library's version when its major is not 0 (platform/sound.cpp).
extern sound_version sound_linked_version_override;
