// procedural.h -- computed textures (solid, noise, gamma-correct mipmaps, bokeh blur atlas) and render targets
#pragma once
#include <cstdint>

#include "resources/texture.h"

constexpr int render_target_chain_capacity = 16;

// Halving render targets, level 0 the full copy size; every level keeps the full-picture scale factors.
struct render_target_chain {
    int count;
    texture_record levels[render_target_chain_capacity];
};

// Texture creators: each advances the loading bar once, except make_render_target_chain.
texture_record* make_solid_texture(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a, float scale_s,
                                   float scale_t, float scale_r, uint32_t flags);
// Grey noise from the shared random sequence: two draws per texel.
texture_record* make_noise_texture(int width, int height, uint32_t flags);
// One picture at ten increasing bokeh blurs in a 2W x 2H atlas; coordinates 0..1 show the sharp level.
texture_record* make_blur_atlas(const char* colour_path, const char* alpha_path, float blur_amount, uint32_t flags);
// copy_width x copy_height, zero-filled; its scale factors cover the letterboxed picture.
texture_record* make_render_target();
render_target_chain* make_render_target_chain();
// Its scale factors cover render_scale (0 < s <= 1) of the picture's width and height; 1 is as it was made.
void scale_render_target(texture_record* target, float render_scale);
int copy_texture_format();   // GL_RGBA8 with 32 or more frame-buffer RGBA bits, else GL_RGB8
// Back to the zeros it was made with, uploaded a band of rows at a time from the arena.
void clear_render_target(const texture_record* target);

// Mipmap building and blur, public for tests and benchmarks.
constexpr int mipmap_kernel_taps = 16;
const float* mipmap_kernel();   // the normalised windowed-sinc weights, mipmap_kernel_taps of them
// Uploads level 0 and the whole chain of a power-of-two RGBA image to the bound 2D texture; colour is filtered
// in squared space. Overwrites pixels (it holds the last level afterwards).
void upload_mipmaps_gamma(int width, int height, uint8_t* pixels);
// count bytes read every stride bytes as 0..1 floats; boost lifts values above 0.85, square squares them.
void expand_channel_row(float* out, const uint8_t* in, int stride, int count, bool square, bool boost);
// Pentagonal bokeh blur of an RGBA image with radius radius_fraction x width; out has in's size.
void bokeh_blur(const uint8_t* in, uint8_t* out, float radius_fraction, int width, int height);
