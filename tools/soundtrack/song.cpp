// song.cpp -- the song as tables (bars, phrases, hits, sweeps) and the sequencer that plays them
#include "song.h"

#include "master.h"
#include "voices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

double samples_per_step() { return sample_rate * 60.0 / (song_bpm * 4.0); }

double pattern_seconds() { return 16.0 * 60.0 / song_bpm; }

int64_t song_frames() { return std::llround((song_patterns * pattern_seconds() + song_tail_seconds) * sample_rate); }

static int64_t step_frame(double step) { return std::llround(step * samples_per_step()); }

struct chord {
    const char* name;
    int notes[4];   // pad voicing, MIDI; the arpeggio uses the lower three
    int root;       // bass root, MIDI
};

static const chord chords[] = {
    {"Am", {57, 60, 64, 69}, 33}, {"F", {57, 60, 65, 69}, 29},  {"C", {55, 60, 64, 67}, 36},
    {"G", {55, 59, 62, 67}, 31},  {"Em", {55, 59, 64, 67}, 28}, {"E", {56, 59, 64, 68}, 28},
};

// One bar (16 sixteenths) per step string. Drums: X loud, x medium, o soft (hats: X open, x/o closed).
// Bass: x root, o octave up, 5 fifth, - hold, . rest.
static const char* const K_NONE = "................";
static const char* const K_FOUR = "X...X...X...X...";
static const char* const K_FILL = "X...X...X...X.x.";
static const char* const K_BACK = "............X...";
static const char* const K_LAST = "X...............";
static const char* const C_NONE = "................";
static const char* const C_TWO = "....X.......X...";
static const char* const C_FILL = "....X.......X.xx";
static const char* const H_NONE = "................";
static const char* const H_8TH = "o.o.o.o.o.o.o.o.";
static const char* const H_OFF = "..X...X...X...X.";
static const char* const H_OFFC = "o.X.o.X.o.X.o.X.";
static const char* const H_16TH = "oxXxoxXxoxXxoxXx";
static const char* const B_NONE = "................";
static const char* const B_OFF = "..x...x...x...x.";
static const char* const B_ROLL = ".xxx.xxx.xxx.xxx";
static const char* const B_HEVY = ".xox.xox.xo5.xox";
static const char* const B_BACK = "............x.xx";
static const char* const B_LONG = "x---------------";
// Pad gates: x open, . nearly shut; none holds the chord.
static const char* const G_HELD = nullptr;
static const char* const G_BEAT = "xxx.xxx.xxx.xx.x";

struct bar_row {
    const char* chord;
    const char* kick;
    const char* clap;
    const char* hats;
    const char* bass;
    float drive;   // bass filter and saturation, 0..1
    float pad;     // pad level at the bar start, ramping to the next bar's
    float cut;     // pad and arp brightness 0..1, ramping likewise
    const char* gate;
    int lead;    // lead phrase, 0 = none
    float arp;   // arpeggio level, 0 = none
};

