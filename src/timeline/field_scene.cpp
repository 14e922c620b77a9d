// placeholder until the scene lands
#include "timeline/field_scene.h"

#include "render/render_state.h"

void draw_field_scene(float a, float b, float c) {
    const float colour[4] = {0.16f, 0.2f, 0.3f, 1.0f};
    draw_solid_fullscreen(colour, RS_NO_DEPTH);
}
