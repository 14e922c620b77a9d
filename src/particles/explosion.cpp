// placeholder until the engine lands
#include "particles/explosion.h"

void draw_explosion_burst(const burst_params& params) {}