// Four bars make a pattern; comments give the pattern where a section starts.
static const bar_row bars[] = {
    // chord kick    clap    hats    bass    drive  pad    cut    gate    lead arp
    {"Am", K_NONE, C_NONE, H_NONE, B_NONE, 0.0f, 0.15f, 0.15f, G_HELD, 0, 0.0f},   // 0    pads alone under the title
    {"F", K_NONE, C_NONE, H_NONE, B_NONE, 0.0f, 0.55f, 0.25f, G_HELD, 0, 0.0f},
    {"C", K_NONE, C_NONE, H_NONE, B_NONE, 0.0f, 0.60f, 0.35f, G_HELD, 0, 0.35f},
    {"G", K_NONE, C_NONE, H_8TH, B_NONE, 0.0f, 0.65f, 0.45f, G_HELD, 0, 0.45f},
    {"Am", K_FOUR, C_NONE, H_OFF, B_OFF, 0.2f, 0.55f, 0.50f, G_HELD, 0, 0.45f},   // 1    kick on every beat
    {"F", K_FOUR, C_NONE, H_OFF, B_OFF, 0.2f, 0.55f, 0.55f, G_HELD, 0, 0.45f},
    {"C", K_FOUR, C_TWO, H_OFFC, B_ROLL, 0.35f, 0.60f, 0.60f, G_HELD, 0, 0.5f},   // 1.5  hit, the groove fills in
    {"G", K_FILL, C_FILL, H_OFFC, B_ROLL, 0.35f, 0.60f, 0.65f, G_HELD, 0, 0.5f},
    {"Am", K_FOUR, C_TWO, H_16TH, B_ROLL, 0.45f, 0.65f, 0.70f, G_HELD, 1, 0.4f},   // 2
    {"F", K_NONE, C_NONE, H_NONE, B_NONE, 0.0f, 0.75f, 0.70f, G_HELD, 1, 0.3f},    // 2.25 break
    {"C", K_NONE, C_NONE, H_NONE, B_NONE, 0.0f, 0.45f, 0.45f, G_HELD, 0, 0.0f},
    {"G", K_NONE, C_NONE, H_NONE, B_NONE, 0.0f, 0.02f, 0.20f, G_HELD, 0, 0.0f},   // 2.75 near silence, riser
    {"Am", K_FOUR, C_TWO, H_16TH, B_ROLL, 0.6f, 0.70f, 0.85f, G_HELD, 1, 0.0f},   // 3    drop
    {"F", K_FOUR, C_TWO, H_16TH, B_ROLL, 0.6f, 0.70f, 0.85f, G_HELD, 1, 0.0f},
    {"C", K_FOUR, C_TWO, H_16TH, B_ROLL, 0.6f, 0.70f, 0.85f, G_HELD, 1, 0.0f},
    {"G", K_FILL, C_FILL, H_16TH, B_ROLL, 0.6f, 0.70f, 0.85f, G_HELD, 1, 0.0f},
    {"Am", K_FOUR, C_TWO, H_OFFC, B_ROLL, 0.4f, 0.45f, 0.55f, G_HELD, 0, 0.8f},   // 4    arpeggio drive
    {"F", K_FOUR, C_TWO, H_16TH, B_ROLL, 0.4f, 0.45f, 0.65f, G_HELD, 0, 0.8f},
    {"C", K_FOUR, C_TWO, H_OFFC, B_ROLL, 0.4f, 0.45f, 0.75f, G_HELD, 0, 0.8f},
    {"G", K_FILL, C_FILL, H_16TH, B_ROLL, 0.4f, 0.45f, 0.85f, G_HELD, 0, 0.8f},
    {"Am", K_NONE, C_NONE, H_NONE, B_NONE, 0.0f, 0.70f, 0.35f, G_HELD, 0, 0.6f},   // 5    breakdown
    {"F", K_NONE, C_NONE, H_8TH, B_NONE, 0.0f, 0.75f, 0.45f, G_HELD, 0, 0.6f},
    {"C", K_BACK, C_NONE, H_8TH, B_BACK, 0.5f, 0.80f, 0.60f, G_HELD, 0, 0.6f},   // 5.6875 back in on beat 91
    {"G", K_FILL, C_FILL, H_OFFC, B_ROLL, 0.5f, 0.60f, 0.65f, G_HELD, 0, 0.6f},
    {"Am", K_FOUR, C_TWO, H_OFFC, B_ROLL, 0.45f, 0.60f, 0.70f, G_HELD, 1, 0.35f},   // 6
    {"F", K_FOUR, C_TWO, H_16TH, B_ROLL, 0.45f, 0.60f, 0.70f, G_HELD, 1, 0.35f},
    {"C", K_FOUR, C_TWO, H_OFFC, B_ROLL, 0.45f, 0.60f, 0.75f, G_HELD, 1, 0.35f},
    {"G", K_FILL, C_FILL, H_16TH, B_ROLL, 0.45f, 0.60f, 0.80f, G_HELD, 1, 0.35f},
    {"Am", K_FOUR, C_TWO, H_16TH, B_HEVY, 0.7f, 0.55f, 0.85f, G_HELD, 1, 0.5f},   // 7    lifted
    {"F", K_FOUR, C_TWO, H_16TH, B_HEVY, 0.7f, 0.55f, 0.85f, G_HELD, 1, 0.5f},
    {"C", K_FOUR, C_TWO, H_16TH, B_HEVY, 0.7f, 0.55f, 0.85f, G_HELD, 1, 0.5f},
    {"G", K_FILL, C_FILL, H_16TH, B_HEVY, 0.7f, 0.55f, 0.85f, G_HELD, 1, 0.5f},
    {"F", K_FOUR, C_TWO, H_OFFC, B_HEVY, 1.0f, 0.50f, 0.60f, G_HELD, 0, 0.75f},   // 8    heaviest bass
    {"G", K_FOUR, C_TWO, H_16TH, B_HEVY, 1.0f, 0.50f, 0.65f, G_HELD, 0, 0.75f},
    {"Am", K_FOUR, C_TWO, H_OFFC, B_HEVY, 1.0f, 0.50f, 0.70f, G_HELD, 0, 0.75f},
    {"Am", K_FILL, C_FILL, H_16TH, B_HEVY, 1.0f, 0.55f, 0.80f, G_HELD, 0, 0.75f},
    {"Am", K_FOUR, C_TWO, H_16TH, B_HEVY, 0.95f, 0.80f, 0.95f, G_HELD, 2, 0.7f},   // 9    climax
    {"F", K_FOUR, C_TWO, H_16TH, B_HEVY, 0.95f, 0.80f, 0.95f, G_HELD, 2, 0.7f},
    {"C", K_FOUR, C_TWO, H_16TH, B_HEVY, 0.95f, 0.80f, 0.95f, G_HELD, 2, 0.7f},
    {"G", K_FILL, C_FILL, H_16TH, B_HEVY, 0.95f, 0.80f, 0.95f, G_HELD, 2, 0.7f},
    {"Am", K_FOUR, C_TWO, H_16TH, B_ROLL, 0.8f, 1.00f, 1.00f, G_BEAT, 2, 0.8f},   // 10   climax, strobing
    {"F", K_FOUR, C_TWO, H_16TH, B_ROLL, 0.8f, 1.00f, 1.00f, G_BEAT, 2, 0.8f},
    {"C", K_FOUR, C_TWO, H_16TH, B_ROLL, 0.8f, 1.00f, 1.00f, G_BEAT, 2, 0.8f},
    {"G", K_FILL, C_FILL, H_16TH, B_ROLL, 0.8f, 1.00f, 1.00f, G_BEAT, 2, 0.8f},
    {"F", K_FOUR, C_TWO, H_OFFC, B_ROLL, 0.6f, 0.90f, 1.00f, G_HELD, 3, 0.5f},   // 11   anthem
    {"G", K_FOUR, C_TWO, H_16TH, B_ROLL, 0.6f, 0.90f, 1.00f, G_HELD, 3, 0.5f},
    {"Em", K_FOUR, C_TWO, H_OFFC, B_ROLL, 0.6f, 0.90f, 1.00f, G_HELD, 3, 0.5f},
    {"Am", K_FILL, C_FILL, H_16TH, B_ROLL, 0.6f, 0.90f, 1.00f, G_HELD, 3, 0.5f},
    {"Am", K_FOUR, C_TWO, H_OFFC, B_ROLL, 0.4f, 0.50f, 0.60f, G_HELD, 0, 0.7f},   // 12   back to the groove
    {"F", K_FOUR, C_TWO, H_16TH, B_ROLL, 0.4f, 0.50f, 0.65f, G_HELD, 0, 0.7f},
    {"C", K_FOUR, C_TWO, H_OFFC, B_ROLL, 0.4f, 0.50f, 0.70f, G_HELD, 0, 0.7f},
    {"G", K_FILL, C_FILL, H_16TH, B_ROLL, 0.4f, 0.50f, 0.75f, G_HELD, 0, 0.7f},
    {"F", K_FOUR, C_TWO, H_OFFC, B_ROLL, 0.4f, 0.60f, 0.50f, G_HELD, 0, 0.4f},   // 13   outro
    {"G", K_FOUR, C_NONE, H_OFF, B_OFF, 0.3f, 0.60f, 0.45f, G_HELD, 0, 0.25f},
    {"E", K_FOUR, C_NONE, H_OFF, B_OFF, 0.2f, 0.55f, 0.40f, G_HELD, 0, 0.0f},
    {"Am", K_LAST, C_NONE, H_NONE, B_LONG, 0.2f, 0.80f, 0.50f, G_HELD, 0,
     0.0f},   // 13.75 last chord under the end screen
};
constexpr int bar_count = static_cast<int>(sizeof bars / sizeof bars[0]);
static_assert(bar_count == song_patterns * 4);

