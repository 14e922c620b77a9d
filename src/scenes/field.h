// field.h -- the particle field under turning sky domes, its ripple, impacts and a hundred explosions
#pragma once
#include "resources/loader.h"
#include <cstdint>

// Drawing shortcuts the frame's plan chose; each but the last leaves the picture as the plain drawing makes it.
struct field_shortcuts {
    bool early_fill;                 // the fill drawn so far handed to the renderer's threads before CPU work
    bool sky_behind_floor;           // the domes drawn after the floor, so what it covers is never shaded
    bool particle_depth_unwritten;   // no burst follows to read the particles' depth
    // Not picture-keeping: the particles and bursts drawn into the half-resolution layer (half_layer.h, which
    // must be ready) and composited.
    bool half_res_particles;
};

// The working copies of the rest field (resources/loader.h) the scene animates and hands the particle engine; written
// by draw_field_scene every frame and by rest_field_particles, read by the engine within the frame.
extern float field_positions[field_particle_capacity][3];
extern float field_rotations[field_particle_capacity];
extern float field_sizes[field_particle_capacity];
// The working copies as loading leaves the field: the rest positions and sizes, rotation sin(27.9741 i).
void rest_field_particles();

// The scene's parts, each a step of the frame's plan, drawn in this order but for the floor, which comes before the
// sky when the domes are drawn behind it.
enum field_part : uint8_t {
    FIELD_ARRAYS,      // the background fill, the camera, the particles' working arrays
    FIELD_SKY,         // the turning domes
    FIELD_FLOOR,       // the reflecting floor
    FIELD_PARTICLES,   // the sprites
    FIELD_BURSTS,      // the explosions (and the half-resolution layer laid over the picture)
    field_part_count
};
extern const char* const field_part_names[field_part_count];

// a: animation time, b: event time (patterns), light: the particles' colour scale, the energy after
// field_energy_dip. The parts of one frame are drawn with the same values, in their order.
void draw_field_part(field_part part, float a, float b, float light, const field_shortcuts& shortcuts);
// The state the sky, the floor and the sprites draw in, for other geometry that is to cost what they cost: the
// part's textures bound as it binds them, returning the draw flags its geometry goes down with; the sprites' whole
// state, inside a push of the render state.
uint32_t bind_sky_dome_state(bool depth_tested);
uint32_t bind_floor_state();
void set_field_particle_state(const field_shortcuts& shortcuts);
// Every part in order. Leaves fog on and the modelview squashed.
void draw_field_scene(float a, float b, float light, const field_shortcuts& shortcuts = {});
void forget_field_scene();   // before the show closes: the next show's field is scheduled anew

// The closed-form parts, pure so they can be checked without GL.

float field_energy_dip(float b, float c);   // c, dipping to 8 % at b = 1.8

struct field_flash {
    float sky[4];     // background and fog colour
    float far_fog;    // fog end for the sky domes and the floor
    float near_fog;   // fog end for the particles
};
field_flash field_start_flash(float b, float c);   // white-green flash fading out over b = 0..1/3

// Raise of a particle at (x, z) by the ripple ring; 0 outside the ring or when no ripple runs.
float field_ripple_height(float b, float x, float z);

// The impact records ordered by start time, so a frame finds its open ones without scanning all of them.
struct field_impact_schedule {
    field_impact records[field_impact_count];
    int original[field_impact_count];   // record number before sorting; open records are applied in this order
    int count;
    float longest;   // largest duration
};
void schedule_field_impacts(const field_impact* records, int count, field_impact_schedule* schedule);
// Dents (b <= 4) or blasts (b > 4) by every record with 0 < start - b < duration; returns how many were open.
int apply_field_impacts(const field_impact_schedule& schedule, float b, const float (*base_positions)[3],
                        const float* base_sizes, float (*positions)[3], float* sizes, int particle_count);

float field_sky_dome_angle(int dome, float a);   // degrees about the vertical, dome 0..6
bool field_burst_drawn(int burst, float a);      // burst 0..99 has started by a
bool field_bursts_live(float a);                 // some started burst still draws something at a
