// frame_plan.h -- the frame plan: everything the director decides for one frame, worked out once, before any
// drawing, as a plain record. The drawing (timeline.h) executes it and decides nothing.
//
// The shortcuts are rules that rewrite the plan here and nowhere else. Each keeps the picture under the condition
// it states and falls back to the plain pass when a resource it needs is missing. TESK_NO_FAST_PATHS=1 turns them
// all off.
//
// Adding a pass: a timeline_pass (schedule.h) with its name, its step in plan_frame with its parameters, target
// and counts, and its case in the drawing's execute_pass. PlanTest.EveryPassIsDrawn fails until the drawing has it.
#pragma once
#include "resources/procedural.h"
#include "timeline/schedule.h"

#include <cstdint>

// What the director reads for one frame. Live play, --frame, --capture and --benchmark all fill it.
struct director_input {
    float demo_time;     // patterns since the start of the track
    float bands[4];      // spectrum[0..3] of what is heard at that moment
    int clock_seconds;   // seconds since midnight the wall clock shows
    int width, height;   // the output, in pixels
    float aspect;        // the monitor's shape, width over height
    bool fast;           // time before picture: the rules that soften the picture for speed may apply
    float render_scale;   // the picture drawn at this fraction of the output and scaled up; 1 (or 0) at full size
};

// Where a pass draws. The screen is the letterboxed frame buffer.
enum pass_target : uint8_t { TARGET_SCREEN, TARGET_SECOND, pass_target_count };
extern const char* const pass_target_names[pass_target_count];   // "screen", "second_target"

// Where a pass reads the picture from, when it reads it.
enum pass_source : uint8_t { SOURCE_NONE, SOURCE_MAIN, SOURCE_SECOND, SOURCE_GLOW_LEVEL0 };

enum plan_rule : uint32_t {
    RULE_ZERO_WEIGHT = 1u << 0,                // layers that add or subtract black left out
    RULE_INTO_SECOND_TARGET = 1u << 1,         // the view pass drawn into second_target instead of drawn and copied
    RULE_EXPOSURE_SPLIT = 1u << 2,             // the view program's exposure worked out once, in a one-pixel pass
    RULE_PICTURE_AS_LEVEL0 = 1u << 3,          // the glow reads second_target as its level 0 instead of a copy
    RULE_LEVELS_INTO_TEXTURES = 1u << 4,       // the glow levels drawn into their textures instead of drawn and copied
    RULE_FUSED_COMPOSITE = 1u << 5,            // the glow composite and the two colour-shift layers in one pass
    RULE_FIRST_LAYER_LEFT_OUT = 1u << 6,       // the collage's first layer multiplies the cleared black frame
    RULE_EARLY_FILL = 1u << 7,                 // the field scene hands its fill to the renderer before its CPU work
    RULE_SKY_BEHIND_FLOOR = 1u << 8,           // the field's sky domes drawn after the floor, depth-tested against it
    RULE_PARTICLE_DEPTH_UNWRITTEN = 1u << 9,   // the field's particles write no depth when no burst reads it
    RULE_TAPS_IN_ONE_PASS = 1u << 10,          // each glow level's taps and squaring in one program pass
    RULE_ECHO_IN_ONE_PASS = 1u << 11,          // the frame echo's three layers in one program pass
    // Fast only: these keep the picture close, not identical.
    RULE_HALF_RES_PARTICLES = 1u << 12,   // the field's particles and bursts drawn at half resolution and laid over
    RULE_COARSE_GLOW = 1u << 13,          // the glow's first blurred level built from a quarter-resolution one
    RULE_RENDER_SCALE = 1u << 14,         // the picture drawn at the input's scale and filtered up to the output
};
constexpr int plan_rule_count = 15;
constexpr uint32_t all_plan_rules = (1u << plan_rule_count) - 1;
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
    bool coarse_glow_framebuffers;    // drawing into glow level 2 and a spare of its size
    bool scale_up_program;            // the program that filters a picture drawn at a reduced scale up
    int glow_levels;                  // 1 .. render_target_chain_capacity
    // Each target's viewport over the picture's area, for the counts.
    double main_share, second_share, glow_shares[render_target_chain_capacity];
};

constexpr int glow_taps = 8;
constexpr float glow_radius = 4.0f;
constexpr int glow_squaring_passes = 1;

struct planned_pass {
    timeline_pass pass;
    pass_source source;
    pass_target target;
    uint32_t rules;        // the rules that changed it
    bool skipped;          // every layer left out: the pass draws nothing
    uint8_t layers_kept;   // bit k: layer k is drawn (layered passes)
    // echo: A, t | echo_simple: A / 2 | text: v, alpha | overlay: 1 - A, W | hue: hue | uv: strength, nuke |
    // strong_view, line, view, overbright: bri, strength | ring1, ring2: strength, low band |
    // glow: tint RGBA, start, taken | title, end: p, q, r
    float params[6];
    double fills, copies;   // full-picture fills and copies, in wholes of the picture's area
};

constexpr float min_plan_render_scale = 0.25f;

struct frame_plan {
    director_input input;
    float t, selector, energy, intensity, flash_weight, glow;   // t, S, E, A, W, B
    float render_scale;   // the fraction of the output the picture is drawn at; 1: the output's own size
    scene_choice scene;
    uint32_t scene_rules;
    double scene_fills;
    int pass_count;
    planned_pass passes[timeline_pass_count];
    double fills, copies;   // the whole frame
};

// TESK_NO_FAST_PATHS: unset, empty or 0 leaves every rule on; a comma-separated list of rule names turns off
// those; any other value turns off all of them. Read once.
bool shortcuts_enabled();
uint32_t shortcuts_turned_off();
uint32_t rules_turned_off(const char* setting);   // the rules that setting turns off
frame_plan plan_frame(const director_input& input, const plan_resources& resources);
// "NAME -> TARGET", then " skipped" or each rule that changed it; returns snprintf's count.
int describe_pass(const planned_pass& pass, char* text, int size);
// The scene's name, then each rule that changed it.
int describe_scene(const frame_plan& plan, char* text, int size);
