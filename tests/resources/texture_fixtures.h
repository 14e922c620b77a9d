// texture_fixtures.h -- small JPEG files written by the tests, and texture read-back
#pragma once
#include "render/gl.h"
#include "resources/texture.h"
#include "temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

// A fresh directory per test process for the fixtures.
inline std::string fixture_path(const char* name) {
    static const temp_dir dir("tesk_textures");
    return dir.path + "/" + name;
}

// samples: width x height x components bytes, top row first; components 1 (grey), 3 (RGB) or 4 (CMYK).
inline std::string write_jpeg(const char* name, int width, int height, int components,
                              const std::vector<uint8_t>& samples) {
    const std::string path = fixture_path(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) + size_t(info.next_scanline) * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
    return path;
}

// An RGB picture whose colour changes along both axes, so rows and columns can be told apart.
inline std::vector<uint8_t> gradient_rgb(int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t* texel = &rgb[(size_t(y) * width + x) * 3];
            texel[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            texel[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            texel[2] = 96;
        }
    return rgb;
}

// RGBA texels of one level of the 2D texture, read back from GL.
inline std::vector<uint8_t> read_texture_level(uint32_t gl_name, int level, int* width = nullptr,
                                               int* height = nullptr) {
    glBindTexture(GL_TEXTURE_2D, gl_name);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> texels(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!texels.empty())
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    if (width)
        *width = w;
    if (height)
        *height = h;
    return texels;
}
