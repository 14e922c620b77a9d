// tunnel.h -- the twisting, program-lit tube seen from inside, with metal debris streaming past the camera
#pragma once
#include "render/render_state.h"

// t: scene time (patterns); variant 1 orbits, others look forward; brightness goes to the wall program's "bri".
void draw_tunnel_scene(float t, int variant, float brightness);
// 60 pieces wrapped in a box of half-size 10 x box around eye, drifting by drift per 20 time units.
void draw_debris_field(float t, const camera& view, const float eye[3], const float centre[3], const float drift[3],
                       const float box[3], float size);

// The scene's steps, for the benchmark's split; draw_tunnel_scene runs them in this order.
void update_tube(float t);   // rewrites tube_mesh from its rest copies and recompiles its list
void draw_tube_copies(float t, const camera& view, float brightness);   // the five copies through the programs

// Closed-form parts, free of GL.
constexpr int debris_piece_count = 60;
constexpr int tube_ring_count = 33;   // rings of tube_mesh, 33 vertices each
constexpr int tube_vertex_count = 1089;
extern const float tunnel_light1[3];   // towards the wall's light, in eye space before the rig's swing

float tunnel_progress(float t);   // clamp(t/8, 0, 1)^4: the roll and the fog close in over 8 units
camera tunnel_camera(float t, int variant);
float tunnel_fog_end(float t);
float tunnel_tube_time(float t);
// Rest arrays (3 floats per vertex, ring-major) to the drawn ones: scrolled texture t, twisted x and z.
void rewrite_tube(float tube_time, const float* rest_positions, const float* rest_texcoords, float* positions,
                  float* texcoords);

struct tunnel_debris_pose {
    float position[3];   // eye + offset
    float offset[3];     // inside +-10 x box on each axis
    float spin;          // turns the piece at 90 x t x spin degrees
    float scale;
};
tunnel_debris_pose debris_piece(int i, float t, const float eye[3], const float drift[3], const float box[3],
                                float size);
