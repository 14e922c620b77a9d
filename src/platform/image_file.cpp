// image_file.cpp -- PNG output through libpng
#include "platform/image_file.h"

#include "core/files.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// Writes RGB pictures as PNG: rows are pulled one at a time from a callback into a single row
// buffer and handed to libpng, which writes to a temporary file, and a rename puts that in place
// once it is closed without error. A picture held whole goes the same way, with a callback that
// copies its rows. Failures leave their reason in this shared buffer, which a later success does
// not clear, so it is meaningful only right after a failed call.
static char last_error[PATH_MAX + 256];

const char* image_file_error() { return last_error; }

// libpng's own handlers would print their lines; the failure is reported with the file's name instead.
[[noreturn]] static void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void png_warned(png_structp, png_const_charp) {}

// libpng reports failures by longjmp; nothing here needs a destructor between setjmp and the jump.
static bool write_stream(FILE* file, int width, int height, png_row_source source, void* user, uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first; when png_failed jumps, control comes back here with 1 and the
    // struct is freed. A missing info struct takes the same way out.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        if (!source(y, row, user)) {
            png_destroy_write_struct(&png, &info);
            // A source that refuses is no system error; with errno at zero the caller reports
            // "write failed".
            errno = 0;
            return false;
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write_png_rows(const char* path, int width, int height, png_row_source source, void* user) {
    char temporary[PATH_MAX + 32];
    const int descriptor = create_temporary_beside(path, temporary, sizeof temporary);
    if (descriptor < 0) {
        std::snprintf(last_error, sizeof last_error, "%s: %s", path, std::strerror(errno));
        return false;
    }
    FILE* file = fdopen(descriptor, "wb");
    std::vector<uint8_t> row(size_t(width) * 3);
    errno = 0;
    const bool written = file && write_stream(file, width, height, source, user, row.data());
    // Saved at once, since fclose may set errno itself.
    const int write_errno = errno;
    // fclose flushes what is still buffered, so a full disk may show only here. Without a FILE the
    // bare descriptor has to be closed.
    const bool closed = file ? std::fclose(file) == 0 : close(descriptor) == 0;
    if (!closed || !written) {
        std::snprintf(last_error, sizeof last_error, "%s: %s", path,
                      written ? std::strerror(errno) : (write_errno ? std::strerror(write_errno) : "write failed"));
        std::remove(temporary);
        temporary_finished(temporary);
        return false;
    }
    const bool renamed = std::rename(temporary, path) == 0;
    if (!renamed) {
        std::snprintf(last_error, sizeof last_error, "%s: %s", path, std::strerror(errno));
        std::remove(temporary);
    }
    temporary_finished(temporary);
    return renamed;
}

struct held_picture {
    const uint8_t* pixels;
    size_t row_bytes;
};

// Row y starts at y x row_bytes: for a width of 100, row 2 is copied from byte 600.
static bool copy_held_row(int y, uint8_t* row, void* user) {
    const held_picture* picture = static_cast<const held_picture*>(user);
    std::memcpy(row, picture->pixels + size_t(y) * picture->row_bytes, picture->row_bytes);
    return true;
}

bool write_png_rgb(const char* path, const uint8_t* pixels, int width, int height) {
    held_picture picture{pixels, size_t(width) * 3};
    return write_png_rows(path, width, height, copy_held_row, &picture);
}
