// frame_plan.h -- the frame plan: everything the director decides for one frame, worked out once, before any
// drawing, as a plain record. The drawing (timeline.h) executes it and decides nothing.
//
// The shortcuts are rules that rewrite the plan here and nowhere else. Each keeps the picture under the condition
// it states and falls back to the plain pass when a resource it needs is missing. TESK_NO_FAST_PATHS=1 turns them
// all off.
//
// The plan is the whole frame: an ordered list of steps (the scene, each pass's copies, drawings and target
// changes, the glow's levels, the scale-up), each with its target, the viewport it draws in, its source and the
// render state it draws with. The drawing binds each step's target, applies its state and calls
// the drawer of its kind; it decides nothing.
//
// Adding a pass: a timeline_pass (schedule.h) with its name, and its steps in plan_frame with their parameters;
// a new kind of drawing also needs its step_kind and its drawer. PlanTest.EveryPassIsDrawn fails until the plan
// has it.
#pragma once
#include "resources/procedural.h"
#include "scenes/field.h"
#include "scenes/layers.h"
#include "timeline/glow.h"
#include "timeline/schedule.h"

#include <cstdint>

// What the director reads for one frame. Live play, --frame, --capture and --benchmark all fill it.
struct director_input {
    float demo_time;      // patterns since the start of the track
    float bands[4];       // spectrum[0..3] of what is heard at that moment
    int clock_seconds;    // seconds since midnight the wall clock shows
    bool fast;            // time before picture: the rules that soften the picture for speed may apply
    float render_scale;   // the picture drawn at this fraction of the output and scaled up; 1 (or 0) at full size
    // The render scale main_target's picture was copied at, maybe frames before: the scene reads the last frame's
    // copy at it. 0: as the drawing last left main_target (run_timeline_frame fills it in).
    float content_scale;
};

// Where a pass or a step draws, copies into or reads from, and whose viewport it draws in. The screen is the
// letterboxed frame buffer; drawing "into" main_target is drawing into the frame buffer in its viewport.
enum pass_target : uint8_t {
    TARGET_SCREEN,
    TARGET_SECOND,
    TARGET_MAIN,
    TARGET_SCALED_SCREEN,   // the frame buffer's corner a picture drawn at a reduced scale fills
    TARGET_EXPOSURE,        // the split view program's 2 x 1 exposure
    TARGET_SPARE_LEVEL1,    // of glow level 1's size: the squared level's taps before they are squared
    TARGET_GLOW_LEVEL0,     // glow level k: TARGET_GLOW_LEVEL0 + k
    pass_target_count = TARGET_GLOW_LEVEL0 + render_target_chain_capacity
};
extern const char* const pass_target_names[pass_target_count];   // "screen", "second_target", ... "glow_level15"

// Where a pass reads the picture from, when it reads it.
enum pass_source : uint8_t { SOURCE_NONE, SOURCE_MAIN, SOURCE_SECOND, SOURCE_GLOW_LEVEL0 };

// clang-format off
enum plan_rule : uint32_t {
    RULE_ZERO_WEIGHT              = 1u << 0,    // layers that add or subtract black left out
    RULE_INTO_SECOND_TARGET       = 1u << 1,    // the view pass drawn into second_target instead of drawn and copied
    RULE_EXPOSURE_SPLIT           = 1u << 2,    // the view program's exposure worked out once, in a two-pixel pass
    RULE_PICTURE_AS_LEVEL0        = 1u << 3,    // the glow reads second_target as its level 0 instead of a copy
    RULE_LEVELS_INTO_TEXTURES     = 1u << 4,    // the glow levels drawn into their textures instead of drawn and copied
    RULE_FUSED_COMPOSITE          = 1u << 5,    // the glow composite and the two colour-shift layers in one pass
    RULE_FIRST_LAYER_LEFT_OUT     = 1u << 6,    // the collage's first layer multiplies the cleared black frame
    RULE_EARLY_FILL               = 1u << 7,    // the field scene hands its fill to the renderer before its CPU work
    RULE_SKY_BEHIND_FLOOR         = 1u << 8,    // the field's sky domes drawn after the floor, depth-tested against it
    RULE_PARTICLE_DEPTH_UNWRITTEN = 1u << 9,    // the field's particles write no depth when no burst reads it
    RULE_TAPS_IN_ONE_PASS         = 1u << 10,   // each glow level's taps and squaring in one program pass
    RULE_ECHO_IN_ONE_PASS         = 1u << 11,   // the frame echo's three layers in one program pass
    // Fast only: keeps the picture close, not identical.
    RULE_HALF_RES_PARTICLES       = 1u << 12,   // the field's particles and bursts drawn at half resolution and laid over
    RULE_RENDER_SCALE             = 1u << 13,   // the picture drawn at the input's scale and filtered up to the output
};
// clang-format on
constexpr int plan_rule_count = 14;
constexpr uint32_t all_plan_rules = (1u << plan_rule_count) - 1;
// The rules that keep the picture close to the plain drawing rather than to the bit. Four keep each frame within one
// step of it: llvmpipe rounds a blend into a texture, and a fixed-function layer's colour, a step apart from the same
// into the window's buffer, where the programs standing in for blends cannot follow it everywhere. Unwritten particle
// depth lets a sprite the sort left out of depth order show through a nearer one that would have hidden it: a few
// pixels a frame. The other rules leave every pixel as it was.
constexpr uint32_t close_plan_rules = RULE_LEVELS_INTO_TEXTURES | RULE_FUSED_COMPOSITE | RULE_TAPS_IN_ONE_PASS |
                                      RULE_ECHO_IN_ONE_PASS | RULE_PARTICLE_DEPTH_UNWRITTEN;