// Lead phrases, one line per bar of the pattern: note names, - hold, . rest.
struct phrase {
    const char* bars[4];
    bool doubled;   // an octave below as well, for weight
};

static const phrase phrases[] = {
    {{
         // hook over Am F C G
         "A4 .  A4 .  C5 .  A4 .  E5 -  -  .  D5 .  C5 .",
         "C5 .  C5 .  A4 .  C5 .  F5 -  -  .  E5 .  C5 .",
         "E5 .  E5 .  G5 .  E5 .  C5 -  -  .  D5 .  E5 .",
         "D5 -  -  .  B4 -  -  .  G4 -  -  .  A4 -  B4 -",
     },
     false},
    {{
         // climax an octave up
         "E5 -  -  .  E5 -  A5 -  G5 -  -  .  E5 -  D5 -",
         "C5 -  -  .  C5 -  F5 -  E5 -  -  .  C5 -  A4 -",
         "G5 -  -  .  G5 -  C6 -  B5 -  -  .  G5 -  E5 -",
         "D5 -  -  .  D5 -  G5 -  B5 -  -  -  A5 -  G5 -",
     },
     true},
    {{
         // anthem over F G Em Am
         "A4 -  C5 -  F5 -  -  .  E5 -  F5 -  A5 -  -  .",
         "G5 -  -  .  D5 -  G5 -  B5 -  -  .  A5 -  G5 -",
         "G5 -  -  .  E5 -  -  .  B4 -  E5 -  G5 -  -  .",
         "A5 -  -  -  -  -  -  -  E5 -  -  .  C5 -  B4 -",
     },
     true},
};

