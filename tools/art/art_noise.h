// art_noise.h -- deterministic hashing, tileable noise and cell patterns for the generators
#pragma once

#include <cstdint>

uint32_t hash_u32(uint32_t x);
// Uniform in [0, 1) for an integer lattice point.
float hash_unit(int x, int y, uint32_t seed);

// Gradient noise in about -1..1, periodic with `period` lattice cells on both axes.
float tile_noise(float x, float y, int period, uint32_t seed);
// The same with a period of its own on each axis (streaks, bands).
float tile_noise_xy(float x, float y, int period_x, int period_y, uint32_t seed);
// Sum of octaves over unit coordinates (u, v in 0..1 tile once); base period in cells, about -1..1.
float tile_fbm(float u, float v, int period, int octaves, float gain, uint32_t seed);
// Ridged octaves (sharp creases where the noise crosses zero), 0..1.
float tile_ridged(float u, float v, int period, int octaves, uint32_t seed);

// Nearest and second-nearest feature distances of a periodic cell pattern (unit coordinates).
struct cell_sample {
    float f1, f2;   // distances in cell units
    uint32_t id;    // hash of the nearest cell
};
cell_sample tile_cells(float u, float v, int period, uint32_t seed);

// Sequential generator for placements (splitmix64).
struct random_stream {
    uint64_t state;
};
float next_unit(random_stream& r);   // [0, 1)
float next_range(random_stream& r, float lo, float hi);
