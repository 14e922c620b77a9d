// procedural.cpp -- computed textures, the gamma-correct mipmap chain, the bokeh blur atlas and render targets
#include "resources/procedural.h"

#include "render/arena.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/texture_binder.h"
#include "shell/errors.h"
#include "shell/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

texture_record* white_texture;

const float* mipmap_kernel() {
    static float weights[mipmap_kernel_taps];
    static bool built;
    if (built)
        return weights;
    const float k1 = float(5.0 * M_PI / 11.0);
    float sum = 0.0f;
    for (int i = 0; i < mipmap_kernel_taps; i++) {
        const float x = std::fabs(float(i - 7.5f) * k1);
        const float a = x < 0.0001f ? 1.0f : float(std::sin(double(x))) / x;
        const float c = float(std::cos((i - 7.5) * M_PI / 16.0));
        weights[i] = c * c * a;
        sum += weights[i];
    }
    const float reciprocal = 1.0f / sum;
    for (int i = 0; i < mipmap_kernel_taps; i++)
        weights[i] *= reciprocal;
    built = true;
    return weights;
}

void expand_channel_row(float* out, const uint8_t* in, int stride, int count, bool square, bool boost) {
    for (int i = 0; i < count; i++) {
        float v = float(in[i * stride]) * 0.00392156862745098f;
        if (boost && v > 0.85f)
            v = v + (v - 0.85f) * (v - 0.85f) * 20.0f;
        if (square)
            v = v * v;
        out[i] = v;
    }
}

// Linear-light colour back to bytes through the square root; alpha as it is. Negative filter results become 0.
static uint8_t colour_byte(float v) {
    if (!(v > 0.0f))
        return 0;
    return uint8_t(std::min(int(std::sqrt(v) * 255.9f), 255));
}

static uint8_t alpha_byte(float v) {
    if (!(v > 0.0f))
        return 0;
    return uint8_t(std::min(int(v * 255.9f), 255));
}

void upload_mipmaps_gamma(int width, int height, uint8_t* pixels) {
    const float* kernel = mipmap_kernel();
    void* mark = tempmalloc(0);
    float* image = static_cast<float*>(tempmalloc(sizeof(float) * size_t(width) * height));
    float* scratch = static_cast<float*>(tempmalloc(sizeof(float) * size_t(width + 16) * (height + 16)));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    int w = width, h = height;
    for (int level = 1;; level++) {
        int next_w = w, next_h = h;
        for (int c = 0; c < 4; c++) {
            for (int y = 0; y < h; y++)
                expand_channel_row(image + size_t(y) * w, pixels + (size_t(y) * w) * 4 + c, 4, w, c <= 2, false);
            next_h = h;
            if (h >= 2) {
                std::memset(scratch, 0, sizeof(float) * size_t(w) * (h + 16));
                for (int t = 0; t < mipmap_kernel_taps; t++)
                    for (int r = 0; r < h; r++)
                        for (int x = 0; x < w; x++)
                            scratch[size_t(t + r) * w + x] += kernel[t] * image[size_t(r) * w + x];
                next_h = h / 2;
                for (int m = 0; m < next_h; m++)
                    std::memcpy(image + size_t(m) * w, scratch + size_t(2 * m + 8) * w, sizeof(float) * w);
            }
            next_w = w;
            if (w >= 2) {
                const int stride = w + 16;
                std::memset(scratch, 0, sizeof(float) * size_t(stride) * next_h);
                for (int t = 0; t < mipmap_kernel_taps; t++)
                    for (int row = 0; row < next_h; row++)
                        for (int col = 0; col < w; col++)
                            scratch[size_t(row) * stride + t + col] += kernel[t] * image[size_t(row) * w + col];
                next_w = w / 2;
                for (int row = 0; row < next_h; row++)
                    for (int n = 0; n < next_w; n++)
                        image[size_t(row) * next_w + n] = scratch[size_t(row) * stride + 2 * n + 8];
            }
            for (int y = 0; y < next_h; y++)
                for (int x = 0; x < next_w; x++) {
                    const float v = image[size_t(y) * next_w + x];
                    pixels[(size_t(y) * next_w + x) * 4 + c] = c <= 2 ? colour_byte(v) : alpha_byte(v);
                }
        }
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, next_w, next_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        if (next_w <= 1 && next_h <= 1)
            break;
        w = next_w;
        h = next_h;
    }
    tmpfree(mark);
}

