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
static const colour LINING_STOPS[] = {INK, {0.30f, 0.09f, 0.07f}, SLATE, TEAL, {0.62f, 0.80f, 0.78f}, BONE};
static constexpr ramp STONE_RAMP = {STONE_STOPS, 5};
static constexpr ramp WARM_RAMP = {WARM_STOPS, 5};
static constexpr ramp COLD_RAMP = {COLD_STOPS, 4};
static constexpr ramp FLESH_RAMP = {FLESH_STOPS, 5};
static constexpr ramp LINING_RAMP = {LINING_STOPS, 6};

picture make_noise1()
{
    picture p = paint_picture(SURFACE, SURFACE, [](float u, float v) {
        float d = 0.5f + 0.75f * tile_fbm(u, v, 3, 6, 0.55f, 11);
        float cool = smoothstep(-0.15f, 0.25f, tile_fbm(u, v, 2, 4, 0.5f, 12));
        float wisps = tile_ridged(u + 0.05f * tile_noise(u * 4, v * 4, 4, 13), v, 6, 4, 14);
        float w = clamp01(d + 0.25f * (wisps - 0.5f));
        colour warm = ramp_at(WARM_RAMP, w);
        colour cold = ramp_at(COLD_RAMP, w * 0.9f);
        return mix(warm, cold, cool * 0.6f);
    });
    add_grain(p, 0.02f, 15);
    return p;
}

picture make_stone()
{
    picture p = paint_picture(SURFACE, SURFACE, [](float u, float v) {
        float base = tile_fbm(u, v, 4, 6, 0.55f, 21);
        float veins = tile_ridged(u + 0.06f * tile_noise(u * 3, v * 3, 3, 22), v, 3, 5, 23);
        cell_sample grain = tile_cells(u, v, 64, 24);
        float fleck = (grain.id & 7U) == 0 ? smoothstep(0.45f, 0.15f, grain.f1) : 0.0f;
        float crack = smoothstep(0.90f, 0.975f, veins);
        float t = 0.50f + 0.28f * base - 0.10f * (grain.f2 - grain.f1);
        colour c = ramp_at(STONE_RAMP, t);
        colour fleck_colour = (grain.id & 64U) ? mix(TEAL, FROST, 0.4f) : mix(AMBER, BONE, 0.5f);
        c = mix(c, fleck_colour, fleck * 0.55f);
        c = scale(c, 1.0f - 0.65f * crack);
        return c;
    });
    add_grain(p, 0.035f, 25);
    return p;
}

picture make_suolib()
{
    picture p = paint_picture(SURFACE, SURFACE, [](float u, float v) {
        float wu = u + 0.035f * tile_fbm(u, v, 4, 3, 0.5f, 31);
        float wv = v + 0.035f * tile_fbm(u, v, 4, 3, 0.5f, 32);
        cell_sample c = tile_cells(wu, wv, 9, 33);
        float wall = smoothstep(0.02f, 0.22f, c.f2 - c.f1);
        float dome = clamp01(1.0f - c.f1 * 0.9f);
        float tone = 0.25f + 0.08f * static_cast<float>(c.id & 3U);
        float speckle = tile_fbm(u, v, 32, 3, 0.5f, 34);
        float t = wall * (tone + 0.45f * dome + 0.12f * speckle);
        colour col = ramp_at(FLESH_RAMP, t);
        float vein = 1.0f - wall;
        return mix(col, mix(DEEP, TEAL, 0.35f), vein * 0.8f);
    });
    add_grain(p, 0.025f, 35);
    return p;
}

// Folded lining: ridges bent by a slow warp; bright = raised.
static float suolib2_height(float u, float v)
{
    float wu = u + 0.07f * tile_fbm(u, v, 2, 4, 0.5f, 41);
    float wv = v + 0.07f * tile_fbm(u, v, 2, 4, 0.5f, 42);
    float folds = tile_ridged(wu, wv, 4, 5, 43);
    float bumps = 0.5f + 0.5f * tile_fbm(u, v, 16, 3, 0.5f, 44);
    return clamp01(0.85f * folds + 0.2f * bumps - 0.05f);
}

