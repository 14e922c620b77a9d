// field_scene.h -- the particle field under turning sky domes, its ripple, impacts and a hundred explosions
#pragma once

// a: animation time, b: event time (patterns), c: energy. Leaves fog on and the modelview squashed.
void draw_field_scene(float a, float b, float c);
