// pacing.h -- live play draws at most one frame per display refresh, also where the swap does not wait for it
#pragma once

struct frame_pacer {
    double period;     // seconds per refresh
    double last;       // when the previous frame was presented (after any sleep); 0 before the first
    int fast_frames;   // consecutive presents sooner than half a period after the one before
    bool sleeping;     // the swap does not wait for the refresh, so frames are spaced by sleeping
};

constexpr int pacer_fast_limit = 8;   // that many fast presents in a row mean the swap interval is ignored

void pacer_start(frame_pacer* pacer, int refresh_hz);   // 0 Hz (unknown) counts as 60
// Seconds to sleep after a present that returned at `now`; 0 while the swap itself keeps the pace.
double pacer_wait(frame_pacer* pacer, double now);
