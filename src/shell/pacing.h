// pacing.h -- live play draws at most one frame per display refresh, also where the swap does not wait for it, and
// trades picture for time when it cannot keep the refresh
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

// Live play's adaptive quality. Fed each frame's busy time (its drawing, finished, without the present's wait for
// the refresh or the pacer's sleep), it turns fast when the running median no longer fits the refresh interval,
// and back to exact only once the fast frames' median has stayed well under it (so that exact, about twice as
// dear, would fit) for a while. The window starts afresh at each switch, so each decision is made on a full
// window of frames of the quality in use.
constexpr int governor_window = 30;             // frames in the running median
constexpr double governor_calm_share = 0.5;     // a fast median under this share of the interval is calm
constexpr double governor_calm_seconds = 2.0;   // calm for this long turns exact again

struct quality_governor {
    double period;                    // seconds per refresh
    double busy[governor_window];     // the latest busy times, a ring
    int count;                        // frames in the ring since the last switch, at most governor_window
    int next;                         // where the next one goes
    bool fast;                        // the quality of the next frame
    double calm;                      // seconds the fast median has been calm
};

void governor_start(quality_governor* governor, int refresh_hz);   // exact; 0 Hz (unknown) counts as 60
// Takes the busy seconds of the frame just presented; returns whether the next frame is drawn fast.
bool governor_update(quality_governor* governor, double busy_seconds);
