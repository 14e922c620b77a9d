// pacing.cpp -- tells a swap that waits for the refresh from one that does not, by timing it
#include "shell/pacing.h"

#include "core/numbers.h"

#include <algorithm>
#include <cmath>

int full_rate_refreshes(int refresh_hz, int max_hz) {
    const int hz = refresh_hz > 0 ? refresh_hz : 60;
    return (hz + max_hz - 1) / max_hz;
}

static double refresh_seconds(int refresh_hz) { return 1.0 / double(refresh_hz > 0 ? refresh_hz : 60); }

void pacer_start(frame_pacer* pacer, int refresh_hz, int max_hz) {
    const double refresh = refresh_seconds(refresh_hz);
    *pacer = {refresh, refresh * full_rate_refreshes(refresh_hz, max_hz), 0.0, 0, false};
}

double pacer_wait(frame_pacer* pacer, double now) {
    if (!pacer->sleeping)
        return 0.0;
    const double wait = std::max(pacer->last + pacer->period - now, 0.0);
    pacer->last = now + wait;
    return wait;
}

void pacer_presented(frame_pacer* pacer, double now) {
    if (pacer->sleeping)
        return;
    if (pacer->last > 0.0) {
        pacer->fast_frames = now - pacer->last < pacer->period * pacer_fast_share ? pacer->fast_frames + 1 : 0;
        pacer->sleeping = pacer->fast_frames >= pacer_fast_limit;
    }
    pacer->last = now;
}

void governor_start(quality_governor* governor, int refresh_hz, int max_hz) {
    *governor = quality_governor{};
    governor->period = refresh_seconds(refresh_hz) * full_rate_refreshes(refresh_hz, max_hz);
}

static void governor_switch(quality_governor* governor, bool fast) {
    governor->fast = fast;
    governor->count = 0;
    governor->next = 0;
    governor->calm = 0.0;
}

// The middle of a governor's window, the window's order left as it is.
static double window_median(const double* busy, int count) {
    double sorted[governor_window];
    std::copy(busy, busy + count, sorted);
    return median(sorted, count);
}

bool governor_update(quality_governor* governor, double busy_seconds, double scale) {
    quality_governor& g = *governor;
    g.busy[g.next] = busy_seconds;
    g.next = (g.next + 1) % governor_window;
    g.count = std::min(g.count + 1, governor_window);
    if (!g.fast && scale < sharp_scale) {
        governor_switch(governor, true);
        return g.fast;
    }
    if (g.count < governor_window)
        return g.fast;
    const double median = window_median(g.busy, g.count);
    if (!g.fast) {
        if (median > g.period)
            governor_switch(governor, true);
    } else {
        // Calm frames are paced to the refresh, so each stands for one interval of wall time.
        g.calm = scale >= 1.0 && median < governor_calm_share * g.period ? g.calm + g.period : 0.0;
        if (g.calm >= governor_calm_seconds)
            governor_switch(governor, false);
    }
    return g.fast;
}

double scale_floor(int picture_lines) {
    const double lines = double(picture_lines > 0 ? picture_lines : 1);
    // The small subtraction keeps rounding error from lifting an exact quotient to the next step.
    // 720 lines: 270 / 720 is 6 steps, so 0.375; 480 lines give 9 steps, clamped to 0.5.
    const double steps = std::ceil(double(scale_floor_lines) / lines / scale_step - 1e-9);
    return std::clamp(steps * scale_step, scale_lowest_floor, scale_highest_floor);
}

void scale_governor_start(scale_governor* governor, int refresh_hz, int picture_lines, int max_hz) {
    *governor = scale_governor{};
    governor->refresh = refresh_seconds(refresh_hz);
    governor->full_refreshes = governor->refreshes = governor->previous_refreshes =
        full_rate_refreshes(refresh_hz, max_hz);
    governor->half_refreshes = full_rate_refreshes(refresh_hz, std::max(max_hz / 2, 1));
    governor->budget = scale_budget_share * governor->refresh * governor->refreshes;
    governor->lowest_floor = scale_floor(picture_lines);
    governor->scale = governor->previous = 1.0;
    governor->area_share = 1.0;
    governor->learned = true;
}

double scale_frame_seconds(const scale_governor& governor) { return governor.refresh * governor.refreshes; }