constexpr uint32_t fast_plan_rules = RULE_HALF_RES_PARTICLES;
extern const char* const plan_rule_names[plan_rule_count];   // bit k's name, as --describe prints it

// What the rules need. Each field missing turns off the rules that need it.
struct plan_resources {
    bool rules_on;                    // shortcuts_enabled(), or a test's choice
    uint32_t rules_off;               // rules turned off one by one: shortcuts_turned_off(), or a test's choice
    bool second_target_framebuffer;   // drawing into second_target's texture
    bool glow_level_framebuffers;     // drawing into every glow level past 0 and the spare level 1
    bool split_view_program;          // both halves of the split view program built
    bool fused_composite_program;     // the one-pass glow composite built for this pyramid
    bool glow_taps_program;           // the one-pass glow taps built, and the show's taps fit it
    bool echo_program;                // the one-pass frame echo built
    bool second_target_fits_level0;   // second_target has glow level 0's size and scale
    bool half_res_layer;              // the half-resolution layer with its depth (half_layer.h)
    bool scale_up_program;            // the program that filters a picture drawn at a reduced scale up
    int glow_levels;                  // 1 .. render_target_chain_capacity
};

constexpr int glow_taps = 8;
constexpr float glow_radius = 4.0f;
constexpr int glow_squaring_passes = 1;

// Each pass kind's own values.
struct ring_values {   // ring1, ring2
    float strength, low_band;
};
struct echo_values {
    float intensity, t;   // A, and the time that moves the tint
};
struct echo_simple_values {
    float weight;   // A / 2
};
struct text_values {
    float scroll, alpha;
};
struct overlay_values {
    float shrink, flash_weight;   // 1 - A, W
};
struct hue_values {
    float hue;
};
struct uv_values {
    float strength, nuke;
};
struct picture_values {   // strong_view, line, view, overbright
    float bri, strength;
};
struct glow_values {
    float tint[4];   // RGBA weights of level 1
    float start;     // where the composite starts, 0..1 of the levels
    float taken;     // the colour shift's weight
};
struct title_values {   // title, end
    float p, q, r;
};

// The layers of the layered passes, by kind; a pass's layers_kept holds those it draws.
enum pass_layer : uint8_t {
    ECHO_SMEAR_ACROSS = 1u << 0,   // echo: the darkening horizontal smear
    ECHO_SMEAR_DOWN = 1u << 1,     // echo: the additive vertical smear
    ECHO_TINTED = 1u << 2,         // echo: the tinted, slightly enlarged echo
    ECHO_SIMPLE_ADDED = 1u << 0,   // echo_simple: the frame added back
    TEXT_BAND = 1u << 0,
    OVERLAY_PLAIN = 1u << 0,
    OVERLAY_TINTED = 1u << 1,
    GLOW_SHIFT_SUBTRACT = 1u << 0,   // glow: the frame copy's green and blue taken away
    GLOW_SHIFT_ADD = 1u << 1,        // glow: half of second_target's green added back
    TITLE_DARKEN = 1u << 0,          // title, end
    TITLE_ADD = 1u << 1,
    TITLE_FADE_IN = 1u << 2,
};

struct planned_pass {
    timeline_pass pass;
    pass_source source;
    pass_target target;
    uint32_t rules;               // the rules that changed it
    bool skipped;                 // every layer left out: the pass draws nothing
    uint8_t layers_kept;          // the layers drawn, by the pass kind's bits (pass_layer)
    int first_step, step_count;   // its steps in the plan's list
    union {
        ring_values ring;
        echo_values echo;
        echo_simple_values echo_simple;
        text_values text;
        overlay_values overlay;
        hue_values hue;
        uv_values uv;
        picture_values picture;
        glow_values glow;
        title_values title;
    };
};

constexpr float min_plan_render_scale = 0.25f;

// Steps that are not a pass's, for the plan's steps and the drawing's observer.
constexpr int plan_step_scene = -1, plan_step_end = -2;

