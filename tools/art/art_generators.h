// art_generators.h -- one function per image of the show; every result is deterministic
#pragma once

#include "art_image.h"

// A colour picture with the picture whose red channel becomes its alpha.
struct picture_pair {
    picture colour;
    picture alpha;
};

// Title and end screens, 1024 x 576, black where the scene shows through.
picture make_titlescreen();
picture make_end_screen();
// Eight lines of lettering in a 1024 x 2048 strip that wraps vertically; black is transparent.
picture make_teksti();
// The launcher dialog's banner, 320 x 100.
picture make_launcher_picture();
// Clock face, 1024 x 1024, multiplied onto the plate (white leaves it unchanged).
picture make_clock_base();
// Clock hands, 64 x 1024: the hand points from the centre up to the top edge.
enum clock_hand { HAND_HOURS, HAND_MINUTES, HAND_SECONDS };
picture make_clock_hand(clock_hand hand);
// The small rim ornament, 64 x 64.
picture make_quarterrim();

// Tileable 512 x 512 surfaces; those whose red channel doubles as alpha say so.
picture make_noise1();    // red is alpha
picture make_stone();     // red is alpha
picture make_suolib();    // red is alpha
picture make_suolib2();   // red is alpha
// Tangent-space normal map of suolib2: R = +s, G = +t (down the rows), B = out of the surface.
picture make_suolin2();
picture make_metal();
// Equirectangular sky layer (1024 x 512, wraps horizontally) and its alpha.
picture_pair make_skysphere();
// Full-picture flash overlay, 512 x 512.
picture make_olay2();

// 8 x 8 sprite atlases, 512 x 512: column = blur level, row = variant.
picture_pair make_fire_atlas();
picture make_dust_atlas();   // red is alpha
// Soft round sprite, 256 x 256; red is alpha.
picture make_field_sprite();
