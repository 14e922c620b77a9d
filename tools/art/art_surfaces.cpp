// art_surfaces.cpp -- tileable surfaces (stone, organic linings, metal, noise), the sky layer and the overlay
#include <algorithm>
#include <cmath>

#include "art_generators.h"
#include "art_noise.h"

static constexpr int SURFACE = 512;

static const colour STONE_STOPS[] = {INK, DEEP, SLATE, {0.55f, 0.58f, 0.60f}, BONE};
static const colour WARM_STOPS[] = {INK, {0.22f, 0.07f, 0.05f}, EMBER, AMBER, BONE};
static const colour COLD_STOPS[] = {INK, DEEP, TEAL, FROST};
static const colour FLESH_STOPS[] = {INK, EMBER, {0.86f, 0.46f, 0.30f}, {0.96f, 0.76f, 0.58f}, BONE};
// Warm lining: the tunnel's wall against its bluish fog, so the depth reads as a change of colour.
static const colour LINING_STOPS[] = {
    INK, {0.30f, 0.09f, 0.07f}, {0.52f, 0.22f, 0.17f}, {0.78f, 0.48f, 0.36f}, {0.93f, 0.76f, 0.64f}, BONE};
static constexpr ramp STONE_RAMP = {STONE_STOPS, 5};
static constexpr ramp WARM_RAMP = {WARM_STOPS, 5};
static constexpr ramp COLD_RAMP = {COLD_STOPS, 4};
static constexpr ramp FLESH_RAMP = {FLESH_STOPS, 5};
static constexpr ramp LINING_RAMP = {LINING_STOPS, 6};

// Swirled smoke: domain-warped clouds with bright filaments, warm where dense and teal in the voids;
// red follows the density, so as alpha the voids are clear.
picture make_noise1() {
    picture p = paint_picture(SURFACE, SURFACE, [](float u, float v) {
        float qu = tile_fbm(u, v, 2, 4, 0.5f, 11), qv = tile_fbm(u, v, 2, 4, 0.5f, 12);
        float wu = u + 0.12f * qu, wv = v + 0.12f * qv;
        float d = clamp01(0.5f + 0.8f * tile_fbm(wu, wv, 3, 6, 0.55f, 13));
        float filaments = tile_ridged(wu + 0.05f * qv, wv, 5, 4, 14);
        colour warm = ramp_at(WARM_RAMP, d);
        colour cold = ramp_at(COLD_RAMP, 0.35f + 0.5f * d);
        colour c = mix(cold, warm, smoothstep(0.3f, 0.7f, d));
        return add(c, scale(mix(FROST, BONE, d), 0.45f * std::pow(filaments, 6.0f)));
    });
    add_grain(p, 0.02f, 15);
    return p;
}

// Flagstone: plates of slate split by thin cracks, each plate its own tone, with strata, pits and lichen.
picture make_stone() {
    picture p = paint_picture(SURFACE, SURFACE, [](float u, float v) {
        float wu = u + 0.03f * tile_fbm(u, v, 3, 3, 0.5f, 21), wv = v + 0.03f * tile_fbm(u, v, 3, 3, 0.5f, 22);
        cell_sample plate = tile_cells(wu, wv, 5, 23);
        float edge = plate.f2 - plate.f1;
        float crack = 1.0f - smoothstep(0.012f, 0.04f, edge);
        float worn = 1.0f - smoothstep(0.04f, 0.16f, edge);
        float tone = 0.36f + 0.22f * static_cast<float>(plate.id % 5U) / 4.0f;
        float mottle = 0.14f * tile_fbm(u, v, 6, 5, 0.55f, 24);
        float strata = 0.035f * std::sin(6.2831853f * (12.0f * v + 0.8f * tile_fbm(u, v, 2, 3, 0.5f, 25)));
        cell_sample pit = tile_cells(u, v, 48, 26);
        float pits = (pit.id & 15U) == 0 ? smoothstep(0.3f, 0.05f, pit.f1) * 0.7f : 0.0f;
        float lichen = smoothstep(0.12f, 0.35f, tile_fbm(u, v, 4, 5, 0.6f, 27)) *
                       smoothstep(0.2f, 0.6f, 0.5f + 0.5f * tile_noise(u * 64, v * 64, 64, 28));
        colour c = ramp_at(STONE_RAMP, tone + mottle + strata + 0.08f * worn);
        c = mix(c, (plate.id & 8U) ? mix(AMBER, BONE, 0.45f) : mix(TEAL, FROST, 0.3f), 0.45f * lichen);
        c = scale(c, (1.0f - 0.75f * crack) * (1.0f - 0.5f * pits));
        return c;
    });
    add_grain(p, 0.04f, 29);
    return p;
}

