// window_proc.cpp -- window destruction ends the show; keys quit, hold and seek
#include "shell/window_proc.h"

#include "platform/window.h"
#include "shell/demo.h"
#include "shell/display.h"

void window_proc(int message, int key) {
    if (message == MSG_DESTROY) {
        if (recreating_window != 1)
            platform_post_quit();
        return;
    }
    if (message == MSG_KEYDOWN && key == KEY_ESCAPE)
        quit_requested += 1;
}
