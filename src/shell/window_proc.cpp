// window_proc.cpp -- window destruction ends the show; keys quit, hold and seek through the demo clock
#include "shell/window_proc.h"

#include "music/music.h"
#include "platform/window.h"
#include "shell/display.h"

#include <cmath>

// The pattern that starts `offset` patterns from the one now playing; keys never wait for the held frame.
static float pattern_from_now(int offset) { return float(int(std::floor(double(demo_time_now()))) + offset); }

void window_proc(int message, int key) {
    if (message == MSG_DESTROY) {
        // The first window goes away during the multisample set-up; the show goes on in the second.
        if (recreating_window != 1)
            platform_post_quit();
        return;
    }
    if (message != MSG_KEYDOWN)
        return;
    switch (key) {
    case KEY_ESCAPE:
        quit_requested += 1;
        break;
    case KEY_PAUSE:
        // Holding at 0.0 is the same as not holding, so a hold at the very start does not freeze.
        hold_position = hold_position == 0.0f ? demo_time_now() : 0.0f;
        break;
    case KEY_PAGE_UP:
        seek_pattern(pattern_from_now(-1));
        break;
    case KEY_PAGE_DOWN:
        seek_pattern(pattern_from_now(1));
        break;
    case KEY_HOME:
        seek_pattern(0.0f);
        break;
    }
}
