// image_file.h -- writing pictures to PNG files
#pragma once
#include <cstdint>

// Writes width x height RGB pixels, rows top first, to path through a temporary file beside it, so that a
// failure leaves no partial file. False with the reason in image_file_error () when it cannot be written.
bool write_png_rgb(const char* path, const uint8_t* pixels, int width, int height);
const char* image_file_error();
