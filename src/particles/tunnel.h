// tunnel.h -- the twisting, program-lit tube seen from inside, with metal debris streaming past the camera
#pragma once
#include "render/render_state.h"

// t: scene time (patterns); variant 1 orbits, others look forward; roll_variant is 0 in the show;
// brightness goes to the wall program's "bri".
void draw_tunnel_scene(float t, int variant, int roll_variant, float brightness);
// 60 pieces wrapped in a box of half-size 10 x box around eye, drifting by drift per 20 time units.
void draw_debris_field(float t, const camera& view, const float eye[3], const float centre[3], const float drift[3],
                       const float box[3], float size);
