// glow.h -- the glow pyramid: the finished picture blurred down halving render targets and added back
#pragma once
#include "resources/procedural.h"

#include <cstdint>

// How the plan has the pyramid built.
struct glow_build {
    // A target of level 0's size and scale that already holds the picture; it stands in for level 0 and the copy
    // into level 0 is left out. Null: level 0 is copied from the frame buffer.
    const texture_record* level0_copy;
    // The levels drawn straight into their textures (needs prepare_glow_framebuffers); the frame buffer is left as
    // the copying build leaves it.
    bool into_textures;
    // Each level's taps and squaring in one program pass that rounds as the separate passes do (needs
    // into_textures, glow_taps_program_ready() and glow_taps_fit_one_pass).
    bool taps_in_one_pass;
    bool alpha_tested;   // the frame's alpha test drops alpha 0, as the tap passes meet it
};

// One step of the build, past the copy into level 0: the build is the list plan_glow_build makes, drawn in order.
enum glow_step_kind : uint8_t {
    GLOW_BEGIN_LEVEL,        // the level's viewport cleared to black, the scene's enables off
    GLOW_TAPS,               // the ring of taps of the level below, blended one by one
    GLOW_TAPS_IN_ONE_PASS,   // the same taps, and the squaring of level 1, in one program pass
    GLOW_COPY,               // the frame buffer's level viewport copied into the level
    GLOW_SQUARE,             // the level multiplied by its own copy
    GLOW_PUT,                // a level's texels put in place, as a copy took them
    glow_step_kind_count
};
extern const char* const glow_step_names[glow_step_kind_count];   // as --describe prints them

// Where a step's pixels go: the frame buffer in the level's viewport, the level's texture, or the spare texture of
// level 1's size the squared level's taps go to before they are squared into level 1.
enum glow_place : uint8_t { GLOW_INTO_FRAME, GLOW_INTO_LEVEL, GLOW_INTO_SPARE };

struct glow_step {
    glow_step_kind kind;
    uint8_t level;     // the level drawn, copied into or put back
    glow_place into;   // for the drawing steps
    bool squared;      // the taps of level 1, squared after them
    bool from_spare;   // GLOW_PUT and GLOW_SQUARE read the spare instead of the level
};

// Every step of a build of that many levels, in order; returns the count (at most glow_steps_capacity).
constexpr int glow_steps_capacity = 5 * render_target_chain_capacity;
int plan_glow_build(int level_count, int squaring_passes, const glow_build& how, glow_step* steps);

// What the build's steps draw with.
struct glow_drawing {
    const render_target_chain* pyramid;
    const texture_record* level0;   // the level-0 picture: the pyramid's level 0, or the plan's copy in its place
    const float* tint;              // RGBA weights of level 1
    int taps;
    float radius;
    bool alpha_tested;   // the frame's alpha test, which the one-pass taps emulate
};
// One step into the target it names, bound by the caller with the level's viewport current.
void draw_glow_step(const glow_drawing& drawing, const glow_step& step);
// The framebuffer objects the steps draw into: a level past 0's, and the spare's; 0 where there are none.
unsigned glow_level_framebuffer(int level);
unsigned glow_spare_framebuffer();
const texture_record* glow_spare_level();

// The picture must be in level 0's viewport. squaring_passes multiply level 1 by itself; the blur is `taps`
// offsets on a ring of `radius` destination texels; tint (RGBA) weighs level 1. Leaves the last level current.
void build_glow_pyramid(render_target_chain* pyramid, int squaring_passes, float radius, int taps, const float tint[4],
                        const glow_build& how);
constexpr int glow_taps_capacity = 8;
bool glow_taps_fit_one_pass(int taps, int squaring_passes);
// Adds the levels from start x (count - 1) upwards to the current viewport, the first kept level faded by the
// fraction; without RS_BLEND_ADD in draw_flags the viewport is cleared first.
// level0_copy: as given to build_glow_pyramid.
void composite_glow_pyramid(const render_target_chain* pyramid, float start, uint32_t draw_flags,
                            const texture_record* level0_copy = nullptr);

// The first level the composite adds for that start (0..1); the levels above it follow at full weight.
int glow_composite_first_level(int level_count, float start);

// Framebuffer objects for every level past 0 and for spare_level1, a target of level 1's size, so the levels can
// be built straight into their textures. Nothing is made without framebuffer objects.
void prepare_glow_framebuffers(const render_target_chain* pyramid, const texture_record* spare_level1);
bool glow_framebuffers_ready(const render_target_chain* pyramid);
// Compiles the one-pass composite for this chain's level count; composite_glow_with_shift needs it first.
void prepare_glow_programs(const render_target_chain* pyramid);
bool glow_composite_ready(const render_target_chain* pyramid);
bool glow_taps_program_ready();   // made by prepare_glow_programs
// Replaces the current viewport, which build_glow_pyramid left as the copying build leaves it (black, the last level's
// image in the frame buffer's corner), with the composite from start (RS_BLEND_ADD), then subtracted's texels x
// subtract_colour taken away as RS_BLEND_SUBTRACT_COLOR does, then added's texels x add_colour added, all in one
// pass; added_is_level0: added is the texture level 0 reads, sampled once; alpha_tested: each of those layers'
// fragments of alpha 0 left out, as the frame's alpha test drops them. Colours are RGBA. Needs
// glow_composite_ready(pyramid).
void composite_glow_with_shift(const render_target_chain* pyramid, float start, const texture_record* level0_copy,
                               const texture_record* subtracted, const float subtract_colour[4],
                               const texture_record* added, const float add_colour[4], bool added_is_level0,
                               bool alpha_tested);
