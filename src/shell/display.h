// display.h -- the window and GL context, extension checks and capability flags, GL error check, shutdown
#pragma once
#include "core/screen.h"

// Messages a window procedure receives.
enum : int {
    MSG_DESTROY = 0x0002,   // the window is going away
    MSG_KEYDOWN = 0x0100,   // key holds the key code (platform/window.h); repeats arrive as new presses
};
using window_procedure = void (*)(int message, int key);

// Written by create_fsaa_window only: 1 while the first window is torn down for the multisampled one.
extern int recreating_window;

// Returns 1 with the window, its context current and screen_width/height set, or 0 (nothing to release) with
// the reason in platform_last_error().
int create_gl_window(int fullscreen, const char* title, window_procedure proc);
// Replaces the first window by a 4-sample one; 1 on success. Only start_fsaa_window calls it.
int create_fsaa_window(int fullscreen, const char* title, window_procedure proc);
void check_gl_extensions();   // fatal for missing required features, warns and clears flags for optional ones
// With fsaa_enabled, checks multisample support (warns and clears the flag without) and swaps to the 4-sample window.
void start_fsaa_window();
void check_framebuffer_alpha();
void check_gl_error();                               // fatal with the name of the first pending GL error
void shutdown_display();                             // safe from any state, also from inside fatal_error
void deliver_window_message(int message, int key);   // hands a message to the live window's procedure
