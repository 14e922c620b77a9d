// placeholder until the scene lands
#include "particles/tunnel.h"

void draw_tunnel_scene(float t, int variant, int roll_variant, float brightness) {
    const float colour[4] = {0.3f, 0.18f, 0.1f, 1.0f};
    draw_solid_fullscreen(colour, RS_NO_DEPTH);
}
