// image_file.cpp -- PNG output through libpng
#include "platform/image_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

static char last_error[512];

const char* image_file_error() { return last_error; }

// libpng reports failures by longjmp; nothing here needs a destructor between setjmp and the jump.
static bool write_stream(FILE* file, const uint8_t* pixels, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, pixels + size_t(y) * size_t(width) * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write_png_rgb(const char* path, const uint8_t* pixels, int width, int height) {
    char temporary[4096];
    if (std::snprintf(temporary, sizeof temporary, "%s.part", path) >= int(sizeof temporary)) {
        std::snprintf(last_error, sizeof last_error, "%s: the path is too long", path);
        return false;
    }
    FILE* file = std::fopen(temporary, "wb");
    if (!file) {
        std::snprintf(last_error, sizeof last_error, "%s: %s", path, std::strerror(errno));
        return false;
    }
    const bool written = write_stream(file, pixels, width, height);
    const int write_errno = errno;
    if (std::fclose(file) != 0 || !written) {
        std::snprintf(last_error, sizeof last_error, "%s: %s", path,
                      written ? std::strerror(errno) : (write_errno ? std::strerror(write_errno) : "write failed"));
        std::remove(temporary);
        return false;
    }
    if (std::rename(temporary, path) != 0) {
        std::snprintf(last_error, sizeof last_error, "%s: %s", path, std::strerror(errno));
        std::remove(temporary);
        return false;
    }
    return true;
}
