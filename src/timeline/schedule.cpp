// schedule.cpp -- the show's drive values and schedule
#include "timeline/schedule.h"

#include "assets/sync_table.h"
#include "music/music.h"

#include <cmath>

// Turns a moment of the demo into numbers and yes-or-no answers: first the sync table and the
// spectrum bands are reduced to a few drive values, then the time is tested against fixed windows.
// Nothing is kept between calls, so the functions can be asked in any order. choose_scene consults
// clock_flash before anything else, and both ring tests share ring_excluded. The two name tables
// follow the order of the enums in the header, so an enum change must be matched here.
const char* const timeline_pass_names[timeline_pass_count] = {
    "ring1", "echo", "echo_simple", "text",       "overlay", "hue",      "uv",    "strong_view",
    "line",  "view", "ring2",       "overbright", "glow",    "scale_up", "title", "end"};
const char* const scene_names[4] = {"clock", "field", "tunnel", "layers"};

// ---- drive values ----

float sample_sync(float t, int column) {
    const double row = (double(t) * 16.0 / double(show_bpm)) * 60000.0 / 40.0;
    const float f = float(std::fmod(row, 1.0));
    // Far outside the int range the row is pinned first, so the conversion stays defined.
    const double pinned = !(row >= -1.0) ? -1.0 : (row > double(sync_table_rows) ? double(sync_table_rows) : row);
    const int n = int(std::floor(pinned));
    // Outside the table both rows clamp to the same end row, so the fraction cancels out: row -0.5
    // reads row 0 twice.
    const int last = sync_table_rows - 1;
    const int r0 = n < 0 ? 0 : (n > last ? last : n);
    const int r1 = n + 1 < 0 ? 0 : (n + 1 > last ? last : n + 1);
    return (1.0f - f) * sync_table[r0][column] + f * sync_table[r1][column];
}

float title_fade(float t) {
    float f = 1.0f;
    if (t < 0.5f)
        f = 2.0f * t;
    if (t >= 2.25f && t < 2.75f)
        f = 1.0f - 2.0f * (t - 2.25f);
    if (t >= 2.75f && t < 3.0f)
        f = 4.0f * (t - 2.75f);
    // A negative t makes f negative, and squaring would turn that into a positive fade.
    if (f < 0.0f)
        f = 0.0f;
    return f * f;
}

float bass_energy(const float* bands) {
    return 0.125f * bands[0] + 0.125f * bands[1] + 0.25f * bands[2] + 2.0f * bands[3];
}

float intensity(float energy, float fade) {
    const float a = 0.025f * energy + fade;
    return a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
}

float glow_level(const float* bands) {
    const float b = (0.5f * bands[0] + bands[1]) * 0.25f;
    return b * b > 0.15f ? 0.15f : b * b;
}

// ---- the schedule ----

bool clock_flash(float t) {
    // The first test holds for a quarter second every 4 s, the second for a twelfth every 32
    // twelfths. The windows below drop the flashes at 0, 3.25 and 11.25, so the first one shown
    // starts at 7/12 s.
    const bool beat = (int(4.0f * t) & 15) == 0 || int(12.0f * t) % 32 == 7;
    return beat && t >= 0.5f && !(t >= 3.0f && t < 3.5f) && !(t >= 11.0f && t < 11.5f);
}

scene_choice choose_scene(float t, float selector) {
    scene_choice choice{};
    choice.tunnel_flag = 1;
    if (clock_flash(t)) {
        choice.kind = SCENE_CLOCK;
        return choice;
    }
    const int n = int(t);
    if (n % 3 == 0 || t < 2.0f || (t >= 5.68f && t < 6.0f)) {
        choice.kind = SCENE_FIELD;
        const float s = selector;
        float w = 0.0f;
        // The weight peaks at 1 when the selector is 5, exactly where late switches both times, so
        // the jump falls where the energy factor is lowest, 0.25. Selector 4 or 6 gives w = 0.25
        // and energy 0.8125.
        bool late = false;
        if (s < 3.0f) {
        } else if (s < 5.0f) {
            w = (s - 3.0f) / 2.0f;
            w *= w;
        } else if (s < 7.0f) {
            w = 1.0f - (s - 5.0f) / 2.0f;
            w *= w;
            late = true;
        } else {
            late = true;   // S >= 7, or not a number
        }
        choice.flash_weight = w;
        choice.field_args.animation_time = late ? 1.125f * t - 0.75f : t;
        choice.field_args.event_time = late ? 1.125f * t - 3.0f : t - 1.5f;
        choice.field_args.energy = 1.0f - 0.75f * w;
    } else if (n % 3 == 1) {
        choice.kind = SCENE_TUNNEL;
        // Only second 10 gets this far inside the window, as second 9 went to the field and t = 11
        // goes to the layers. The flag flips every sixteenth of a second.
        if (t >= 9.0f && t <= 11.0f)
            choice.tunnel_flag = int(16.0f * t) % 2;
    } else {
        choice.kind = SCENE_LAYERS;
    }
    return choice;
}

static bool in(float t, float from, float to) { return t >= from && t < to; }

static bool ring_excluded(float t) {
    return in(t, 7.0f, 7.05f) || in(t, 7.25f, 7.75f) || in(t, 10.25f, 10.5f) || in(t, 11.2f, 11.5f) ||
           (t > 11.6125f && t < 11.95f);
}

bool ring_pass_1_on(float t) { return (in(t, 4.0f, 5.5f) || in(t, 7.0f, 13.0f)) && !ring_excluded(t); }

bool ring_pass_2_on(float t, const float* bands) {
    return (in(t, 9.5f, 10.0f) || (t >= 11.5f && 2.0f * (bands[0] + bands[1]) > 0.5f)) && !ring_excluded(t);
}

bool text_flash_on(float t) {
    return in(t, 2.5f, 3.0f) || in(t, 9.75f, 9.8f) || (t > 10.35f && t < 10.475f) || (t > 11.3f && t < 11.475f) ||
           (t > 12.3f && t < 12.5f);
}

// On for one quarter second in three; the first after t = 4 is [4.5, 4.75).
bool hue_pass_on(float t) { return t >= 4.0f && int(4.0f * t) % 3 == 0; }

// The order of the tests decides overlaps: t = 8.2 with energy 3.2 meets the first two and gets
// UV.
accent_pass choose_accent(float t, float energy) {
    if (in(t, 8.0f, 10.0f) && energy >= 1.5f)
        return ACCENT_UV;
    if ((in(t, 7.0f, 8.5f) || in(t, 10.0f, 13.25f)) && energy >= 3.1f)
        return ACCENT_STRONG_VIEW;
    if (int(8.0f * t) % 4 == 3 && ((energy >= 0.5f && energy < 1.5f) || energy >= 5.0f))
        return ACCENT_LINE;
    return ACCENT_NONE;
}

bool overbright_on(float t) { return in(t, 9.0f, 10.0f); }

bool glow_on(float t) { return t < 32.0f; }

bool title_or_end_on(float t) { return t < 0.7f || t > 13.75f; }