// Arpeggio over the chord an octave up: digits 0-2 chord tones, 3-5 the same an octave higher.
static const char* const arp_pattern = "0124012401254212";

// Hits that mark section starts: levels of the crash, the low impact, a chord stab and a one-bar falling sweep.
struct hit_event {
    double beat;   // 16 a pattern; comments give the pattern
    float crash, impact, stab, fall;
};

static const hit_event hits[] = {
    {24, 1.0f, 1.0f, 1.0f, 0.0f},    // 1.5 the field scene's start flash
    {36, 0.7f, 0.0f, 0.0f, 0.8f},    // 2.25 break
    {48, 1.0f, 1.0f, 0.0f, 0.0f},    // 3 drop
    {64, 0.7f, 0.0f, 0.0f, 0.0f},    // 4
    {80, 0.6f, 0.5f, 0.0f, 0.7f},    // 5 breakdown
    {91, 1.0f, 0.8f, 0.0f, 0.0f},    // 5.6875
    {112, 1.0f, 1.0f, 0.0f, 0.0f},   // 7
    {128, 1.0f, 1.0f, 0.0f, 0.0f},   // 8
    {144, 1.0f, 1.0f, 1.0f, 0.0f},   // 9
    {160, 0.8f, 0.6f, 0.0f, 0.0f},   // 10
    {176, 1.0f, 0.8f, 1.0f, 0.0f},   // 11
    {192, 0.8f, 0.6f, 0.0f, 0.5f},   // 12
    {208, 0.7f, 0.5f, 0.0f, 0.0f},   // 13
    {220, 1.0f, 1.0f, 1.0f, 0.0f},   // 13.75
};

// Noise risers and snare rolls leading into sections, in beats.
struct sweep_event {
    double from, to;
    float riser, roll;
};

static const sweep_event sweeps[] = {
    {12, 16, 0.5f, 0.0f},                             // into the kick at 1
    {44, 48, 1.0f, 0.0f},                             // out of the silence at 2.75 into the drop
    {46, 48, 0.0f, 0.8f},   {60, 64, 0.5f, 0.0f},     // into 4
    {80, 91, 1.0f, 0.0f},                             // breakdown into 5.6875
    {84, 91, 0.0f, 0.7f},   {108, 112, 0.6f, 0.0f},   // into 7
    {124, 128, 0.7f, 0.5f},                           // into the heavy bass at 8
    {140, 144, 1.0f, 0.8f},                           // into the climax at 9
    {172, 176, 0.6f, 0.0f},                           // into 11
    {188, 192, 0.5f, 0.0f},                           // into 12
};