static plane suolib2_heights()
{
    return paint_plane(SURFACE, SURFACE, [](float u, float v) { return suolib2_height(u, v); });
}

picture make_suolib2()
{
    plane h = suolib2_heights();
    plane cavity = h;
    blur_plane(cavity, 6.0f, true);
    picture p = make_picture(SURFACE, SURFACE, BLACK);
    for (size_t i = 0; i < p.px.size(); i++) {
        float occlusion = clamp01(0.6f + 2.0f * (h.v[i] - cavity.v[i]));
        p.px[i] = scale(ramp_at(LINING_RAMP, h.v[i] * 0.95f + 0.03f), 0.55f + 0.55f * occlusion);
    }
    add_grain(p, 0.02f, 45);
    return p;
}

picture make_suolin2()
{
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

picture make_metal()
{
    plane brushed = paint_plane(SURFACE, SURFACE, [](float u, float v) {
        return 0.6f * tile_noise_xy(u * 2, v * 160, 2, 160, 51) + 0.4f * tile_noise_xy(u * 4, v * 320, 4, 320, 52);
    });
    picture p = paint_picture(SURFACE, SURFACE, [&](float u, float v) {
        int x = static_cast<int>(u * SURFACE), y = static_cast<int>(v * SURFACE);
        float sheen = 0.5f + 0.5f * tile_fbm(u, v, 2, 3, 0.5f, 53);
        float streak = at(brushed, x, y);
        // Panels of a quarter tile, seams and rivets along their edges.
        float pu = std::fmod(u * 4.0f, 1.0f), pv = std::fmod(v * 2.0f, 1.0f);
        float edge = std::min(std::min(pu, 1.0f - pu) * 2.0f, std::min(pv, 1.0f - pv));
        float seam = 1.0f - smoothstep(0.004f, 0.012f, edge);
        float ru = std::fmod(pu * 6.0f, 1.0f) - 0.5f, rv = std::min(pv, 1.0f - pv) - 0.035f;
        float rivet = smoothstep(0.018f, 0.010f, std::sqrt(ru * ru / 36.0f * 16.0f + rv * rv));
        float wear = smoothstep(0.55f, 0.85f, 0.5f + 0.5f * tile_fbm(u, v, 6, 4, 0.6f, 54));
        float l = 0.50f + 0.22f * sheen + 0.07f * streak;
        colour c = mix(mix(SLATE, FROST, l), BONE, 0.25f * sheen);
        c = scale(c, l + 0.25f);
        c = mix(c, mix(EMBER, AMBER, 0.3f), wear * 0.35f);
        c = scale(c, 1.0f - 0.55f * seam);
        c = mix(c, mix(FROST, WHITE, 0.5f), rivet * 0.7f);
        return c;
    });
    add_grain(p, 0.02f, 55);
    return p;
}

picture_pair make_skysphere()
{
    const int w = 1024, h = 512;
    picture colour_layer = paint_picture(w, h, [](float u, float v) {
        float lat = v;  // 0 = zenith, 1 = nadir
        float glow = std::exp(-std::pow((lat - 0.52f) / 0.09f, 2.0f));
        float band = 0.5f + 0.5f * tile_fbm(u, lat * 0.25f, 6, 4, 0.5f, 61);
        colour c = mix(DEEP, TEAL, smoothstep(0.1f, 0.5f, lat));
        c = mix(c, FROST, band * 0.6f);
        return mix(c, mix(AMBER, BONE, 0.35f), glow * (0.5f + 0.5f * band));
    });
    picture alpha = grey_picture(paint_plane(w, h, [](float u, float v) {
        float streaks = 0.5f + 0.5f * tile_fbm(u, v * 0.25f, 8, 6, 0.55f, 62);
        float puffs = 0.5f + 0.5f * tile_fbm(u, v, 4, 5, 0.5f, 63);
        float cloud = smoothstep(0.42f, 0.78f, 0.65f * streaks + 0.35f * puffs);
        float keep = smoothstep(0.04f, 0.25f, v) * smoothstep(0.92f, 0.62f, v);
        return clamp01(cloud * keep * 1.1f);
    }));
    return {colour_layer, alpha};
}

picture make_olay2()
{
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