// What a step draws: each kind has one drawer in the drawing.
enum step_kind : uint8_t {
    STEP_SCENE,
    STEP_RING,
    STEP_COPY,   // the frame buffer's viewport of the target copied into its texture
    STEP_ECHO,   // the frame echo's kept layers
    STEP_ECHO_IN_ONE_PASS,
    STEP_ECHO_SIMPLE,
    STEP_LAYER,   // one picture layer (the step's layer)
    STEP_HUE,
    STEP_UV,
    STEP_EXPOSURE,   // the view program's exposure, worked out once
    STEP_PICTURE,    // a picture program's output over the copy in main_target
    STEP_GLOW,       // a step of the glow's build (the step's glow step)
    STEP_GLOW_COMPOSITE,
    STEP_GLOW_FUSED,   // the composite and the colour shift in one pass
    STEP_SCALE_UP,
    step_kind_count
};
extern const char* const step_kind_names[step_kind_count];

// The alpha test a step draws with, as glAlphaFunc's function (ALWAYS: the test off) and reference. The scene sets
// its own tests as it draws and leaves the frame's to the steps after it.
enum step_alpha : uint8_t { ALPHA_ALWAYS, ALPHA_GREATER, ALPHA_SCENE_OWN };

struct step_state {
    step_alpha alpha_function;
    float alpha_reference;
    // A program standing in for blends with the alpha test off: the test those blends would have met, which it
    // emulates by dropping those fragments itself. ALWAYS: nothing to emulate.
    step_alpha emulated_alpha;
    bool saves;      // the render state pushed before it, for the steps up to the one that restores it
    bool restores;   // popped after it
    // A step that sets its own states (the scene's first, for all its steps): the draw-flag words its drawing
    // sets, in order, each between a push and a pop of the render state.
    uint32_t own_states[4];
    int own_state_count;
};

enum picture_program_kind : uint8_t { PICTURE_VIEW, PICTURE_LINE, PICTURE_OVERBRIGHT };

struct picture_step {
    picture_program_kind program;
    bool split;   // the exposure read from the exposure step's target
};

// One thing the drawing does: bind the target's framebuffer with the area's viewport, apply the state, draw.
struct frame_step {
    step_kind kind;
    int8_t pass;               // its pass's index in the plan; plan_step_scene for the scene
    uint8_t part;              // 1: the glow's composite, after its build; else 0
    pass_target target;        // what it draws or copies into
    pass_target framebuffer;   // whose framebuffer drawing goes into: the screen's, or a texture's own
    pass_target area;          // whose viewport it draws in
    pass_target source;        // what it reads, when it reads a target (reads_target)
    bool reads_target;
    step_state state;
    field_part field;       // STEP_SCENE of the field: the part it draws
    picture_layer layer;    // STEP_LAYER
    picture_step picture;   // STEP_PICTURE
    glow_step glow;         // STEP_GLOW
};

constexpr int frame_steps_capacity = 48 + glow_steps_capacity;

struct frame_plan {
    director_input input;
    float t, selector, energy, intensity, flash_weight, glow;   // t, S, E, A, W, B
    float render_scale;          // the fraction of the output the picture is drawn at; 1: the output's own size
    float content_scale;         // main_target's picture as the scene reads it: the input's, or 1
    float content_scale_after;   // as this frame leaves it: render_scale once a pass has copied the picture
    scene_choice scene;
    float particle_light;   // the field's particle colour scale: its energy factor x E, dipping with the event
    // The scene leaves the alpha test dropping fragments of alpha 0 (an alpha blend sets that function, and it
    // survives the pop after the draw); every pass after it meets that test, and a program standing in for blends
    // must drop the same. Worked out from the scene step's own states by the state model (render_state.h).
    bool alpha_tested;
    uint32_t scene_rules;
    field_shortcuts field;      // the field scene's rules, as the scene takes them
    bool collage_first_layer;   // the collage draws its first layer
    int pass_count;
    planned_pass passes[timeline_pass_count];
    int step_count;
    frame_step steps[frame_steps_capacity];   // the scene's, then each pass's in order
};

// TESK_NO_FAST_PATHS: unset, empty or 0 leaves every rule on, 1 turns them all off, a comma-separated list of rule
// names turns off those. Anything else would turn every rule off unnoticed: false, *off 0 and a message listing the
// names.
bool parse_fast_path_setting(const char* setting, uint32_t* off, char* error, int error_size);
// The one read of the variable, by start-up (and a benchmark's own), before the first plan.
bool read_fast_path_setting(uint32_t* off, char* error, int error_size);
void set_shortcuts_turned_off(uint32_t off);   // start-up only: the rules every plan is made without
bool shortcuts_enabled();                      // not every rule off
uint32_t shortcuts_turned_off();
frame_plan plan_frame(const director_input& input, const plan_resources& resources);
// "NAME -> TARGET", then " skipped" or each rule that changed it; returns snprintf's count.
int describe_pass(const planned_pass& pass, char* text, int size);
// "  NAME -> TARGET", then " at AREA" where it draws in another target's viewport.
int describe_step(const frame_step& step, char* text, int size);
// The scene's name, then each rule that changed it.
int describe_scene(const frame_plan& plan, char* text, int size);