static bool full_rate(const scale_governor& g) { return g.refreshes == g.full_refreshes; }
static bool has_half_rate(const scale_governor& g) { return g.half_refreshes > g.full_refreshes; }
static double budget_at(const scale_governor& g, int refreshes) { return scale_budget_share * g.refresh * refreshes; }
static double stepped_down(double scale) { return std::floor(scale / scale_step + 1e-9) * scale_step; }

// The scale whose drawing fits `budget` where the current one cost `cost`, the area share of the cost growing with
// the drawn area and the rest fixed: in whole steps, never above 1; 0 where even the fixed part does not fit.
static double scale_fitting(const scale_governor& g, double cost, double budget) {
    const double fixed = 1.0 - g.area_share;
    const double area_ratio = (budget / cost - fixed) / g.area_share;
    return area_ratio > 0.0 ? std::min(stepped_down(g.scale * std::sqrt(area_ratio)), 1.0) : 0.0;
}

static void change(scale_governor* governor, double scale, int refreshes) {
    scale_governor& g = *governor;
    g.last_change_up = refreshes < g.refreshes || (refreshes == g.refreshes && scale > g.scale);
    g.previous = g.scale;
    g.previous_refreshes = g.refreshes;
    g.scale = scale;
    g.refreshes = refreshes;
    g.budget = budget_at(g, refreshes);
    g.count = 0;
    g.next = 0;
    g.over = 0;
    g.previous_median = g.median;
    g.learned = false;
    g.median = 0.0;
    g.upper = 0.0;
    g.since_change = 0.0;
    g.fitting = 0.0;
    g.rate_fitting = 0.0;
    g.probing = 0.0;
}

static void start_bar(step_bar* bar) {
    bar->length = std::min(bar->length > 0.0 ? 2.0 * bar->length : scale_bar_seconds, scale_bar_max_seconds);
    bar->left = bar->length;
}

// Down to where frames that cost `cost` fit: at least one step. `heavier` says the frames missed by far more than a
// rise would explain.
static void slow_down(scale_governor* governor, double cost, bool heavier) {
    scale_governor& g = *governor;
    const double wanted = std::min(scale_fitting(g, cost, g.budget), g.scale - scale_step);
    // A rise (or return to the full rate) that is too dear this soon goes back to what was measured to fit, or
    // lower where a heavier scene has begun meanwhile. Of the rises tried in a row, the lowest too dear one stays
    // barred.
    if (g.last_change_up && g.since_change < scale_undone_seconds) {
        const int refreshes = g.previous_refreshes;
        const double fits = refreshes == g.refreshes ? wanted : scale_fitting(g, cost, budget_at(g, refreshes));
        const double back = heavier ? std::max(std::min(fits, g.previous), g.lowest_floor) : g.previous;
        if (g.refreshes < refreshes) {
            start_bar(&g.rate_bar);
            change(governor, back, refreshes);
        } else {
            g.barred = g.scale_bar.length > 0.0 ? std::min(g.barred, g.scale) : g.scale;
            start_bar(&g.scale_bar);
            change(governor, back, g.refreshes);
        }
        return;
    }
    if (!full_rate(g) || !has_half_rate(g)) {
        change(governor, std::max(wanted, g.lowest_floor), g.refreshes);
    } else if (wanted >= sharp_scale) {
        change(governor, wanted, g.refreshes);
    } else {
        // The full rate would cost the picture its sharpness: half as many frames, each as sharp as they can be.
        const int half = g.half_refreshes;
        change(governor, std::max(scale_fitting(g, cost, budget_at(g, half)), g.lowest_floor), half);
    }
}

// The highest scale up to 1 where the dearer frames, grown with the area, would fit under the rise's share of
// `budget`; never one that is barred.
static double scale_to_rise_to(const scale_governor& g, double budget) {
    double scale = scale_fitting(g, g.upper, scale_up_share * budget);
    if (g.scale_bar.left > 0.0 && scale >= g.barred)
        scale = g.barred - scale_step;
    return scale;
}

