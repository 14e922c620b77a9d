// pacing.h -- live play draws at most one frame per display refresh, also where the swap does not wait for it, and
// trades picture for time when it cannot keep the refresh
#pragma once

struct frame_pacer {
    double refresh;    // seconds per refresh of the display
    double period;     // seconds per frame: a whole number of refreshes
    double last;       // when the previous frame was presented (where sleeping, when it was due); 0 before the first
    int fast_frames;   // consecutive presents sooner than pacer_fast_share of a period after the one before
    bool sleeping;     // the swap does not wait for the refresh, so frames are spaced by sleeping
};

// That many presents in a row sooner than this share of the frame's interval mean the swap does not wait for the
// refresh (or for as many as a frame lasts): a swap that waits is late, never that early.
constexpr int pacer_fast_limit = 8;
constexpr double pacer_fast_share = 0.75;

// The most frames a second live play aims at unless --fps asks for more (or fewer).
constexpr int max_live_hz = 60;

// One frame every full_rate_refreshes; 0 Hz (unknown) counts as 60.
void pacer_start(frame_pacer* pacer, int refresh_hz, int max_hz = max_live_hz);
// Seconds to sleep before presenting a frame drawn by `now`; 0 while the swap itself keeps the pace. The sleep comes
// before the present, so that presents keep a period apart however long each frame took to draw: a frame that
// misses its time is shown at once, and the ones after it keep the new time.
double pacer_wait(frame_pacer* pacer, double now);
// The present returned at `now`: their spacing tells whether the swap waits for the refresh.
void pacer_presented(frame_pacer* pacer, double now);

// Live play's adaptive quality. Fed each frame's busy time (its drawing, finished, without the present's wait for
// the refresh or the pacer's sleep), it turns fast when the running median no longer fits the refresh interval,
// and back to exact only once the fast frames' median has stayed well under it (so that exact, about twice as
// dear, would fit) for a while. The window starts afresh at each switch, so each decision is made on a full
// window of frames of the quality in use.
constexpr int governor_window = 30;             // frames in the running median
constexpr double governor_calm_share = 0.5;     // a fast median under this share of the interval is calm
constexpr double governor_calm_seconds = 2.0;   // calm for this long turns exact again

struct quality_governor {
    double period;                  // seconds per frame
    double busy[governor_window];   // the latest busy times, a ring
    int count;                      // frames in the ring since the last switch, at most governor_window
    int next;                       // where the next one goes
    bool fast;                      // the quality of the next frame
    double calm;                    // seconds the fast median has been calm
};

// Exact, at the full rate's interval (see full_rate_refreshes); 0 Hz (unknown) counts as 60. Live play moves the
// interval with the rate the scale governor picks.
void governor_start(quality_governor* governor, int refresh_hz, int max_hz = max_live_hz);
// Takes the busy seconds of the frame just presented and live play's render scale; returns whether the next frame
// is drawn fast. The particle layer is the cheaper thing to give up: it turns fast as soon as the scale is below
// sharp_scale, and while the scale is below 1 calm counts for nothing, so time to spare goes to the scale first and
// the two levers do not take turns spending it.
bool governor_update(quality_governor* governor, double busy_seconds, double scale = 1.0);

