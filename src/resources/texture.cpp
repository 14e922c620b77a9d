// texture.cpp -- JPEG decoding and image textures padded to powers of two
#include "resources/texture.h"

#include "core/errors.h"
#include "core/files.h"
#include "core/screen.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

// Decodes JPEG files with libjpeg and turns them into GL textures. load_jpeg yields packed RGB,
// load_rgba_image merges a colour and an alpha picture into RGBA, and load_texture pads the result
// to powers of two, makes a record and uploads into it. libjpeg reports trouble through callbacks
// that receive only its own info pointer, so this record hangs on info.err and carries the path,
// stream and pixel buffer they need to name the file and release what is held. Failures end in a
// fatal error rather than a return value.
struct jpeg_file_error {
    jpeg_error_mgr manager;   // first, so libjpeg's pointer to it is also a pointer to the whole record
    const char* path;
    FILE* file;        // what a refusal releases first, so that a caller that survives fatal_error (the fuzz
    uint8_t* pixels;   // harness) leaks nothing
};

// The record itself lives on load_jpeg's stack, so it outlasts jpeg_destroy. pixels may still be
// null here, which free accepts.
static void release_decoding(j_common_ptr info) {
    auto* error = reinterpret_cast<jpeg_file_error*>(info->err);
    jpeg_destroy(info);
    std::fclose(error->file);
    std::free(error->pixels);
}

// libjpeg's own handler would exit(1) without restoring the display.
[[noreturn]] static void jpeg_fatal(j_common_ptr info) {
    char reason[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, reason);
    const char* path = reinterpret_cast<jpeg_file_error*>(info->err)->path;
    release_decoding(info);
    fatal_errorf("%s: %s", path, reason);
}

// Level -1 is libjpeg's warning. Most mean pixels lost or made up (a premature end, corrupt entropy data): our
// images are ours, so that damage means a broken install. After stray bytes between segments or an unknown
// JFIF revision every pixel still decodes, so those are only reported.
static void jpeg_message(j_common_ptr info, int level) {
    // Levels 0 and up are libjpeg's trace messages, which say nothing about damage.
    if (level >= 0)
        return;
    const int code = info->err->msg_code;
    if (code != JWRN_EXTRANEOUS_DATA && code != JWRN_JFIF_MAJOR)
        jpeg_fatal(info);
    char reason[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, reason);
    std::fprintf(stderr, "tesk: warning: %s: %s\n", reinterpret_cast<jpeg_file_error*>(info->err)->path, reason);
}

// Larger images could not become a texture anyway; refusing them before decoding keeps a crafted header from
// asking for gigabytes.
static int largest_image_side() {
    // Stays 0 if the query writes nothing, and max_image_side alone then decides. A driver limit
    // of 4096 wins over 8192; one of 16384 does not.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    return largest > 0 && largest < max_image_side ? int(largest) : max_image_side;
}

static void* image_malloc(size_t bytes, const char* path) {
    void* memory = std::malloc(bytes);
    if (!memory)
        fatal_errorf("%s: no memory for its %zu bytes of pixels", path, bytes);
    return memory;
}

uint8_t* load_jpeg(const char* path, int* width, int* height) {
    // One handle serves the existence check and the decoding.
    char reason[128];
    FILE* file = open_regular_file(path, reason, sizeof reason);
    // errno is read straight after the failed open, before another call can overwrite it.
    if (!file && (errno == ENOENT || errno == ENOTDIR))
        fatal_errorf("%s not found", path);
    if (!file)
        open_file(path);

    jpeg_decompress_struct info;
    jpeg_file_error error;
    // jpeg_std_error fills in the whole manager, so our two handlers must be installed after it.
    // They must be in place before jpeg_create_decompress, which can already report errors.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_fatal;
    error.manager.emit_message = jpeg_message;
    error.path = path;
    error.file = file;
    // Null until the buffer exists, so that a failure while reading the header can go through the
    // same release.
    error.pixels = nullptr;
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    const int largest = largest_image_side();
    if (info.image_width > JDIMENSION(largest) || info.image_height > JDIMENSION(largest)) {
        const unsigned image_width = info.image_width, image_height = info.image_height;
        release_decoding(reinterpret_cast<j_common_ptr>(&info));
        fatal_errorf("%s is %u x %u pixels, larger than the largest image we take (%d x %d)", path, image_width,
                     image_height, largest, largest);
    }
    // Greyscale files are expanded by libjpeg; CMYK ones are refused through jpeg_fatal.
    info.out_color_space = JCS_RGB;
    // The output colour space has to be set between jpeg_read_header, which puts a default there,
    // and this call, which fixes the output size and component count.
    jpeg_start_decompress(&info);
    if (const int components = info.output_components; components != 3) {
        release_decoding(reinterpret_cast<j_common_ptr>(&info));
        fatal_errorf("%s: %d colour components where 3 were expected", path, components);
    }

    const size_t row_bytes = size_t(info.output_width) * 3;
    uint8_t* pixels = static_cast<uint8_t*>(image_malloc(row_bytes * info.output_height, path));
    // From here on a failing scanline frees the buffer through release_decoding.
    error.pixels = pixels;
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, which therefore serves as both loop
        // counter and row index.
        JSAMPROW row = pixels + row_bytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    *width = int(info.output_width);
    *height = int(info.output_height);
    // Finishing reads on to the end of the image and may still call the handlers, so the file and
    // the recorded pixels must stay valid until it returns.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return pixels;
}

