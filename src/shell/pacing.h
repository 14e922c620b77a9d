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
    double period;                  // seconds per refresh
    double busy[governor_window];   // the latest busy times, a ring
    int count;                      // frames in the ring since the last switch, at most governor_window
    int next;                       // where the next one goes
    bool fast;                      // the quality of the next frame
    double calm;                    // seconds the fast median has been calm
};

void governor_start(quality_governor* governor, int refresh_hz);   // exact; 0 Hz (unknown) counts as 60
// Takes the busy seconds of the frame just presented; returns whether the next frame is drawn fast.
bool governor_update(quality_governor* governor, double busy_seconds);

// Live play's render scale: the picture drawn at a fraction of the output and scaled up, the fraction following
// the drawing's finished time (as the quality governor takes it). The median of the last frames is held against
// the refresh interval less a margin. Down fast: as many steps as the frame's cost, taken to grow with the drawn
// area, says it needs. Up slowly: one step, once the step's predicted cost has fitted with room to spare for a
// while. At most one change per hold, so the picture does not pump. A step up that soon proves too dear is undone
// (back to the scale that was measured to fit) and that step is barred for twice as long as the last time, so the
// scale does not flip between two values.
constexpr int scale_window = 10;                // frames in the running median
constexpr double scale_step = 1.0 / 16.0;       // the scale moves in whole steps
constexpr double scale_budget_share = 0.9;      // of the refresh interval; the rest is the present's
constexpr double scale_up_share = 0.75;         // the next step up, predicted, fits under this share of the budget
constexpr double scale_hold_seconds = 0.5;      // at least this long between two changes
constexpr double scale_up_wait_seconds = 1.0;   // fitting this long before a step up
constexpr double scale_undone_seconds = 3.0;    // a step up that is too dear within this long is undone
constexpr double scale_bar_seconds = 2.0;       // how long an undone step is first barred; doubles each time
constexpr double scale_bar_max_seconds = 32.0;
constexpr double scale_highest_floor = 0.5;   // the floor at small outputs
constexpr double scale_lowest_floor = 0.25;
constexpr int scale_floor_lines = 270;   // larger pictures may go down to this many lines

struct scale_governor {
    double budget;               // seconds a frame's drawing may take
    double floor;                // the lowest scale
    double busy[scale_window];   // the latest busy times at the current scale, a ring
    int count;                   // frames in the ring since the last change, at most scale_window
    int next;                    // where the next one goes
    double scale;                // the scale of the next frame
    double previous;             // the scale before the last change
    bool last_change_up;
    double since_change;   // seconds since the last change
    double fitting;        // seconds the step up has been predicted to fit
    double barred;         // a step up to this scale is barred ...
    double bar_left;       // ... for this many more seconds
    double bar_length;     // the last bar's length
};

// The lowest scale for a picture of that many lines: 0.5, or lower where 270 lines stay, never under 0.25.
double scale_floor(int picture_lines);
void scale_governor_start(scale_governor* governor, int refresh_hz, int picture_lines);   // at scale 1
// Takes the busy seconds of the frame just presented and the wall seconds since the one before; returns the
// scale of the next frame.
double scale_governor_update(scale_governor* governor, double busy_seconds, double frame_seconds);
