// clock_wait.h -- waiting for the demo clock to move, for tests of a playing track
#pragma once
#include "music/music.h"
#include "platform/window.h"

// True once the demo clock reads past `than`; false when it has not after limit_ms (a stopped clock).
inline bool wait_for_clock_past(float than, int limit_ms = 10000) {
    for (int waited = 0; get_demo_time() <= than; waited++) {
        if (waited >= limit_ms)
            return false;
        platform_sleep_ms(1);
    }
    return true;
}
