// schedule.h -- the show's drive values and its schedule: which scene and which full-picture passes a moment
// asks for, as pure functions of the demo time, the sync table and the spectrum
#pragma once

// The scene a frame draws first; a clock flash replaces any of the other three.
enum scene_kind : int { SCENE_CLOCK, SCENE_FIELD, SCENE_TUNNEL, SCENE_LAYERS };
extern const char* const scene_names[4];   // "clock", "field", "tunnel", "layers"

// What the field scene is drawn at.
struct field_arguments {
    float animation_time;   // a
    float event_time;       // b, patterns
    float energy;           // factor of the energy E
};

struct scene_choice {
    scene_kind kind;
    float flash_weight;           // W: 0 unless the field scene's selector window sets it
    field_arguments field_args;   // zero unless the field is chosen
    int tunnel_flag;              // the tunnel scene's variant
};

// Full-picture passes in frame order, as --describe names them.
enum timeline_pass : int {
    PASS_RING1,
    PASS_ECHO,
    PASS_ECHO_SIMPLE,
    PASS_TEXT,
    PASS_OVERLAY,
    PASS_HUE,
    PASS_UV,
    PASS_STRONG_VIEW,
    PASS_LINE,
    PASS_VIEW,
    PASS_RING2,
    PASS_OVERBRIGHT,
    PASS_GLOW,
    PASS_SCALE_UP,   // a picture drawn at a reduced scale filtered up to the output
    PASS_TITLE,
    PASS_END,
    timeline_pass_count
};
extern const char* const timeline_pass_names[timeline_pass_count];

enum accent_pass : int { ACCENT_NONE, ACCENT_UV, ACCENT_STRONG_VIEW, ACCENT_LINE };

// Drive values.
float sample_sync(float t, int column);      // linear between the 40 ms rows, clamped to rows 0..2273
float title_fade(float t);                   // F squared: 0 at t = 0 and 2.75, 1 in [0.5, 2.25) and from 3
float bass_energy(const float* bands);       // E from spectrum[0..3]
float intensity(float energy, float fade);   // A = clamp (0.025 E + F, 0, 1), fade already squared
float glow_level(const float* bands);        // B, at most 0.15

// The schedule.
bool clock_flash(float t);
scene_choice choose_scene(float t, float selector);
bool ring_pass_1_on(float t);
bool ring_pass_2_on(float t, const float* bands);
bool text_flash_on(float t);
bool hue_pass_on(float t);
accent_pass choose_accent(float t, float energy);   // the first of UV, strong view and line that applies
bool overbright_on(float t);
bool glow_on(float t);
bool title_or_end_on(float t);
