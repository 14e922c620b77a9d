// pacing.cpp -- tells a swap that waits for the refresh from one that does not, by timing it
#include "shell/pacing.h"

#include "core/numbers.h"

#include <algorithm>
#include <cmath>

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

// The middle of a governor's window, the window's order left as it is.
static double window_median(const double* busy, int count) {
    double sorted[std::max(governor_window, scale_window)];
    std::copy(busy, busy + count, sorted);
    return median(sorted, count);
}

bool governor_update(quality_governor* governor, double busy_seconds) {
    quality_governor& g = *governor;
    g.busy[g.next] = busy_seconds;
    g.next = (g.next + 1) % governor_window;
    g.count = std::min(g.count + 1, governor_window);
    if (g.count < governor_window)
        return g.fast;
    const double median = window_median(g.busy, g.count);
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

double scale_floor(int picture_lines) {
    const double lines = double(picture_lines > 0 ? picture_lines : 1);
    const double steps = std::ceil(double(scale_floor_lines) / lines / scale_step - 1e-9);
    return std::clamp(steps * scale_step, scale_lowest_floor, scale_highest_floor);
}

void scale_governor_start(scale_governor* governor, int refresh_hz, int picture_lines) {
    *governor = scale_governor{};
    governor->budget = scale_budget_share / double(refresh_hz > 0 ? refresh_hz : 60);
    governor->floor = scale_floor(picture_lines);
    governor->scale = governor->previous = 1.0;
}

static void scale_change(scale_governor* governor, double scale) {
    scale_governor& g = *governor;
    g.last_change_up = scale > g.scale;
    g.previous = g.scale;
    g.scale = scale;
    g.count = 0;
    g.next = 0;
    g.since_change = 0.0;
    g.fitting = 0.0;
}

static void scale_down(scale_governor* governor, double median) {
    scale_governor& g = *governor;
    if (g.last_change_up && g.since_change < scale_undone_seconds) {
        g.bar_length = std::min(g.bar_length > 0.0 ? 2.0 * g.bar_length : scale_bar_seconds, scale_bar_max_seconds);
        g.barred = g.scale;
        g.bar_left = g.bar_length;
        scale_change(governor, g.previous);
        return;
    }
    // The cost grows with the drawn area; at least one step.
    const double wanted = g.scale * std::sqrt(g.budget / median);
    const double stepped = std::min(std::floor(wanted / scale_step + 1e-9) * scale_step, g.scale - scale_step);
    scale_change(governor, std::max(stepped, g.floor));
}

double scale_governor_update(scale_governor* governor, double busy_seconds, double frame_seconds) {
    scale_governor& g = *governor;
    g.busy[g.next] = busy_seconds;
    g.next = (g.next + 1) % scale_window;
    g.count = std::min(g.count + 1, scale_window);
    g.since_change += frame_seconds;
    g.bar_left = std::max(g.bar_left - frame_seconds, 0.0);
    // A step up that has held this long was right: a later bar starts short again.
    if (g.last_change_up && g.since_change >= scale_undone_seconds)
        g.bar_length = 0.0;
    if (g.count < scale_window)
        return g.scale;
    const double median = window_median(g.busy, scale_window);
    const bool may_change = g.since_change >= scale_hold_seconds;
    if (median > g.budget) {
        g.fitting = 0.0;
        if (may_change && g.scale > g.floor)
            scale_down(governor, median);
        return g.scale;
    }
    if (g.scale >= 1.0)
        return g.scale;
    const double up = std::min(g.scale + scale_step, 1.0);
    const double predicted = median * (up / g.scale) * (up / g.scale);
    g.fitting = predicted < scale_up_share * g.budget ? g.fitting + frame_seconds : 0.0;
    const bool barred = up == g.barred && g.bar_left > 0.0;
    if (may_change && !barred && g.fitting >= scale_up_wait_seconds)
        scale_change(governor, up);
    return g.scale;
}