// Tissue: domed cells with fibres, parted by dark teal veins.
picture make_suolib() {
    picture p = paint_picture(SURFACE, SURFACE, [](float u, float v) {
        float wu = u + 0.04f * tile_fbm(u, v, 4, 3, 0.5f, 31);
        float wv = v + 0.04f * tile_fbm(u, v, 4, 3, 0.5f, 32);
        cell_sample c = tile_cells(wu, wv, 8, 33);
        float wall = smoothstep(0.03f, 0.14f, c.f2 - c.f1);
        float dome = 1.0f - clamp01(c.f1 / 0.8f) * clamp01(c.f1 / 0.8f);
        float variety = 0.08f * static_cast<float>(c.id % 4U);
        float fibres = tile_ridged(wu * 1.0f, wv, 16, 3, 34);
        float t = 0.30f + 0.38f * dome + variety + 0.14f * fibres;
        colour col = ramp_at(FLESH_RAMP, t * (0.55f + 0.45f * wall));
        col = mix(col, WHITE, 0.4f * std::pow(dome, 8.0f) * wall);
        colour vein = mix(DEEP, TEAL, 0.3f + 0.3f * fibres);
        // Kept below mid-grey on the whole: the rings add it on top of the stone, and the glow squares it.
        return scale(mix(col, vein, (1.0f - wall) * 0.85f), 0.55f);
    });
    add_grain(p, 0.025f, 35);
    return p;
}

// Folded lining: soft ridges running across the tube and a net of warped creases over fine bumps;
// bright = raised.
static float suolib2_height(float u, float v) {
    float bend = tile_fbm(u, v, 2, 4, 0.5f, 41);
    float folds = 0.5f + 0.5f * std::sin(6.2831853f * (5.0f * v + 0.9f * bend));
    float wu = u + 0.07f * bend, wv = v + 0.07f * tile_fbm(u, v, 2, 4, 0.5f, 42);
    float creases = std::pow(tile_ridged(wu, wv, 4, 5, 43), 1.5f);
    float bumps = 0.5f + 0.5f * tile_fbm(u, v, 32, 2, 0.5f, 44);
    return clamp01(0.4f * folds + 0.55f * creases + 0.08f * bumps);
}

static plane suolib2_heights() {
    return paint_plane(SURFACE, SURFACE, [](float u, float v) { return suolib2_height(u, v); });
}

picture make_suolib2() {
    plane h = suolib2_heights();
    plane cavity = h;
    blur_plane(cavity, 6.0f, true);
    picture p = make_picture(SURFACE, SURFACE, BLACK);
    for (size_t i = 0; i < p.px.size(); i++) {
        float occlusion = clamp01(0.6f + 2.0f * (h.v[i] - cavity.v[i]));
        p.px[i] = scale(ramp_at(LINING_RAMP, 0.12f + 0.8f * h.v[i]), 0.55f + 0.55f * occlusion);
    }
    add_grain(p, 0.02f, 45);
    return p;
}

picture make_suolin2() {
    plane h = suolib2_heights();
    blur_plane(h, 0.8f, true);
    picture p = make_picture(SURFACE, SURFACE, BLACK);
    const float depth = 6.0f;
    for (int y = 0; y < SURFACE; y++)
        for (int x = 0; x < SURFACE; x++) {
            float ds = (plane_wrapped(h, x + 1, y) - plane_wrapped(h, x - 1, y)) * 0.5f * depth;
            float dt = (plane_wrapped(h, x, y + 1) - plane_wrapped(h, x, y - 1)) * 0.5f * depth;
            float len = std::sqrt(ds * ds + dt * dt + 1.0f);
            at(p, x, y) = {0.5f - 0.5f * ds / len, 0.5f - 0.5f * dt / len, 0.5f + 0.5f / len};
        }
    return p;
}

