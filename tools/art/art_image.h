// art_image.h -- float pictures, the show's palette and the pixel operations every generator shares
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct colour {
    float r, g, b;
};

// One channel of floats: coverage masks, height fields, alpha.
struct plane {
    int width;
    int height;
    std::vector<float> v;   // row-major, top row first
};

// Linear-ish RGB in 0..1 (values outside are clamped on output).
struct picture {
    int width;
    int height;
    std::vector<colour> px;   // row-major, top row first
};

// ---- the palette: cold slate and teal shadows, bone highlights, amber and ember accents
constexpr colour INK = {0.020f, 0.024f, 0.036f};
constexpr colour DEEP = {0.070f, 0.105f, 0.150f};
constexpr colour SLATE = {0.260f, 0.345f, 0.435f};
constexpr colour TEAL = {0.200f, 0.530f, 0.540f};
constexpr colour FROST = {0.760f, 0.905f, 0.925f};
constexpr colour BONE = {0.930f, 0.885f, 0.790f};
constexpr colour AMBER = {0.960f, 0.610f, 0.210f};
constexpr colour EMBER = {0.640f, 0.190f, 0.090f};
constexpr colour WHITE = {1.0f, 1.0f, 1.0f};
constexpr colour BLACK = {0.0f, 0.0f, 0.0f};

// A gradient map: stops at evenly spaced positions 0..1.
struct ramp {
    const colour* stops;
    int count;
};

float clamp01(float x);
float smoothstep(float e0, float e1, float x);
colour mix(colour a, colour b, float t);
colour scale(colour c, float k);
colour add(colour a, colour b);
colour ramp_at(ramp r, float t);   // t clamped to 0..1

picture make_picture(int width, int height, colour fill);
plane make_plane(int width, int height, float fill);
colour& at(picture& p, int x, int y);
float& at(plane& p, int x, int y);
float plane_wrapped(const plane& p, int x, int y);                 // wraps both axes
float plane_clamped(const plane& p, int x, int y);                 // edge texels repeat
float sample_plane(const plane& p, float x, float y, bool wrap);   // bilinear, texel units

// Separable gaussian; wrap for tileable pictures, clamp otherwise.
void blur_plane(plane& p, float sigma, bool wrap);
void blur_picture(picture& p, float sigma, bool wrap);
// Resamples by area averaging (any size to any size).
picture resize_picture(const picture& p, int width, int height);
// Copies src into dst with its top-left corner at (x, y), clipped.
void paste_picture(picture& dst, const picture& src, int x, int y);
// Blends colour c into dst over the mask placed at (x, y), weighted by alpha.
void paint_mask(picture& dst, const plane& mask, int x, int y, colour c, float alpha);
// Adds colour c scaled by the mask placed at (x, y).
void add_mask(picture& dst, const plane& mask, int x, int y, colour c, float alpha);
// Grey picture of a plane (for alpha images whose red channel is read).
picture grey_picture(const plane& p);
// Fine luminance grain, deterministic by seed; keeps pictures from looking airbrushed.
void add_grain(picture& p, float amount, uint32_t seed);

// 8-bit RGB, top row first, rounded and clamped.
std::vector<uint8_t> picture_bytes(const picture& p);
// Baseline JPEG, three components, no chroma subsampling, optimised Huffman tables.
void write_jpeg(const picture& p, const std::string& path, int quality);
void write_png(const picture& p, const std::string& path);

// Sets texel (x, y) of a row-major array to f(u, v) at the texel centre, u and v in 0..1.
template <typename T, typename F>
void fill_by_uv(std::vector<T>& texels, int width, int height, F f) {
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            texels[static_cast<size_t>(y) * width + x] = f((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                                           (static_cast<float>(y) + 0.5f) / static_cast<float>(height));
}

template <typename F>
picture paint_picture(int width, int height, F f) {
    picture p = make_picture(width, height, BLACK);
    fill_by_uv(p.px, width, height, f);
    return p;
}

template <typename F>
plane paint_plane(int width, int height, F f) {
    plane p = make_plane(width, height, 0.0f);
    fill_by_uv(p.v, width, height, f);
    return p;
}
