// timeline.h -- the director: reads the clock, samples the sync table, chooses the scene and runs the chain of
// full-picture passes that makes every frame of the show
#pragma once

extern float sync_selector;   // c0 - c1 + c2 x c3 of this frame's sync row; 0 before the first frame

// The scene step 3 of a frame draws; a clock flash replaces any of the other three.
enum scene_kind : int { SCENE_CLOCK, SCENE_FIELD, SCENE_TUNNEL, SCENE_LAYERS };

struct scene_choice {
    scene_kind kind;
    float flash_weight;     // W: 0 unless the field scene's selector window sets it
    float field_args[3];    // the field scene's animation time, event time and energy factor (x E)
    int tunnel_flag;        // the tunnel scene's variant
};

// Full-picture passes in frame order, as --describe names them.
enum timeline_pass : int {
    PASS_RING1, PASS_ECHO, PASS_ECHO_SIMPLE, PASS_TEXT, PASS_OVERLAY, PASS_HUE, PASS_UV, PASS_STRONG_VIEW, PASS_LINE,
    PASS_VIEW, PASS_RING2, PASS_OVERBRIGHT, PASS_GLOW, PASS_TITLE, PASS_END, timeline_pass_count
};
extern const char* const timeline_pass_names[timeline_pass_count];
extern const char* const scene_names[4];   // "clock", "field", "tunnel", "layers"

enum accent_pass : int { ACCENT_NONE, ACCENT_UV, ACCENT_STRONG_VIEW, ACCENT_LINE };

// What the last run_timeline_frame computed and drew, for --describe and the tests.
struct frame_record {
    float t;                // demo time (patterns)
    float selector, energy, intensity, flash_weight, glow;   // S, E, A, W, B
    float bands[4];         // spectrum[0..3]
    scene_kind scene;
    int pass_count;
    timeline_pass passes[timeline_pass_count];
    bool skipped[timeline_pass_count];   // per entry of passes: every layer of it kept the picture, none filled
};
extern frame_record last_frame;

// Drive values.
float sample_sync(float t, int column);           // linear between the 40 ms rows, clamped to rows 0..2273
float title_fade(float t);                        // F squared: 0 at t = 0 and 2.75, 1 in [0.5, 2.25) and from 3
float bass_energy(const float* bands);            // E from spectrum[0..3]
float intensity(float energy, float fade);        // A = clamp (0.025 E + F, 0, 1), fade already squared
float glow_level(const float* bands);             // B, at most 0.15

// The schedule.
bool clock_flash(float t);
scene_choice choose_scene(float t, float selector);
bool ring_pass_1_on(float t);
bool ring_pass_2_on(float t, const float* bands);
bool text_flash_on(float t);
bool hue_pass_on(float t);
accent_pass choose_accent(float t, float energy);   // the first of UV, strong view and line that applies
bool overbright_on(float t);
bool title_or_end_on(float t);

// Compiles the fast paths' programs and makes their targets, once every resource is loaded; until then the fast
// paths that need them stay off.
void prepare_timeline_programs();
// One frame of the show into the back buffer; the GL context is current and every resource loaded.
void run_timeline_frame();
