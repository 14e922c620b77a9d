// explosion.h -- a stateless explosion: tumbling metal debris and fire or dust sprites at any moment of its life
#pragma once
#include "render/render_state.h"

struct burst_params {
    float start_time;
    float lifetime;       // spark phase; the debris lasts 4/3 of it
    float now;
    camera view;          // eye and centre give the sprites' depth of field
    float origin[3];
    float direction[3];   // up of the explosion: debris and sparks fall back against it
    int mode;             // 0 debris then sparks, 2 debris only, 1 or negative sparks only, 3+ nothing
    float spark_size;
    float debris_scale;
    int variant;          // 0 fire atlas, otherwise dust
};

// Inside a frame, with the modelview holding the view of params.view.
void draw_explosion_burst(const burst_params& params);
