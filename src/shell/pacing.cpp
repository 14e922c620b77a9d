// pacing.cpp -- tells a swap that waits for the refresh from one that does not, by timing it
#include "shell/pacing.h"

void pacer_start(frame_pacer* pacer, int refresh_hz) {
    *pacer = {1.0 / double(refresh_hz > 0 ? refresh_hz : 60), 0.0, 0, false};
}

double pacer_wait(frame_pacer* pacer, double now) {
    if (pacer->last == 0.0) {
        pacer->last = now;
        return 0.0;
    }
    const double interval = now - pacer->last;
    if (!pacer->sleeping) {
        pacer->fast_frames = interval < pacer->period * 0.5 ? pacer->fast_frames + 1 : 0;
        pacer->sleeping = pacer->fast_frames >= pacer_fast_limit;
    }
    const double wait = pacer->sleeping && interval < pacer->period ? pacer->period - interval : 0.0;
    pacer->last = now + wait;
    return wait;
}