// Live play's frame rate and render scale, the picture drawn at a fraction of the output and scaled up. The policy
// a viewer would choose: the display's refresh (never above max_hz frames a second) while the picture keeps at
// least sharp_scale of its size; past that an even rate of at most half as many frames a second, each drawn at the
// higher scale it then affords, and below sharp_scale only where that rate needs it, down to the floor.
//
// The last frames' drawing (finished, as the quality governor takes it) is held against the frame's interval less a
// margin; how much of its cost grows with the drawn area is learnt from what each change of scale did to it. Down
// fast: once the median misses the budget, or at once where the last few frames missed it by half again (a heavier
// scene has begun), to the scale where the window's dearer frames fit. Up seldom and at once: once the dearer frames
// would have fitted a higher scale with room to spare for a while, to the highest such scale in one change, so that
// a light stretch sharpens the picture once rather than step by step; where there is room but no rise is predicted
// to fit, a step now and then, to learn from; the full rate again once it would fit at sharp_scale or more for
// longer. At most one change per hold but for the heavier scene's, so the picture does not pump. A rise (or return
// to the full rate) that soon proves too dear is undone and barred for twice as long as the last time, so neither
// flips between two values.
constexpr double sharp_scale = 0.75;
constexpr int scale_window = 10;                      // frames in the running median
constexpr int scale_upper_rank = 2;                   // the window's dearer frames: from the second dearest up
constexpr double scale_step = 1.0 / 16.0;             // the scale moves in whole steps
constexpr double scale_lowest_area_share = 0.25;      // never taken to shrink less with the area than that
constexpr double scale_budget_share = 0.9;            // of the frame's interval; the rest is the present's
constexpr double scale_up_share = 0.8;                // a rise, predicted, fits under this share of the budget
constexpr double scale_urgent_share = 1.5;            // frames this far over the budget ...
constexpr int scale_urgent_frames = 3;                // ... this many in a row go down without waiting for the hold
constexpr double scale_hold_seconds = 0.5;            // at least this long between two changes
constexpr double scale_up_wait_seconds = 0.7;         // fitting this long before a rise
constexpr double scale_up_again_wait_seconds = 1.5;   // before a rise that follows a rise
constexpr double scale_probe_seconds = 4.0;    // room to spare this long, though no rise is predicted to fit: a step
constexpr double rate_up_wait_seconds = 3.0;   // fitting the full rate this long before going back to it
constexpr double scale_undone_seconds = 3.0;   // a rise that is too dear within this long is undone
constexpr double scale_bar_seconds = 2.0;      // how long an undone rise is first barred; doubles each time
constexpr double scale_bar_max_seconds = 32.0;
constexpr double scale_highest_floor = 0.5;   // the floor at small outputs
constexpr double scale_lowest_floor = 0.25;
constexpr int scale_floor_lines = 270;   // larger pictures may go down to this many lines

// A step up that proved too dear: barred for bar_left more seconds.
struct step_bar {
    double left;     // seconds
    double length;   // the last bar's length; doubles with each undone step, back to nothing once one holds
};

struct scale_governor {
    double refresh;              // seconds per refresh of the display
    int full_refreshes;          // refreshes per frame at the full rate: the fewest that keep it at max_hz or under
    int half_refreshes;          // at the half rate: the fewest that keep it at max_hz / 2 or under; where that
                                 // is the full rate (a 30 Hz display) there is no half rate, only the floor
    int refreshes;               // refreshes per frame now: full_refreshes or half_refreshes
    double budget;               // seconds a frame's drawing may take now
    double lowest_floor;         // the lowest scale: at the half rate, or at the full rate where there is none
    double busy[scale_window];   // the latest busy times at the current scale and rate, a ring
    int count;                   // frames in the ring since the last change, at most scale_window
    int next;                    // where the next one goes
    double median;               // of the ring once full, else 0
    double upper;                // its dearer frames' cost (see scale_upper_rank) once full, else 0
    int over;                    // frames in a row over scale_urgent_share of the budget
    double previous_median;      // the median that made the last change
    double area_share;           // how much of the drawing's cost grows with the drawn area, as changes showed
    bool learned;                // the window after the last change has been weighed for area_share
    double scale;                // the scale of the next frame
    double previous;             // the scale before the last change
    int previous_refreshes;      // the rate before it
    bool last_change_up;         // the last change raised the scale or the rate
    double since_change;         // seconds since the last change
    double fitting;              // seconds a rise has been predicted to fit
    double rate_fitting;         // seconds the full rate has been predicted to fit at sharp_scale or more
    double probing;              // seconds the frames have had room to spare with no rise predicted to fit
    double barred;               // a rise to this scale or above is barred ...
    step_bar scale_bar;          // ... for this long
    step_bar rate_bar;           // the full rate is barred for this long
};

// The lowest scale for a picture of that many lines: 0.5, or lower where 270 lines stay, never under 0.25.
double scale_floor(int picture_lines);
// Refreshes per frame at the full rate: 1 up to max_hz, else as many as bring it under (0 Hz counts as 60).
int full_rate_refreshes(int refresh_hz, int max_hz = max_live_hz);
// At scale 1 and the full rate.
void scale_governor_start(scale_governor* governor, int refresh_hz, int picture_lines, int max_hz = max_live_hz);
// Takes the busy seconds of the frame just presented and the wall seconds since the one before; returns the
// scale of the next frame. governor->refreshes says at what rate it goes.
double scale_governor_update(scale_governor* governor, double busy_seconds, double frame_seconds);
// Seconds between two frames at the rate the governor has chosen.
double scale_frame_seconds(const scale_governor& governor);
