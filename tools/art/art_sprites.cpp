// art_sprites.cpp -- sprite atlases (fire, dust) whose columns are blur levels, and the field sprite
#include <algorithm>
#include <cmath>

#include "art_generators.h"
#include "art_noise.h"

static constexpr int ATLAS = 512;
static constexpr int CELLS = 8;
static constexpr int CELL = ATLAS / CELLS;

static const colour FIRE_STOPS[] = {{0.16f, 0.03f, 0.02f}, EMBER, AMBER, {1.0f, 0.86f, 0.55f}, WHITE};
static constexpr ramp FIRE_RAMP = {FIRE_STOPS, 5};

// Density of a billowing puff in one cell: a few gaussian lobes, edged by turbulence.
static plane puff_density(int variant, float radius, float lobes_spread, uint32_t seed)
{
    random_stream r = {seed * 7919ULL + static_cast<uint64_t>(variant)};
    float lx[6], ly[6], lr[6];
    for (int i = 0; i < 6; i++) {
        float a = next_range(r, 0.0f, 6.2831853f), d = next_range(r, 0.0f, lobes_spread);
        lx[i] = std::cos(a) * d;
        ly[i] = std::sin(a) * d;
        lr[i] = next_range(r, 0.45f, 0.8f);
    }
    uint32_t noise_seed = seed + 17U * static_cast<uint32_t>(variant);
    return paint_plane(CELL, CELL, [&](float u, float v) {
        float x = (u - 0.5f) * CELL / radius, y = (v - 0.5f) * CELL / radius;
        float n = tile_fbm(u, v, 4, 4, 0.55f, noise_seed);
        float sum = 0.0f;
        for (int i = 0; i < 6; i++) {
            float dx = x - lx[i], dy = y - ly[i];
            sum += std::exp(-(dx * dx + dy * dy) / (lr[i] * lr[i]));
        }
        return clamp01(smoothstep(0.25f, 0.9f, sum + 0.45f * n));
    });
}

// Fades everything within a few texels of the cell border so mipmaps and blur never bleed.
static float cell_window(int x, int y)
{
    float cx = std::fabs(static_cast<float>(x) + 0.5f - CELL * 0.5f);
    float cy = std::fabs(static_cast<float>(y) + 0.5f - CELL * 0.5f);
    float r = std::sqrt(cx * cx + cy * cy);
    return smoothstep(CELL * 0.5f - 1.0f, CELL * 0.5f - 6.0f, std::max(r * 0.8f, std::max(cx, cy)));
}

// Writes one variant's cells: column c is the sprite blurred by c levels; colour is blurred
// premultiplied so blurred edges keep the sprite's own colour.
static void put_blur_row(picture& colour_out, plane& alpha_out, int row, const picture& colour_in,
                         const plane& alpha_in, colour outer)
{
    for (int col = 0; col < CELLS; col++) {
        float sigma = 0.95f * static_cast<float>(col);
        plane a = alpha_in;
        picture pre = colour_in;
        for (size_t i = 0; i < pre.px.size(); i++)
            pre.px[i] = scale(pre.px[i], a.v[i]);
        blur_plane(a, sigma, false);
        blur_picture(pre, sigma, false);
        for (int y = 0; y < CELL; y++)
            for (int x = 0; x < CELL; x++) {
                size_t i = static_cast<size_t>(y) * CELL + x;
                float w = a.v[i];
                colour c = w > 1e-3f ? scale(pre.px[i], 1.0f / w) : outer;
                c = mix(outer, c, smoothstep(0.0f, 0.02f, w));
                at(colour_out, col * CELL + x, row * CELL + y) = c;
                at(alpha_out, col * CELL + x, row * CELL + y) = w * cell_window(x, y);
            }
    }
}

picture_pair make_fire_atlas()
{
    picture colour_out = make_picture(ATLAS, ATLAS, FIRE_STOPS[0]);
    plane alpha_out = make_plane(ATLAS, ATLAS, 0.0f);
    for (int row = 0; row < CELLS; row++) {
        float heat = static_cast<float>(row) / (CELLS - 1);
        plane a = puff_density(row, 9.0f + 1.3f * row, 0.55f + 0.05f * row, 81);
        picture c = make_picture(CELL, CELL, BLACK);
        for (size_t i = 0; i < a.v.size(); i++) {
            float t = std::pow(a.v[i], 0.8f) * (0.45f + 0.55f * heat) + 0.1f * heat;
            c.px[i] = ramp_at(FIRE_RAMP, t);
        }
        put_blur_row(colour_out, alpha_out, row, c, a, FIRE_STOPS[0]);
    }
    return {colour_out, grey_picture(alpha_out)};
}

picture make_dust_atlas()
{
    picture colour_out = make_picture(ATLAS, ATLAS, BLACK);
    plane alpha_out = make_plane(ATLAS, ATLAS, 0.0f);
    for (int row = 0; row < CELLS; row++) {
        plane a = puff_density(row, 10.0f + 1.1f * row, 0.75f, 91);
        for (float& x : a.v)
            x *= 0.85f;
        picture c = make_picture(CELL, CELL, BLACK);
        put_blur_row(colour_out, alpha_out, row, c, a, BLACK);
    }
    // Red carries the alpha; green and blue give the dust a warm grey that cools where thin.
    for (size_t i = 0; i < colour_out.px.size(); i++) {
        float a = alpha_out.v[i];
        colour_out.px[i] = {a, 0.10f + 0.78f * a, 0.14f + 0.66f * a};
    }
    return colour_out;
}

picture make_field_sprite()
{
    const int size = 256;
    return paint_picture(size, size, [](float u, float v) {
        float x = (u - 0.5f) * 2.0f, y = (v - 0.5f) * 2.0f;
        float r2 = x * x + y * y;
        float a = r2 >= 1.0f ? 0.0f : std::pow(1.0f - r2, 1.6f);
        float core = std::exp(-r2 / 0.05f);
        float g = clamp01(std::pow(a, 0.85f) + 0.15f * core);
        float b = clamp01(std::pow(a, 0.7f) + 0.2f * core);
        return colour{a, g, b};
    });
}
