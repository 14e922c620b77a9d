// layers.h -- one texture stretched over the picture (text bands, overlays, title screens, collage layers)
// and the feedback echoes of the frame copy; each call leaves GL state as it found it
#pragma once
#include "render/render_state.h"

#include <cstdint>

struct texture_record;

// The blends of the picture layers.
constexpr uint32_t layer_add = RS_BLEND_ADD | RS_NO_DEPTH | RS_NO_CULL;
constexpr uint32_t layer_subtract = RS_BLEND_SUBTRACT_COLOR | RS_NO_DEPTH | RS_NO_CULL;

// The region centred on (0.5 + u, 0.5 + v), sx / zoom by sy / zoom of the image, turned by angle degrees (zoom
// must not be 0), with the vertex colour (r A, g A, b A, A), so additive and subtractive blends weigh by A.
struct picture_layer {
    const texture_record* texture = nullptr;
    float u = 0, v = 0;
    float zoom = 1;
    float sx = 1, sy = 1;
    float angle = 0;
    float r = 1, g = 1, b = 1;
    float alpha = 1;
    uint32_t draw_flags = layer_add;
};
void draw_picture_layer(const picture_layer& layer);
// As draw_picture_layer with colour (L, L, L, L), or (1, 1, 1, L) under RS_BLEND_ALPHA; a turned layer's quad
// is drawn 4/3 taller so its corners stay covered.
void draw_texture_layer(const texture_record* texture, float u, float v, float zoom, float sx, float sy, float angle,
                        float level, uint32_t draw_flags);
// Three layers of main_target: a darkening horizontal smear, an additive vertical smear and a tinted,
// slightly enlarged echo; A (0..1) weighs them, t (patterns) moves the tint. Bit k of layers: layer k is drawn.
void draw_frame_echo(float intensity, float t, unsigned layers = 7);
// The same three layers in one program pass that reads main_target (which must hold the frame as it stands, as
// the echo pass copies it) and rounds as the blending passes do; alpha_tested: a layer's fragments of alpha 0 left
// out, as the frame's alpha test drops them. Needs echo_program_ready().
void draw_frame_echo_in_one_pass(float intensity, float t, bool alpha_tested);
void prepare_echo_program();   // after the fragment profile is chosen
bool echo_program_ready();
// main_target added back once, weighted by A.
void draw_frame_echo_simple(float intensity);