// The quiet stretches ridden down a little, so they stay quiet beside the drops once the master's high-pass has
// taken the lowest octave out of the loud parts: beats, gain, with half-beat ramps at both ends.
struct level_ride {
    double from, to;
    float gain;
};

static const level_ride level_rides[] = {
    {0, 15.5, 0.85f},   // the opening under the title
    {36, 44, 0.70f},    // the break falling towards 2.75
};

static void ride_levels(stereo_buffer& mix) {
    const double ramp = 0.5;
    for (const level_ride& ride : level_rides) {
        const int64_t from = step_frame(ride.from * 4.0), to = step_frame((ride.to + ramp) * 4.0);
        const double ramp_frames = ramp * 4.0 * samples_per_step();
        for (int64_t i = std::max<int64_t>(0, from); i < to && i < static_cast<int64_t>(mix.l.size()); ++i) {
            const double in = static_cast<double>(i - from) / ramp_frames;
            const double out = static_cast<double>(to - i) / ramp_frames;
            const double edge = ride.from <= 0.0 ? 1.0 : std::min(1.0, in);
            const float g = 1.0f - (1.0f - ride.gain) * static_cast<float>(std::min(edge, std::min(1.0, out)));
            mix.l[static_cast<size_t>(i)] *= g;
            mix.r[static_cast<size_t>(i)] *= g;
        }
    }
}

static const chord& find_chord(const char* name) {
    for (const chord& c : chords)
        if (std::strcmp(c.name, name) == 0)
            return c;
    return chords[0];
}

// "C#5" -> MIDI note number.
static int parse_note(const std::string& token) {
    static const int semis[7] = {9, 11, 0, 2, 4, 5, 7};   // A..G
    int n = semis[token[0] - 'A'];
    size_t i = 1;
    if (token[i] == '#')
        ++n, ++i;
    else if (token[i] == 'b')
        --n, ++i;
    return n + 12 * (token[i] - '0' + 1);
}

constexpr float bass_floor_hz = 220.0f;

static float drum_velocity(char c) { return c == 'X' ? 1.0f : c == 'x' ? 0.72f : 0.42f; }

static float cutoff_hz(float cut) { return 180.0f * std::pow(2.0f, cut * 5.6f); }

// Each stem's level in the mix, its reverb and delay sends, and how deep the kick ducks it.
struct stem_setup {
    float gain, reverb, delay, duck;
};

static const stem_setup stem_setups[STEM_COUNT] = {
    {0.50f, 0.00f, 0.00f, 0.0f},    // kick
    {0.65f, 0.00f, 0.00f, 0.6f},    // bass
    {1.00f, 0.05f, 0.00f, 0.0f},    // hats
    {1.90f, 0.22f, 0.00f, 0.0f},    // clap and rolls
    {2.50f, 0.30f, 0.00f, 0.65f},   // pad
    {1.60f, 0.25f, 0.22f, 0.25f},   // lead
    {1.15f, 0.28f, 0.35f, 0.4f},    // arpeggio
    {0.70f, 0.35f, 0.00f, 0.0f},    // risers, crashes, impacts, stabs
};

static void play_drums(song_render& out, std::vector<int64_t>& kicks, int bar, const bar_row& row, uint32_t& seed) {
    double bar_step = bar * 16.0;
    for (int s = 0; s < 16; ++s) {
        int64_t at = step_frame(bar_step + s);
        note_span hit{at, 0, 0.0f};
        if (row.kick[s] != '.') {
            hit.velocity = drum_velocity(row.kick[s]);
            render_kick(out.stems[STEM_KICK], hit);
            kicks.push_back(at);
        }
        if (row.clap[s] != '.') {
            hit.velocity = drum_velocity(row.clap[s]);
            render_clap(out.stems[STEM_CLAP], hit, ++seed);
        }
        if (row.hats[s] != '.') {
            hit.velocity = drum_velocity(row.hats[s]);
            render_hat(out.stems[STEM_HATS], hit, row.hats[s] == 'X', ++seed);
        }
    }
}

