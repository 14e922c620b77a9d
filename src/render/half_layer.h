// half_layer.h -- a half-resolution layer with its own depth, drawn premultiplied and composited over the picture:
// what is drawn into it shades a quarter of the fragments, at the price of a softer picture
#pragma once

struct texture_record;

// Colour and depth textures of half like's size and its scale, under one framebuffer object. Nothing is made where
// the driver lacks framebuffer objects, depth textures or separate blend factors; the layer is then not ready.
void prepare_half_layer(const texture_record* like);
bool half_layer_ready();
void forget_half_layer();   // before the context that made its texture and framebuffer goes

// Drawing goes into the layer, cleared to colour 0 with alpha 1 (nothing covered) and the far depth, its viewport
// current. What is drawn into it is drawn with RS_PREMULTIPLIED.
void begin_half_layer();
// Drawing goes back where it went at begin_half_layer, with its viewport.
void end_half_layer();
// The layer over the current viewport: its colour added to what lies behind scaled by its alpha; the picture's
// alpha is blended towards 1 by the layer's coverage.
void composite_half_layer();
