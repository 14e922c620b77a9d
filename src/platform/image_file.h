// image_file.h -- writing pictures to PNG files
#pragma once
#include <cstdint>

// Fills `row` (width x 3 bytes, RGB) with picture row y; rows are asked for top first, each once. False stops the
// write as failed.
using png_row_source = bool (*)(int y, uint8_t* row, void* user);

// Writes a width x height RGB picture to path through a temporary file beside it that no other run shares, renamed
// over path at the end, so that a failure leaves nothing and an existing file is replaced only when whole. The
// caller has checked the path (see check_output_file). False with the reason in image_file_error () when it cannot
// be written.
bool write_png_rows(const char* path, int width, int height, png_row_source source, void* user);
// The same from pixels held whole, rows top first.
bool write_png_rgb(const char* path, const uint8_t* pixels, int width, int height);
const char* image_file_error();
