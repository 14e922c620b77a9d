// art_sprites.cpp -- sprite atlases (fire, dust) whose columns are blur levels, and the field sprite
#include <algorithm>
#include <cmath>

#include "art_generators.h"
#include "art_noise.h"

static constexpr int ATLAS = 512;
static constexpr int CELLS = 8;
static constexpr int CELL = ATLAS / CELLS;

// Cold smoke through embers to a white-hot core.
static const colour FIRE_STOPS[] = {
    {0.10f, 0.09f, 0.10f}, {0.30f, 0.12f, 0.08f}, EMBER, AMBER, {1.0f, 0.86f, 0.55f}, WHITE};
static constexpr ramp FIRE_RAMP = {FIRE_STOPS, 6};

// One billowing puff in a cell: gaussian lobes eroded by turbulence; `shade` is 0..1 inside the puff,
// brighter towards the lobe centres, with cauliflower detail.
struct puff {
    plane density;
    plane shade;
};

static puff make_puff(int variant, float radius, float spread, uint32_t seed) {
    random_stream r = {seed * 7919ULL + static_cast<uint64_t>(variant)};
    const int lobes = 8;
    float lx[lobes], ly[lobes], lr[lobes];
    for (int i = 0; i < lobes; i++) {
        float a = next_range(r, 0.0f, 6.2831853f), d = i == 0 ? 0.0f : next_range(r, 0.2f, spread);
        lx[i] = std::cos(a) * d;
        ly[i] = std::sin(a) * d;
        lr[i] = i == 0 ? 0.75f : next_range(r, 0.3f, 0.55f);
    }
    uint32_t noise_seed = seed + 17U * static_cast<uint32_t>(variant);
    puff out = {make_plane(CELL, CELL, 0.0f), make_plane(CELL, CELL, 0.0f)};
    for (int y = 0; y < CELL; y++)
        for (int x = 0; x < CELL; x++) {
            float u = (x + 0.5f) / CELL, v = (y + 0.5f) / CELL;
            float px = (u - 0.5f) * CELL / radius, py = (v - 0.5f) * CELL / radius;
            float sum = 0.0f, core = 0.0f;
            for (int i = 0; i < lobes; i++) {
                float dx = px - lx[i], dy = py - ly[i];
                float g = std::exp(-(dx * dx + dy * dy) / (lr[i] * lr[i]));
                sum += g;
                core = std::max(core, g);
            }
            float turbulence = tile_fbm(u, v, 4, 5, 0.6f, noise_seed);
            float billows = tile_ridged(u, v, 6, 3, noise_seed + 5);
            at(out.density, x, y) = smoothstep(0.22f, 0.7f, sum + 0.55f * turbulence);
            at(out.shade, x, y) = clamp01(0.55f * core + 0.35f * sum + 0.35f * (billows - 0.5f) + 0.2f * turbulence);
        }
    return out;
}

// Fades everything within a few texels of the cell border so mipmaps and blur never bleed.
static float cell_window(int x, int y) {
    float cx = std::fabs(static_cast<float>(x) + 0.5f - CELL * 0.5f);
    float cy = std::fabs(static_cast<float>(y) + 0.5f - CELL * 0.5f);
    float r = std::sqrt(cx * cx + cy * cy);
    return smoothstep(CELL * 0.5f - 1.0f, CELL * 0.5f - 6.0f, std::max(r * 0.8f, std::max(cx, cy)));
}