static void play_bass(song_render& out, int bar, const bar_row& row) {
    int root = find_chord(row.chord).root;
    for (int s = 0; s < 16; ++s) {
        char c = row.bass[s];
        if (c == '.' || c == '-')
            continue;
        int len = 1;
        while (s + len < 16 && row.bass[s + len] == '-')
            ++len;
        double gate = len == 1 ? 0.8 : len - 0.1;
        int note = root + (c == 'o' ? 12 : c == '5' ? 7 : 0);
        int64_t at = step_frame(bar * 16.0 + s);
        render_bass(out.stems[STEM_BASS], {at, step_frame(bar * 16.0 + s + gate) - at, 1.0f}, note, row.drive);
    }
}

static void play_pad_and_arp(song_render& out, int bar, const bar_row& row, uint32_t& seed) {
    const chord& c = find_chord(row.chord);
    const bar_row* next = bar + 1 < bar_count ? &bars[bar + 1] : nullptr;
    float pad1 = next ? next->pad : 0.0f;
    float cut1 = next ? next->cut : row.cut;
    int64_t at = step_frame(bar * 16.0);
    int64_t len = step_frame(bar * 16.0 + 16.0) - at;
    if (row.pad > 0.0f || pad1 > 0.0f) {
        pad_chord pad{c.notes, 4, row.pad, pad1, cutoff_hz(row.cut), cutoff_hz(cut1), row.gate, samples_per_step(),
                      ++seed};
        render_pad(out.stems[STEM_PAD], {at, len, 1.0f}, pad);
    }
    if (row.arp <= 0.0f)
        return;
    for (int s = 0; s < 16; ++s) {
        int digit = arp_pattern[s] - '0';
        int note = c.notes[digit % 3] + 12 + 12 * (digit / 3);
        float cut = row.cut + (cut1 - row.cut) * static_cast<float>(s) / 16.0f;
        float pan = s % 2 == 0 ? -0.3f : 0.3f;
        render_pluck(out.stems[STEM_ARP], {step_frame(bar * 16.0 + s), 0, row.arp}, note, cut, pan);
    }
}

static void play_lead(song_render& out, int bar, const bar_row& row) {
    if (row.lead == 0)
        return;
    std::vector<std::string> tokens;
    const phrase& p = phrases[row.lead - 1];
    std::string line = p.bars[bar % 4];
    for (size_t i = 0; i < line.size();) {
        size_t j = line.find(' ', i);
        if (j == std::string::npos)
            j = line.size();
        if (j > i)
            tokens.push_back(line.substr(i, j - i));
        i = j + 1;
    }
    for (size_t s = 0; s < tokens.size(); ++s) {
        if (tokens[s] == "." || tokens[s] == "-")
            continue;
        size_t len = 1;
        while (s + len < tokens.size() && tokens[s + len] == "-")
            ++len;
        double step = bar * 16.0 + static_cast<double>(s);
        int64_t at = step_frame(step);
        note_span n{at, step_frame(step + static_cast<double>(len) - 0.15) - at, 1.0f};
        render_lead(out.stems[STEM_LEAD], n, parse_note(tokens[s]));
        if (p.doubled) {
            n.velocity = 0.55f;
            render_lead(out.stems[STEM_LEAD], n, parse_note(tokens[s]) - 12);
        }
    }
}

static void play_events(song_render& out, uint32_t& seed) {
    for (const hit_event& h : hits) {
        int64_t at = step_frame(h.beat * 4.0);
        if (h.crash > 0.0f)
            render_crash(out.stems[STEM_FX], {at, 0, h.crash}, ++seed);
        if (h.impact > 0.0f)
            render_impact(out.stems[STEM_FX], {at, 0, h.impact}, ++seed);
        if (h.fall > 0.0f)
            render_riser(out.stems[STEM_FX], {at, step_frame(h.beat * 4.0 + 16.0) - at, h.fall}, true, ++seed);
        if (h.stab > 0.0f) {
            const chord& c = find_chord(bars[static_cast<int>(h.beat / 4.0)].chord);
            for (int k = 0; k < 3; ++k) {
                render_pluck(out.stems[STEM_FX], {at, 0, h.stab}, c.notes[k] + 12, 1.0f, -0.4f + 0.4f * k);
                render_pluck(out.stems[STEM_FX], {at, 0, h.stab * 0.7f}, c.notes[k] + 24, 1.0f, 0.4f - 0.4f * k);
            }
        }
    }
    for (const sweep_event& w : sweeps) {
        int64_t from = step_frame(w.from * 4.0), to = step_frame(w.to * 4.0);
        if (w.riser > 0.0f)
            render_riser(out.stems[STEM_FX], {from, to - from, w.riser}, false, ++seed);
        if (w.roll <= 0.0f)
            continue;
        // Hits every eighth, then sixteenth, then thirty-second, growing louder.
        double span = (w.to - w.from) * 4.0;
        for (double s = 0.0; s < span;) {
            double u = s / span;
            float v = w.roll * (0.25f + 0.75f * static_cast<float>(u * u));
            render_clap(out.stems[STEM_CLAP], {step_frame(w.from * 4.0 + s), 0, v}, ++seed);
            s += u < 0.5 ? 2.0 : u < 0.75 ? 1.0 : 0.5;
        }
    }
}

