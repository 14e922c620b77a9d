// glow.h -- the glow pyramid: the finished picture blurred down halving render targets and added back
#pragma once
#include <cstdint>

struct render_target_chain;

// The picture must be in level 0's viewport. squaring_passes multiply level 1 by itself; the blur is `taps`
// offsets on a ring of `radius` destination texels; tint (RGBA) weighs level 1. Leaves the last level current.
void build_glow_pyramid(render_target_chain* pyramid, int squaring_passes, float radius, int taps,
                        const float tint[4]);
// Adds the levels from start x (count - 1) upwards to the current viewport, the first kept level faded by the
// fraction; without RS_BLEND_ADD in draw_flags the viewport is cleared first.
void composite_glow_pyramid(const render_target_chain* pyramid, float start, uint32_t draw_flags);
