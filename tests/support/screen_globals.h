// screen_globals.h -- puts back the screen globals a test changes, so cases do not depend on their order
#pragma once
#include "core/screen.h"

// A fixture member: saves on construction (before SetUp), restores on destruction (after TearDown).
// fsaa_enabled is left alone: it says which window is live, and the windows outlive a case.
struct saved_screen_globals {
    int width = screen_width, height = screen_height;
    int copy_w = copy_width, copy_h = copy_height;
    float aspect = monitor_aspect, letterbox = letterbox_scale;
    int cube_map = has_cube_map, dot3 = has_dot3;
    ~saved_screen_globals() {
        screen_width = width;
        screen_height = height;
        copy_width = copy_w;
        copy_height = copy_h;
        monitor_aspect = aspect;
        letterbox_scale = letterbox;
        has_cube_map = cube_map;
        has_dot3 = dot3;
    }
};