// The show reads its four lowest spectrum bands (0-129 Hz), and a Hann window lets them hear up to 215 Hz. There
// the bass line's notes beat against the kick's body, so the glow and the accents flickered with the frame rate
// around their thresholds: the line is kept above that, and the four bands follow the kick.
static void clear_bass_lows(stereo_buffer& bass) {
    for (std::vector<float>* channel : {&bass.l, &bass.r}) {
        svf first, second;
        for (float& x : *channel)
            x = run_svf(second, run_svf(first, x, bass_floor_hz, 1.414f).high, bass_floor_hz, 1.414f).high;
    }
}

// Side-chain amount 0..1 following every kick: quick dip, smooth recovery.
static std::vector<float> duck_curve(const std::vector<int64_t>& kicks, int64_t frames) {
    std::vector<float> a(static_cast<size_t>(frames), 0.0f);
    const int64_t attack = sample_rate / 400, length = sample_rate * 3 / 10;
    for (int64_t k : kicks) {
        for (int64_t i = 0; i < length && k + i < frames; ++i) {
            float t = static_cast<float>(i) / sample_rate;
            float v = i < attack ? static_cast<float>(i) / attack : std::exp(-(t - 0.0025f) / 0.075f);
            float& slot = a[static_cast<size_t>(k + i)];
            slot = std::max(slot, v);
        }
    }
    return a;
}

void render_song(song_render& out) {
    int64_t frames = song_frames();
    for (stereo_buffer& s : out.stems)
        s = make_buffer(frames);
    std::vector<int64_t>& kicks = out.kicks;
    kicks.clear();
    uint32_t seed = 1;
    for (int b = 0; b < bar_count; ++b) {
        play_drums(out, kicks, b, bars[b], seed);
        play_bass(out, b, bars[b]);
        play_pad_and_arp(out, b, bars[b], seed);
        play_lead(out, b, bars[b]);
    }
    play_events(out, seed);
    clear_bass_lows(out.stems[STEM_BASS]);

    std::vector<float> duck = duck_curve(kicks, frames);
    stereo_buffer reverb = make_buffer(frames), delay = make_buffer(frames);
    out.mix = make_buffer(frames);
    for (int s = 0; s < STEM_COUNT; ++s) {
        stereo_buffer& stem = out.stems[s];
        const stem_setup& setup = stem_setups[s];
        if (setup.duck > 0.0f) {
            for (size_t i = 0; i < stem.l.size(); ++i) {
                float g = 1.0f - setup.duck * duck[i];
                stem.l[i] *= g;
                stem.r[i] *= g;
            }
        }
        if (s != STEM_KICK)
            mix_into(out.mix, stem, setup.gain);
        mix_into(reverb, stem, setup.gain * setup.reverb);
        mix_into(delay, stem, setup.gain * setup.delay);
    }
    apply_reverb(reverb, 0.82f, 0.35f, 1.0f);
    apply_pingpong(delay, static_cast<int>(std::lround(3.0 * samples_per_step())), 0.38f, 4500.0f);
    mix_into(out.mix, reverb, 1.0f);
    mix_into(out.mix, delay, 1.0f);
    // Twice, 24 dB an octave: below 90 Hz only the kick's sub and knock reach the four bands the show reads, so the
    // glow and the accents follow the kick; the pads, the claps' tone and the returns would blur them.
    high_pass(out.mix, 90.0);
    high_pass(out.mix, 65.0);
    mix_into(out.mix, out.stems[STEM_KICK], stem_setups[STEM_KICK].gain);
    ride_levels(out.mix);
}
