// explosion.h -- a stateless explosion: tumbling metal debris and fire or dust sprites at any moment of its life
#pragma once
#include <cstdint>
#include "core/profile.h"
#include "render/render_state.h"

struct burst_params {
    float start_time;
    float lifetime;   // spark phase; the debris lasts 4/3 of it
    float now;
    camera view;   // eye and centre give the sprites' depth of field
    // The scale the modelview holds on top of the camera's view while the burst draws (the field squashes its
    // bursts), so the sparks face the screen along the same axes; all zero: none.
    float view_scale[3];
    float origin[3];
    float direction[3];   // up of the explosion: debris and sparks fall back against it
    int mode;             // 0 debris then sparks, 2 debris only, 1 or negative sparks only, 3+ nothing
    float spark_size;
    float debris_scale;
    int variant;            // 0 fire atlas, otherwise dust
    uint32_t layer_flags;   // render-state bits every part is drawn with as well: RS_PREMULTIPLIED into a layer
};

// False once the burst has burned out or its mode draws nothing: drawing it then leaves every pixel as it was.
bool explosion_burst_drawn(const burst_params& params);

constexpr int burst_debris_pieces = 25;
constexpr int burst_sparks = 150;

// Where debris piece i (0..24) is at params.now: drawn at origin - offset, turned by angle degrees about axis.
struct burst_debris_pose {
    float offset[3];
    float axis[3];
    float angle;
    float scale;
};
burst_debris_pose debris_piece_pose(const burst_params& params, int piece);

// The state each half of a burst draws in, for other geometry that is to cost what it costs: the debris's
// textures bound as the debris binds them, returning the draw flags of its meshes; the sparks' whole state, inside
// a push of the render state.
uint32_t bind_debris_state(uint32_t layer_flags);
void set_spark_state(int variant, uint32_t layer_flags);

// What each half of a burst costs (profile.h).
extern const profile_scope debris_scope, sparks_scope;
// Inside a frame, with the modelview holding the view of params.view.
void draw_explosion_burst(const burst_params& params);
