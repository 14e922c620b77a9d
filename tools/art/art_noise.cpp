// art_noise.cpp -- hashing and noise; integer hashes keep every build byte-identical
#include "art_noise.h"

#include <cmath>

// Lattice coordinates and a seed are mixed by integer hashes into repeatable values, and the
// gradient noise, octave sums and cell patterns are built on those. Patterns tile because cell
// indices are wrapped to the period before hashing, so opposite edges read the same values. These
// functions keep no state. The random stream at the end is different: its state sits with the
// caller and moves on with each draw, so changing the order or number of draws changes the results
// that follow.
uint32_t hash_u32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Mixing y and seed before x joins keeps (x, y) and (y, x) from simply mirroring each other. The
// casts to unsigned make negative coordinates wrap in a defined way.
static uint32_t hash_point(int x, int y, uint32_t seed) {
    return hash_u32(static_cast<uint32_t>(x) * 0x9e3779b1U ^ hash_u32(static_cast<uint32_t>(y) + seed * 0x85ebca77U));
}

// A float holds 24 bits exactly, so the largest result is 16777215 / 16777216, still below 1.
float hash_unit(int x, int y, uint32_t seed) { return static_cast<float>(hash_point(x, y, seed) >> 8) / 16777216.0f; }

// The % operator keeps the sign of i, hence the second step: for i = -1 and n = 8 it gives -1 + 8
// = 7. n must be positive.
static int wrap(int i, int n) { return ((i % n) + n) % n; }

static float gradient_dot(int ix, int iy, int px, int py, uint32_t seed, float dx, float dy) {
    uint32_t h = hash_point(wrap(ix, px), wrap(iy, py), seed);
    // Scales the 24-bit value to a full turn, so the gradient is a unit vector in a hashed
    // direction.
    float a = static_cast<float>(h >> 8) * (6.28318531f / 16777216.0f);
    return std::cos(a) * dx + std::sin(a) * dy;
}

// Slope and curvature are zero at t = 0 and t = 1, which hides the seams between lattice cells.
static float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float tile_noise(float x, float y, int period, uint32_t seed) { return tile_noise_xy(x, y, period, period, seed); }

float tile_noise_xy(float x, float y, int period_x, int period_y, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float dx = x - fx, dy = y - fy;
    float n00 = gradient_dot(ix, iy, period_x, period_y, seed, dx, dy);
    float n10 = gradient_dot(ix + 1, iy, period_x, period_y, seed, dx - 1.0f, dy);
    float n01 = gradient_dot(ix, iy + 1, period_x, period_y, seed, dx, dy - 1.0f);
    float n11 = gradient_dot(ix + 1, iy + 1, period_x, period_y, seed, dx - 1.0f, dy - 1.0f);
    float u = fade(dx), v = fade(dy);
    float a = n00 + (n10 - n00) * u;
    float b = n01 + (n11 - n01) * u;
    // With unit gradients the blend peaks near 0.707, so the square root of 2 brings it to about
    // -1..1.
    return 1.41421356f * (a + (b - a) * v);
}

float tile_fbm(float u, float v, int period, int octaves, float gain, uint32_t seed) {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int o = 0; o < octaves; o++) {
        // Coordinates are scaled by the same period that wraps them, so each octave fits a whole
        // number of cells into the unit square and still tiles.
        sum += amp * tile_noise(u * period, v * period, period, seed + 101U * o);
        norm += amp;
        amp *= gain;
        period *= 2;
    }
    // Dividing by the summed amplitudes keeps the range whatever the octave count; gain 0.5 over
    // three octaves gives 1.75. At least one octave is needed, or norm stays zero.
    return sum / norm;
}

float tile_ridged(float u, float v, int period, int octaves, uint32_t seed) {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int o = 0; o < octaves; o++) {
        float n = 1.0f - std::fabs(tile_noise(u * period, v * period, period, seed + 131U * o));
        sum += amp * n * n;
        norm += amp;
        amp *= 0.5f;
        period *= 2;
    }
    return sum / norm;
}

cell_sample tile_cells(float u, float v, int period, uint32_t seed) {
    float x = u * period, y = v * period;
    int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    cell_sample best = {1e9f, 1e9f, 0};
    // Two rings of neighbours: the second-nearest point can lie two cells away.
    for (int j = -2; j <= 2; j++)
        for (int i = -2; i <= 2; i++) {
            int gx = cx + i, gy = cy + j;
            // The hash uses the wrapped cell but the position uses the unwrapped one, so a
            // neighbour across the edge has its twin's point at the right distance.
            int wx = wrap(gx, period), wy = wrap(gy, period);
            // Points kept off the cell borders, so no cell shrinks to a sliver.
            float px = gx + 0.12f + 0.76f * hash_unit(wx, wy, seed);
            float py = gy + 0.12f + 0.76f * hash_unit(wx, wy, seed + 7);
            float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            // A new nearest point pushes the old one down to second place. f2 - f1 therefore
            // shrinks to zero on the border between two cells.
            if (d < best.f1) {
                best.f2 = best.f1;
                best.f1 = d;
                best.id = hash_point(wx, wy, seed + 13);
            } else if (d < best.f2) {
                best.f2 = d;
            }
        }
    return best;
}

float next_unit(random_stream& r) {
    uint64_t z = (r.state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<float>(z >> 40) / 16777216.0f;
}

float next_range(random_stream& r, float lo, float hi) { return lo + (hi - lo) * next_unit(r); }
