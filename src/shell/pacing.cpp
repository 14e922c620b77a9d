// pacing.cpp -- tells a swap that waits for the refresh from one that does not, by timing it
#include "shell/pacing.h"

#include <algorithm>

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

void governor_start(quality_governor* governor, int refresh_hz) {
    *governor = quality_governor{};
    governor->period = 1.0 / double(refresh_hz > 0 ? refresh_hz : 60);
}

static void governor_switch(quality_governor* governor, bool fast) {
    governor->fast = fast;
    governor->count = 0;
    governor->next = 0;
    governor->calm = 0.0;
}

static double running_median(const quality_governor& g) {
    double sorted[governor_window];
    std::copy(g.busy, g.busy + g.count, sorted);
    std::nth_element(sorted, sorted + g.count / 2, sorted + g.count);
    return sorted[g.count / 2];
}

bool governor_update(quality_governor* governor, double busy_seconds) {
    quality_governor& g = *governor;
    g.busy[g.next] = busy_seconds;
    g.next = (g.next + 1) % governor_window;
    g.count = std::min(g.count + 1, governor_window);
    if (g.count < governor_window)
        return g.fast;
    const double median = running_median(g);
    if (!g.fast) {
        if (median > g.period)
            governor_switch(governor, true);
    } else {
        // Calm frames are paced to the refresh, so each stands for one interval of wall time.
        g.calm = median < governor_calm_share * g.period ? g.calm + g.period : 0.0;
        if (g.calm >= governor_calm_seconds)
            governor_switch(governor, false);
    }
    return g.fast;
}