// Brushed steel plates with bevelled seams, rivet rows, scratches and rust creeping from the seams;
// mid-bright and bluish so it still reads as metal when used as a dot-3 normal or a sphere map.
picture make_metal() {
    plane brushed = paint_plane(SURFACE, SURFACE, [](float u, float v) {
        return 0.6f * tile_noise_xy(u * 2, v * 160, 2, 160, 51) + 0.4f * tile_noise_xy(u * 4, v * 320, 4, 320, 52);
    });
    picture p = paint_picture(SURFACE, SURFACE, [&](float u, float v) {
        int x = static_cast<int>(u * SURFACE), y = static_cast<int>(v * SURFACE);
        float sheen = 0.5f + 0.5f * tile_fbm(u, v, 2, 3, 0.5f, 53);
        float pu = std::fmod(u * 2.0f, 1.0f), pv = std::fmod(v * 2.0f, 1.0f);
        float edge = std::min(std::min(pu, 1.0f - pu), std::min(pv, 1.0f - pv));
        float seam = 1.0f - smoothstep(0.003f, 0.008f, edge);
        float bevel = smoothstep(0.008f, 0.012f, edge) * (1.0f - smoothstep(0.012f, 0.02f, edge));
        // Bevels catch the light on the top and left sides of a plate.
        float lit_side = (edge == pu || edge == pv) ? 1.0f : -0.6f;
        float rx = (std::fmod(pu * 8.0f, 1.0f) - 0.5f) / 8.0f, ry = std::min(pv, 1.0f - pv) - 0.04f;
        float ry2 = (std::fmod(pv * 8.0f, 1.0f) - 0.5f) / 8.0f, rx2 = std::min(pu, 1.0f - pu) - 0.04f;
        float rivet_d = std::min(std::hypot(rx, ry), std::hypot(rx2, ry2));
        float rivet = smoothstep(0.016f, 0.011f, rivet_d);
        float scratch = smoothstep(0.93f, 0.99f, tile_ridged(u + v * 0.35f, v, 24, 2, 56)) * 0.6f;
        float rust =
            smoothstep(0.62f, 0.85f,
                       0.5f + 0.5f * tile_fbm(u, v, 6, 5, 0.6f, 54) + 0.15f * (1.0f - smoothstep(0.0f, 0.05f, edge)));
        float l = 0.52f + 0.2f * sheen + 0.08f * at(brushed, x, y);
        colour c = mix(mix(SLATE, FROST, l), BONE, 0.2f * sheen);
        c = scale(c, l + 0.28f);
        c = add(c, scale(FROST, 0.35f * bevel * lit_side + 0.3f * scratch));
        c = mix(c, mix(EMBER, AMBER, 0.45f * rust), rust * 0.5f);
        c = scale(c, 1.0f - 0.6f * seam);
        c = mix(c, mix(FROST, WHITE, 0.4f), rivet * 0.8f);
        return c;
    });
    add_grain(p, 0.02f, 55);
    return p;
}

// Streaky cloud layers: their alpha is the cloud density, their colour is lit from above
// (bright tops, slate undersides) over a teal sky with an amber band at the horizon.
picture_pair make_skysphere() {
    const int w = 1024, h = 512;
    plane cloud = paint_plane(w, h, [](float u, float v) {
        float streaks = 0.5f + 0.5f * tile_fbm(u, v * 2.5f, 6, 6, 0.55f, 62);
        float puffs = 0.5f + 0.5f * tile_fbm(u, v * 1.2f, 4, 5, 0.5f, 63);
        return smoothstep(0.42f, 0.78f, 0.65f * streaks + 0.35f * puffs);
    });
    plane relief = cloud;
    blur_plane(relief, 3.0f, true);
    picture colour_layer = make_picture(w, h, BLACK);
    plane alpha = make_plane(w, h, 0.0f);
    for (int y = 0; y < h; y++) {
        float v = (y + 0.5f) / h;   // 0 = zenith, 1 = nadir
        float horizon = std::exp(-std::pow((v - 0.5f) / 0.06f, 2.0f));
        colour sky = mix(mix(DEEP, TEAL, smoothstep(0.05f, 0.5f, v)), SLATE, smoothstep(0.5f, 0.8f, v));
        float keep = smoothstep(0.04f, 0.25f, v) * smoothstep(0.92f, 0.62f, v);
        for (int x = 0; x < w; x++) {
            float d = at(cloud, x, y);
            float r = at(relief, x, y);
            float lit = clamp01(3.0f * (r - sample_plane(relief, static_cast<float>(x), y - 8.0f, true)));
            float shadow = clamp01(3.0f * (r - sample_plane(relief, static_cast<float>(x), y + 8.0f, true)));
            colour c = mix(sky, FROST, 0.35f + 0.3f * d);
            c = mix(c, BONE, lit * 0.7f);
            c = mix(c, SLATE, shadow * 0.5f);
            at(colour_layer, x, y) = mix(c, mix(AMBER, BONE, 0.3f), horizon * 0.6f);
            at(alpha, x, y) = clamp01(d * keep * 1.1f);
        }
    }
    return {colour_layer, grey_picture(alpha)};
}

picture make_olay2() {
    return paint_picture(SURFACE, SURFACE, [](float u, float v) {
        float x = u - 0.5f, y = v - 0.5f;
        float r = std::sqrt(x * x + y * y);
        float core = std::exp(-r * r / 0.03f);
        float halo = std::exp(-r * r / 0.16f);
        float flare = std::exp(-y * y / 0.0004f) * std::exp(-x * x / 0.12f);
        float rays = 0.5f + 0.5f * tile_noise(std::atan2(y, x) * 3.0f / 3.14159265f + 6.0f, r * 6.0f, 6, 71);
        colour c = scale(mix(DEEP, TEAL, 0.6f), 0.5f * halo);
        c = add(c, scale(AMBER, 0.55f * halo * rays));
        c = add(c, scale(BONE, 0.9f * core));
        return add(c, scale(FROST, 0.7f * flare));
    });
}
