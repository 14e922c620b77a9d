// collage.h -- four texture layers turning and stretching over the cleared frame, in time with the bass
#pragma once

// t: demo time (patterns); a: intensity A; energy: E. first_layer false leaves out the first layer, which
// multiplies what is under it (the cleared, black frame).
void draw_collage_scene(float t, float a, float energy, bool first_layer);