void bokeh_blur(const uint8_t* in, uint8_t* out, float radius_fraction, int width, int height) {
    const float radius_f = float(width) * radius_fraction;
    const int radius = int(radius_f);
    const int size = 2 * radius + 4;
    static const double angles[5] = {2.5, 3.76, 5.02, 6.28, 7.54};
    float sines[5], cosines[5];
    for (int k = 0; k < 5; k++) {
        sines[k] = float(std::sin(angles[k]));
        cosines[k] = float(std::cos(angles[k]));
    }
    float* kernel = static_cast<float*>(std::malloc(sizeof(float) * size * size));
    float sum = 0.0f;
    for (int i = 0; i < size; i++)
        for (int j = 0; j < size; j++) {
            const float dx = float(j - radius - 2) + 0.23f, dy = float(i - radius - 2) + 0.17f;
            float distance = dx * sines[0] + dy * cosines[0];
            for (int k = 1; k < 5; k++)
                distance = std::max(distance, dx * sines[k] + dy * cosines[k]);
            distance = float(1.1 * distance);
            const float g = 2.0f * (radius_f - distance);
            const float weight = g < 0.0f ? 0.0f : g > 1.0f ? radius_f + 3.0f * distance : (radius_f + 3.0f * distance) * g;
            kernel[i * size + j] = weight;
            sum += weight;
        }
    if (sum == 0.0f) {
        std::memset(out, 0, size_t(width) * height * 4);
        std::free(kernel);
        return;
    }
    const float reciprocal = 1.0f / sum;
    for (int i = 0; i < size * size; i++)
        kernel[i] *= reciprocal;

    float* acc = static_cast<float*>(std::malloc(sizeof(float) * (width + size)));
    float* row = static_cast<float*>(std::malloc(sizeof(float) * width));
    for (int y = 0; y < height; y++)
        for (int c = 0; c < 4; c++) {
            std::memset(acc, 0, sizeof(float) * (width + size));
            for (int i = 0; i < size; i++) {
                const int sy = y + i - radius - 2;
                if (sy < 0 || sy >= height)
                    continue;
                expand_channel_row(row, in + size_t(sy) * width * 4 + c, 4, width, c <= 2, c <= 2);
                const float* weights = kernel + i * size;
                for (int x = 0; x < width; x++)
                    for (int j = 0; j < size; j++)
                        acc[x + j] += row[x] * weights[j];
            }
            for (int x = 0; x < width; x++) {
                const float v = acc[x + radius + 2];
                out[(size_t(y) * width + x) * 4 + c] = c <= 2 ? colour_byte(v) : alpha_byte(v);
            }
        }
    std::free(row);
    std::free(acc);
    std::free(kernel);
}

// Record, GL name and the upload of a finished RGBA image: level 0 only or the gamma-correct chain.
static texture_record* create_texture(int width, int height, float scale_s, float scale_t, float scale_r,
                                      uint32_t flags, uint8_t* pixels) {
    texture_record* texture = new texture_record{};
    glGenTextures(1, &texture->gl_name);
    texture->scale_s = scale_s;
    texture->scale_t = scale_t;
    texture->scale_r = scale_r;
    texture->width = width;
    texture->height = height;
    texture->flags = flags & texture_creation_mask;
    glBindTexture(GL_TEXTURE_2D, texture->gl_name);
    if (texture->flags & TEX_NO_MIPMAP)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    else
        upload_mipmaps_gamma(width, height, pixels);
    return texture;
}

texture_record* make_solid_texture(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a, float scale_s,
                                   float scale_t, float scale_r, uint32_t flags) {
    const size_t count = size_t(width) * height;
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(count * 4));
    for (size_t i = 0; i < count; i++) {
        pixels[4 * i + 0] = r;
        pixels[4 * i + 1] = g;
        pixels[4 * i + 2] = b;
        pixels[4 * i + 3] = a;
    }
    texture_record* texture = create_texture(width, height, scale_s, scale_t, scale_r, flags, pixels);
    std::free(pixels);
    draw_loading_bar();
    return texture;
}

texture_record* make_noise_texture(int width, int height, uint32_t flags) {
    const size_t count = size_t(width) * height;
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(count * 4));
    for (size_t i = 0; i < count; i++) {
        const uint8_t grey = uint8_t(random_int15() & 0xFF);
        pixels[4 * i + 0] = grey;
        pixels[4 * i + 1] = grey;
        pixels[4 * i + 2] = grey;
        pixels[4 * i + 3] = uint8_t(int(random_unit() * 255.0f));
    }
    texture_record* texture = create_texture(width, height, 1.0f, 1.0f, 1.0f, flags, pixels);
    std::free(pixels);
    draw_loading_bar();
    return texture;
}

// Lower-left corners of the ten blur levels in the atlas, in atlas coordinates.
static const float blur_atlas_cells[10][2] = {
    {0.0f, 0.0f},    {0.5f, 0.0f},    {0.0f, 0.5f},    {0.5f, 0.5f},      {0.75f, 0.5f},
    {0.5f, 0.75f},   {0.75f, 0.75f},  {0.875f, 0.75f}, {0.75f, 0.875f},   {0.875f, 0.875f},
};

