// collage.cpp -- the texture collage
#include "scenes/collage.h"

#include "core/numbers.h"
#include "render/render_state.h"
#include "resources/loader.h"
#include "scenes/layers.h"

#include <cmath>

// Stacks three or four texture layers without depth testing, so loop order is stacking order. Odd
// layers blend by alpha and even ones multiply what lies beneath. The same w is added to one
// stretch factor and taken from the other.
void draw_collage_scene(float t, float a, float energy, bool first_layer) {
    const double tau = pi * double(t);
    const float w = 0.45f * wave(std::sin(0.45378 * tau) * std::sin(pi * tau) + 0.865 * tau);
    static const texture_record* const* const textures[4] = {&suolib2_texture, &noise1_texture, &suolib_texture,
                                                             &suolib2_texture};
    for (int i = first_layer ? 0 : 1; i < 4; i++) {
        // The step of 0.5444 per layer shifts the phase, so the layers do not turn in unison.
        const float s6 = wave(std::sin(std::sin(0.119763 * tau) * 0.5 * tau) + 0.5444 * i + 1.01989 * tau);
        const uint32_t flags =
            (i & 1) ? RS_BLEND_ALPHA | RS_NO_DEPTH | RS_NO_CULL : RS_BLEND_MULTIPLY | RS_NO_DEPTH | RS_NO_CULL;
        draw_texture_layer(*textures[i], 0, 0, 1, 1.4f - 0.35f * a + w, 1.4f - 0.25f * a - w, 31.4159265358969f * s6,
                           4.0f * a * energy, flags);
    }
}