uint8_t* load_rgba_image(const char* colour_path, const char* alpha_path, int* width, int* height) {
    uint8_t* alpha = nullptr;
    if (alpha_path)
        alpha = load_jpeg(alpha_path, width, height);
    uint8_t* colour = nullptr;
    if (colour_path) {
        // Both loads write to the same width and height, so the alpha picture's size is saved
        // before the colour picture overwrites it.
        const int alpha_width = *width, alpha_height = *height;
        colour = load_jpeg(colour_path, width, height);
        if (alpha && (alpha_width != *width || alpha_height != *height))
            fatal_errorf("%s is %d x %d but its alpha image %s is %d x %d", colour_path, *width, *height, alpha_path,
                         alpha_width, alpha_height);
    }
    const size_t count = size_t(*width) * *height;
    uint8_t* pixels = static_cast<uint8_t*>(image_malloc(count * 4, colour_path ? colour_path : alpha_path));
    for (size_t i = 0; i < count; i++) {
        pixels[4 * i + 0] = colour ? colour[3 * i + 0] : 255;
        pixels[4 * i + 1] = colour ? colour[3 * i + 1] : 255;
        pixels[4 * i + 2] = colour ? colour[3 * i + 2] : 255;
        // The alpha picture was decoded to RGB too, so the first byte of each triple is taken:
        // pixel 2 reads byte 6 and writes byte 11.
        pixels[4 * i + 3] = alpha ? alpha[3 * i] : 255;
    }
    std::free(colour);
    std::free(alpha);
    return pixels;
}

texture_record* load_texture(const char* colour_path, const char* alpha_path, float s_factor, float t_factor,
                             float r_scale, uint32_t flags) {
    flags &= texture_creation_mask;
    if (!colour_path && !alpha_path)
        fatal_error("stoopid");

    int width = 0, height = 0;
    uint8_t* image = load_rgba_image(colour_path, alpha_path, &width, &height);
    const int tex_w = next_pow2(width), tex_h = next_pow2(height);
    const char* path = colour_path ? colour_path : alpha_path;
    uint8_t* texels = static_cast<uint8_t*>(image_malloc(size_t(tex_w) * tex_h * 4, path));
    std::memset(texels, 255, size_t(tex_w) * tex_h * 4);
    // Rows are copied one by one because a padded row can be longer than an image row. The white
    // fill remains to the right of the picture and after its last row.
    for (int y = 0; y < height; y++)
        std::memcpy(texels + size_t(y) * tex_w * 4, image + size_t(y) * width * 4, size_t(width) * 4);

    // The scales hold the share of the padded texture that the picture fills: 640 x 480 in 1024 x
    // 512 gives 0.625 and 0.9375, each times the caller's factor.
    texture_record* texture = create_texture_record(tex_w, tex_h, float(width) / float(tex_w) * s_factor,
                                                    float(height) / float(tex_h) * t_factor, r_scale, flags);
    // create_texture_record left the new name bound, so either upload lands in it.
    if (flags & TEX_NO_MIPMAP)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex_w, tex_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    else
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, tex_w, tex_h, GL_RGBA, GL_UNSIGNED_BYTE, texels);

    std::free(image);
    std::free(texels);
    draw_loading_bar();
    return texture;
}

// The name has no image yet on return. The caller uploads one while it is still bound, in the size
// already recorded here.
texture_record* create_texture_record(int width, int height, float scale_s, float scale_t, float scale_r,
                                      uint32_t flags) {
    texture_record* texture = new texture_record{};
    glGenTextures(1, &texture->gl_name);
    texture->scale_s = scale_s;
    texture->scale_t = scale_t;
    texture->scale_r = scale_r;
    texture->width = width;
    texture->height = height;
    texture->flags = flags & texture_creation_mask;
    bind_new_texture(texture->gl_name);
    return texture;
}

// Both factors are 1, so the texture's scales span the whole sheet without its padding; the cell
// counts are stored as given.
particle_atlas* load_particle_atlas(const char* colour_path, const char* alpha_path, int columns, int rows,
                                    uint32_t flags) {
    particle_atlas* atlas = new particle_atlas{};
    atlas->texture = load_texture(colour_path, alpha_path, 1.0f, 1.0f, 1.0f, flags);
    atlas->columns = columns;
    atlas->rows = rows;
    return atlas;
}