// Halves an RGBA image in place by averaging 2 x 2 blocks.
static void shrink_half(uint8_t* pixels, int width, int height) {
    const int half_w = width / 2, half_h = height / 2;
    for (int y = 0; y < half_h; y++)
        for (int x = 0; x < half_w; x++)
            for (int c = 0; c < 4; c++) {
                const uint8_t* top = pixels + (size_t(2 * y) * width + 2 * x) * 4 + c;
                const uint8_t* bottom = top + size_t(width) * 4;
                const int sum = top[0] + top[4] + bottom[0] + bottom[4];
                pixels[(size_t(y) * half_w + x) * 4 + c] = uint8_t(int(float(sum) * 0.25f));
            }
}

texture_record* make_blur_atlas(const char* colour_path, const char* alpha_path, float blur_amount, uint32_t flags) {
    const float strength = 0.1f * blur_amount;
    int width = 0, height = 0;
    uint8_t* alpha = nullptr;
    if (alpha_path)
        alpha = load_jpeg(alpha_path, &width, &height);
    int alpha_width = width, alpha_height = height;
    uint8_t* colour = load_jpeg(colour_path, &width, &height);
    if (alpha && (alpha_width != width || alpha_height != height))
        fatal_errorf("%s is %d x %d but its alpha image %s is %d x %d", colour_path, width, height, alpha_path,
                     alpha_width, alpha_height);

    const size_t count = size_t(width) * height;
    uint8_t* source = static_cast<uint8_t*>(std::malloc(count * 4));
    for (size_t i = 0; i < count; i++) {
        source[4 * i + 0] = colour[3 * i + 0];
        source[4 * i + 1] = colour[3 * i + 1];
        source[4 * i + 2] = colour[3 * i + 2];
        source[4 * i + 3] = alpha ? alpha[3 * i] : 255;
    }
    std::free(colour);
    std::free(alpha);

    const int atlas_w = 2 * width, atlas_h = 2 * height;
    uint8_t* blurred = static_cast<uint8_t*>(std::malloc(count * 4));
    uint8_t* atlas = static_cast<uint8_t*>(std::calloc(size_t(atlas_w) * atlas_h, 4));
    int w = width, h = height;
    for (int level = 0; level < 10; level++) {
        if (level == 0)
            std::memcpy(blurred, source, count * 4);
        else
            bokeh_blur(source, blurred, float(std::pow((level + 1) / 11.0, 1.5)) * strength, w, h);
        const int cell_x = int(float(atlas_w) * blur_atlas_cells[level][0]);
        const int cell_y = int(float(atlas_h) * blur_atlas_cells[level][1]);
        for (int y = 0; y < h; y++)
            std::memcpy(atlas + (size_t(cell_y + y) * atlas_w + cell_x) * 4, blurred + size_t(y) * w * 4,
                        size_t(w) * 4);
        if (level == 2 || level == 5) {
            shrink_half(source, w, h);
            w /= 2;
            h /= 2;
        }
    }
    texture_record* texture = create_texture(atlas_w, atlas_h, 0.5f, 0.5f, 0.5f, flags, atlas);
    std::free(atlas);
    std::free(blurred);
    std::free(source);
    draw_loading_bar();
    return texture;
}

int copy_texture_format() {
    GLint red = 0, green = 0, blue = 0, alpha = 0;
    glGetIntegerv(GL_RED_BITS, &red);
    glGetIntegerv(GL_GREEN_BITS, &green);
    glGetIntegerv(GL_BLUE_BITS, &blue);
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    return red + green + blue + alpha > 31 ? GL_RGBA8 : GL_RGB8;
}

// A zero-filled render-target texture of width x height; its scale factors cover the letterboxed picture.
static void make_target_level(texture_record* target, int width, int height, uint32_t flags, int format) {
    glGenTextures(1, &target->gl_name);
    target->scale_s = float(screen_width) / float(copy_width);
    target->scale_t = float(screen_height) * letterbox_scale / float(copy_height);
    target->scale_r = 1.0f;
    target->width = width;
    target->height = height;
    target->flags = flags;
    uint8_t* zeros = static_cast<uint8_t*>(std::calloc(size_t(width) * height, 4));
    glBindTexture(GL_TEXTURE_2D, target->gl_name);
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros);
    std::free(zeros);
}

texture_record* make_render_target() {
    texture_record* target = new texture_record{};
    make_target_level(target, copy_width, copy_height, TEX_NO_MIPMAP | TEX_CLAMP, copy_texture_format());
    draw_loading_bar();
    return target;
}

render_target_chain* make_render_target_chain() {
    const int format = copy_texture_format();
    render_target_chain* chain = new render_target_chain{};
    for (int w = copy_width, h = copy_height; w + h > 5 && chain->count < render_target_chain_capacity;
         w /= 2, h /= 2)
        make_target_level(&chain->levels[chain->count++], w, h, TEX_NO_MIPMAP, format);
    return chain;
}