static void speed_up(scale_governor* governor, double frame_seconds, bool may_change) {
    scale_governor& g = *governor;
    if (!full_rate(g)) {
        const double sharp_enough = std::min(scale_to_rise_to(g, budget_at(g, g.full_refreshes)), g.scale);
        g.rate_fitting = sharp_enough >= sharp_scale ? g.rate_fitting + frame_seconds : 0.0;
        if (may_change && g.rate_bar.left <= 0.0 && g.rate_fitting >= rate_up_wait_seconds) {
            change(governor, sharp_enough, g.full_refreshes);
            return;
        }
    }
    const double up = scale_to_rise_to(g, g.budget);
    g.fitting = up > g.scale ? g.fitting + frame_seconds : 0.0;
    // A scene that keeps getting lighter is followed in a few larger rises rather than a staircase.
    const double wait = g.last_change_up ? scale_up_again_wait_seconds : scale_up_wait_seconds;
    if (may_change && g.fitting >= wait) {
        change(governor, up, g.refreshes);
        return;
    }
    // Where the frames fit with room but the area share says no rise would, that share may be wrong (most of the
    // cost may not be the area's): a step is tried now and then, and what it costs corrects the share.
    const double step = g.scale + scale_step;
    const bool may_probe = up <= g.scale && g.scale < 1.0 && g.median < scale_up_share * g.budget &&
                           !(g.scale_bar.left > 0.0 && step >= g.barred);
    g.probing = may_probe ? g.probing + frame_seconds : 0.0;
    if (may_change && g.probing >= scale_probe_seconds)
        change(governor, step, g.refreshes);
}

// The first full window after a change of scale at one rate, against the median before it, tells how much of the
// cost grew or shrank with the area; a running estimate of that share, so that one scene cut misleads it little.
static void learn_area_share(scale_governor* governor) {
    scale_governor& g = *governor;
    g.learned = true;
    if (g.previous_median <= 0.0 || g.previous == g.scale || g.refreshes != g.previous_refreshes)
        return;
    const double area_ratio = (g.scale / g.previous) * (g.scale / g.previous);
    const double seen = std::clamp((g.median / g.previous_median - 1.0) / (area_ratio - 1.0), 0.0, 1.0);
    g.area_share = std::clamp(0.5 * (g.area_share + seen), scale_lowest_area_share, 1.0);
}

static bool may_go_down(const scale_governor& g) {
    return g.scale > g.lowest_floor || (full_rate(g) && has_half_rate(g));
}

// The ring's latest `frames` busy times, oldest first.
static void latest(const scale_governor& g, double* out, int frames) {
    for (int i = 0; i < frames; i++)
        out[i] = g.busy[(g.next - frames + i + scale_window) % scale_window];
}

double scale_governor_update(scale_governor* governor, double busy_seconds, double frame_seconds) {
    scale_governor& g = *governor;
    g.busy[g.next] = busy_seconds;
    g.next = (g.next + 1) % scale_window;
    g.count = std::min(g.count + 1, scale_window);
    g.over = busy_seconds > scale_urgent_share * g.budget ? g.over + 1 : 0;
    g.since_change += frame_seconds;
    g.scale_bar.left = std::max(g.scale_bar.left - frame_seconds, 0.0);
    g.rate_bar.left = std::max(g.rate_bar.left - frame_seconds, 0.0);
    // A rise that has held this long was right: a later bar starts short again.
    if (g.last_change_up && g.since_change >= scale_undone_seconds) {
        g.scale_bar.length = 0.0;
        if (g.refreshes < g.previous_refreshes)
            g.rate_bar.length = 0.0;
    }
    if (g.over >= scale_urgent_frames && may_go_down(g)) {
        double last[scale_urgent_frames];
        latest(g, last, scale_urgent_frames);
        g.median = median(last, scale_urgent_frames);
        slow_down(governor, *std::min_element(last, last + scale_urgent_frames), true);
        return g.scale;
    }
    if (g.count < scale_window)
        return g.scale;
    double sorted[scale_window];
    std::copy(g.busy, g.busy + scale_window, sorted);
    std::sort(sorted, sorted + scale_window);
    g.median = median(sorted, scale_window);
    g.upper = sorted[scale_window - scale_upper_rank];
    if (!g.learned)
        learn_area_share(governor);
    const bool may_change = g.since_change >= scale_hold_seconds;
    if (g.median > g.budget) {
        g.fitting = g.rate_fitting = 0.0;
        if (may_change && may_go_down(g))
            slow_down(governor, g.upper, false);
        return g.scale;
    }
    speed_up(governor, frame_seconds, may_change);
    return g.scale;
}