// Writes one variant's cells: column c is the sprite blurred by c levels. Colour (when given) is
// blurred premultiplied so blurred edges keep the sprite's own colour.
static void put_blur_row(picture* colour_out, plane& alpha_out, int row, const picture* colour_in,
                         const plane& alpha_in, colour outer) {
    for (int col = 0; col < CELLS; col++) {
        float sigma = 0.95f * static_cast<float>(col);
        plane a = alpha_in;
        blur_plane(a, sigma, false);
        picture pre;
        if (colour_in) {
            pre = *colour_in;
            for (size_t i = 0; i < pre.px.size(); i++)
                pre.px[i] = scale(pre.px[i], alpha_in.v[i]);
            blur_picture(pre, sigma, false);
        }
        for (int y = 0; y < CELL; y++)
            for (int x = 0; x < CELL; x++) {
                size_t i = static_cast<size_t>(y) * CELL + x;
                float w = a.v[i];
                at(alpha_out, col * CELL + x, row * CELL + y) = w * cell_window(x, y);
                if (!colour_in)
                    continue;
                colour c = w > 1e-3f ? scale(pre.px[i], 1.0f / w) : outer;
                at(*colour_out, col * CELL + x, row * CELL + y) = mix(outer, c, smoothstep(0.0f, 0.02f, w));
            }
    }
}

picture_pair make_fire_atlas() {
    picture colour_out = make_picture(ATLAS, ATLAS, FIRE_STOPS[0]);
    plane alpha_out = make_plane(ATLAS, ATLAS, 0.0f);
    for (int row = 0; row < CELLS; row++) {
        // Low rows are smoke with a few embers, high rows hot fireballs (the effect draws them larger).
        float heat = static_cast<float>(row) / (CELLS - 1);
        puff f = make_puff(row, 12.5f + 1.2f * row, 0.9f, 81);
        picture c = make_picture(CELL, CELL, BLACK);
        for (size_t i = 0; i < c.px.size(); i++)
            c.px[i] = ramp_at(FIRE_RAMP, f.shade.v[i] * (0.35f + 0.6f * heat) + 0.08f * heat);
        put_blur_row(&colour_out, alpha_out, row, &c, f.density, FIRE_STOPS[0]);
    }
    return {colour_out, grey_picture(alpha_out)};
}

picture make_dust_atlas() {
    picture colour_out = make_picture(ATLAS, ATLAS, BLACK);
    plane alpha_out = make_plane(ATLAS, ATLAS, 0.0f);
    for (int row = 0; row < CELLS; row++) {
        puff d = make_puff(row, 12.0f + 1.0f * row, 1.1f, 91);
        for (size_t i = 0; i < d.density.v.size(); i++)
            d.density.v[i] *= 0.55f + 0.4f * d.shade.v[i];
        put_blur_row(nullptr, alpha_out, row, nullptr, d.density, BLACK);
    }
    // Red carries the alpha; green and blue give the dust a warm grey that cools where thin.
    for (size_t i = 0; i < colour_out.px.size(); i++) {
        float a = alpha_out.v[i];
        colour_out.px[i] = {a, 0.10f + 0.78f * a, 0.14f + 0.66f * a};
    }
    return colour_out;
}

// A small lit ball: shaded from the upper left with a highlight, so its turning shows and the field reads as
// many sprites instead of one flat disc. Red is its alpha, kept well below 1 so ten thousand overlapping
// sprites build up depth instead of an opaque white sheet; green and blue carry the light.
picture make_field_sprite() {
    const int size = 256;
    const float lx = -0.5f, ly = -0.55f, lz = 0.67f;   // towards the light; y grows down the rows
    const float hn = std::sqrt(lx * lx + ly * ly + (lz + 1.0f) * (lz + 1.0f));
    const float hx = lx / hn, hy = ly / hn, hz = (lz + 1.0f) / hn;   // halfway to the eye
    return paint_picture(size, size, [=](float u, float v) {
        float x = (u - 0.5f) * 2.0f, y = (v - 0.5f) * 2.0f;
        float r2 = x * x + y * y;
        if (r2 >= 1.0f)
            return colour{0.0f, 0.0f, 0.0f};
        float z = std::sqrt(1.0f - r2);
        float lambert = std::max(0.0f, x * lx + y * ly + z * lz);
        float specular = std::pow(std::max(0.0f, x * hx + y * hy + z * hz), 24.0f);
        float a = 0.42f * smoothstep(1.0f, 0.8f, std::sqrt(r2)) + 0.2f * specular;
        return colour{clamp01(a), clamp01(0.08f + 0.5f * lambert + 0.7f * specular),
                      clamp01(0.2f + 0.55f * lambert + 0.6f * specular)};
    });
}
