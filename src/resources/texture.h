// texture.h -- JPEG loading, image textures and texture record creation
#pragma once
#include <cstdint>

#include "render/texture_binder.h"   // texture_record, particle_atlas, the TEX_ flags

constexpr int max_image_side = 8192;   // pixels; also capped by GL_MAX_TEXTURE_SIZE when a context is current

// Decodes a JPEG into tightly packed RGB rows, top row first; greyscale and CMYK files come out as RGB.
// The caller frees the buffer with free(). Missing, unreadable, damaged (even where libjpeg would only warn)
// or oversized files are fatal, the size checked from the header before any pixel memory is taken.
uint8_t* load_jpeg(const char* path, int* width, int* height);

// Colour and alpha images as tightly packed RGBA rows, top row first; alpha is the red channel of alpha_path
// and must match the colour image's size (fatal otherwise). A null path gives opaque white in its channels;
// with both null the size is 0 x 0. The caller frees the buffer with free().
uint8_t* load_rgba_image(const char* colour_path, const char* alpha_path, int* width, int* height);

// Image texture padded with opaque white to powers of two. Either path may be null, not both; alpha is the
// red channel of alpha_path and must match the colour image's size. Advances the loading bar.
texture_record* load_texture(const char* colour_path, const char* alpha_path, float s_factor, float t_factor,
                             float r_scale, uint32_t flags);
// load_texture (colour, alpha, 1, 1, 1, flags) with the sheet's cell counts.
particle_atlas* load_particle_atlas(const char* colour_path, const char* alpha_path, int columns, int rows,
                                    uint32_t flags);

// A new record with a fresh GL name, bound on the active unit; flags are kept through texture_creation_mask.
texture_record* create_texture_record(int width, int height, float scale_s, float scale_t, float scale_r,
                                      uint32_t flags);
