// procedural.cpp -- computed textures, the gamma-correct mipmap chain, the bokeh blur atlas and render targets
#include "resources/procedural.h"

#include "core/errors.h"
#include "core/numbers.h"
#include "core/screen.h"
#include "render/arena.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

const float* mipmap_kernel() {
    static float weights[mipmap_kernel_taps];
    static bool built;
    if (built)
        return weights;
    const float k1 = float(5.0 * pi / 11.0);
    float sum = 0.0f;
    for (int i = 0; i < mipmap_kernel_taps; i++) {
        const float x = std::fabs(float(i - 7.5f) * k1);
        const float a = x < 0.0001f ? 1.0f : float(std::sin(double(x))) / x;
        const float c = float(std::cos((i - 7.5) * pi / 16.0));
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

// Floats of every byte value: colour squared (and boosted for the blur), alpha as it is. Built with
// expand_channel_row so the tables hold exactly its results.
struct channel_tables {
    float colour[256];
    float colour_boosted[256];
    float alpha[256];
};

static const channel_tables& expanded_bytes() {
    static channel_tables tables;
    static bool built;
    if (!built) {
        uint8_t bytes[256];
        for (int i = 0; i < 256; i++)
            bytes[i] = uint8_t(i);
        expand_channel_row(tables.colour, bytes, 1, 256, true, false);
        expand_channel_row(tables.colour_boosted, bytes, 1, 256, true, true);
        expand_channel_row(tables.alpha, bytes, 1, 256, false, false);
        built = true;
    }
    return tables;
}

static void expand_rgba_row(float* out, const uint8_t* in, int count, const float* colour, const float* alpha) {
    for (int i = 0; i < 4 * count; i += 4) {
        out[i + 0] = colour[in[i + 0]];
        out[i + 1] = colour[in[i + 1]];
        out[i + 2] = colour[in[i + 2]];
        out[i + 3] = alpha[in[i + 3]];
    }
}

static void pack_rgba_row(uint8_t* out, const float* in, int count) {
    for (int i = 0; i < 4 * count; i += 4) {
        out[i + 0] = colour_byte(in[i + 0]);
        out[i + 1] = colour_byte(in[i + 1]);
        out[i + 2] = colour_byte(in[i + 2]);
        out[i + 3] = alpha_byte(in[i + 3]);
    }
}

// sum += weight x source over count floats, count a multiple of 4; no overlap lets the compiler use vectors.
static void add_weighted(float* __restrict sum, const float* __restrict source, float weight, size_t count) {
    for (size_t i = 0; i < count; i += 4)
        for (int c = 0; c < 4; c++)
            sum[i + c] += weight * source[i + c];
}

// Output texel n of a halving pass sums the taps t = 0..15 in that order over source texel 2n + 8 - t, skipping
// texels outside the line; the order keeps the sums bit for bit those of scattering every texel into a padded line.
static void halve_row(float* out, const float* in, int width, const float* kernel) {
    for (int n = 0; n < width / 2; n++) {
        float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const int first_tap = std::max(0, 2 * n + 9 - width), last_tap = std::min(15, 2 * n + 8);
        for (int t = first_tap; t <= last_tap; t++) {
            const float* texel = in + 4 * (2 * n + 8 - t);
            for (int c = 0; c < 4; c++)
                sum[c] += kernel[t] * texel[c];
        }
        std::memcpy(out + 4 * n, sum, sizeof sum);
    }
}

void upload_mipmaps_gamma(int width, int height, uint8_t* pixels) {
    const float* kernel = mipmap_kernel();
    const channel_tables& tables = expanded_bytes();
    void* mark = tempmalloc(0);
    // Sixteen expanded source rows (row r in slot r % 16), one vertically filtered row and one output row.
    float* rows = static_cast<float*>(tempmalloc(sizeof(float) * 4 * size_t(width) * mipmap_kernel_taps));
    float* column_sum = static_cast<float*>(tempmalloc(sizeof(float) * 4 * size_t(width)));
    float* halved = static_cast<float*>(tempmalloc(sizeof(float) * 4 * size_t(width)));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    int w = width, h = height;
    for (int level = 1;; level++) {
        const int next_w = w >= 2 ? w / 2 : w, next_h = h >= 2 ? h / 2 : h;
        const size_t line = 4 * size_t(w);
        int expanded = 0;
        // Output row m is written over bytes that no later source row occupies.
        for (int m = 0; m < next_h; m++) {
            const int last_row = h >= 2 ? std::min(h - 1, 2 * m + 8) : 0;
            for (; expanded <= last_row; expanded++)
                expand_rgba_row(rows + line * (expanded % 16), pixels + line * expanded, w, tables.colour,
                                tables.alpha);
            const float* filtered = rows;
            if (h >= 2) {
                std::fill(column_sum, column_sum + line, 0.0f);
                for (int t = std::max(0, 2 * m + 9 - h); t <= std::min(15, 2 * m + 8); t++) {
                    const float* source = rows + line * ((2 * m + 8 - t) % 16);
                    add_weighted(column_sum, source, kernel[t], line);
                }
                filtered = column_sum;
            }
            if (w >= 2) {
                halve_row(halved, filtered, w, kernel);
                filtered = halved;
            }
            pack_rgba_row(pixels + 4 * size_t(next_w) * m, filtered, next_w);
        }
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, next_w, next_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        if (next_w <= 1 && next_h <= 1)
            break;
        w = next_w;
        h = next_h;
    }
    tmpfree(mark);
}

// The pentagonal disc: weights brighter towards the rim with a half-texel soft edge, normalised; all zero when no
// cell lies inside the pentagon.
static float bokeh_kernel(float* kernel, int size, int radius, float radius_f) {
    static const double angles[5] = {2.5, 3.76, 5.02, 6.28, 7.54};
    float sines[5], cosines[5];
    for (int k = 0; k < 5; k++) {
        sines[k] = float(std::sin(angles[k]));
        cosines[k] = float(std::cos(angles[k]));
    }
    float sum = 0.0f;
    for (int i = 0; i < size; i++)
        for (int j = 0; j < size; j++) {
            const float dx = float(j - radius - 2) + 0.23f, dy = float(i - radius - 2) + 0.17f;
            float distance = dx * sines[0] + dy * cosines[0];
            for (int k = 1; k < 5; k++)
                distance = std::max(distance, dx * sines[k] + dy * cosines[k]);
            distance = float(1.1 * distance);
            const float g = 2.0f * (radius_f - distance);
            const float rim = radius_f + 3.0f * distance;
            const float weight = g < 0.0f ? 0.0f : g > 1.0f ? rim : rim * g;
            kernel[i * size + j] = weight;
            sum += weight;
        }
    if (sum == 0.0f)
        return 0.0f;
    const float reciprocal = 1.0f / sum;
    for (int i = 0; i < size * size; i++)
        kernel[i] *= reciprocal;
    return sum;
}

constexpr int blur_block = 32;   // output texels summed together in registers

void bokeh_blur(const uint8_t* in, uint8_t* out, float radius_fraction, int width, int height) {
    const float radius_f = float(width) * radius_fraction;
    const int radius = int(radius_f);
    const int size = 2 * radius + 4;
    float* kernel = static_cast<float*>(std::malloc(sizeof(float) * size * size));
    if (bokeh_kernel(kernel, size, radius, radius_f) == 0.0f) {
        std::memset(out, 0, size_t(width) * height * 4);
        std::free(kernel);
        return;
    }
    // Each kernel row's span of non-zero weights; zero weights add exactly nothing and are skipped.
    int* span = static_cast<int*>(std::malloc(sizeof(int) * 2 * size));
    for (int i = 0; i < size; i++) {
        int first = size, last = -1;
        for (int j = 0; j < size; j++)
            if (kernel[i * size + j] != 0.0f) {
                first = std::min(first, j);
                last = j;
            }
        span[2 * i] = first;
        span[2 * i + 1] = last;
    }

    // Expanded rows with size zero texels on each side and a block's worth more on the right, so every tap reads
    // inside the row; a zero texel adds exactly nothing.
    const channel_tables& tables = expanded_bytes();
    const int padded = width + 2 * size + blur_block;
    float* image = static_cast<float*>(std::calloc(size_t(padded) * 4 * height, sizeof(float)));
    for (int y = 0; y < height; y++)
        expand_rgba_row(image + (size_t(y) * padded + size) * 4, in + size_t(y) * width * 4, width,
                        tables.colour_boosted, tables.alpha);
    float* sums = static_cast<float*>(std::malloc(sizeof(float) * 4 * (width + blur_block)));

    // out (x, y) sums kernel rows i in order, and in each row the columns j from the last down, over source
    // texel (x + radius + 2 - j, y + i - radius - 2): the order of scattering every source texel across the
    // kernel, so the results are those bit for bit.
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x += blur_block) {
            float sum[4 * blur_block] = {};
            for (int i = 0; i < size; i++) {
                const int source_y = y + i - radius - 2;
                if (source_y < 0 || source_y >= height || span[2 * i] > span[2 * i + 1])
                    continue;
                const float* row = image + (size_t(source_y) * padded + size + x + radius + 2) * 4;
                const float* weights = kernel + i * size;
                for (int j = span[2 * i + 1]; j >= span[2 * i]; j--) {
                    const float weight = weights[j];
                    const float* texel = row - 4 * j;
                    for (int e = 0; e < 4 * blur_block; e++)
                        sum[e] += texel[e] * weight;
                }
            }
            std::memcpy(sums + 4 * x, sum, sizeof sum);
        }
        pack_rgba_row(out + size_t(y) * width * 4, sums, width);
    }
    std::free(sums);
    std::free(image);
    std::free(span);
    std::free(kernel);
}

// The upload of a finished RGBA image: level 0 only or the gamma-correct chain.
static texture_record* create_texture(int width, int height, float scale_s, float scale_t, float scale_r,
                                      uint32_t flags, uint8_t* pixels) {
    texture_record* texture = create_texture_record(width, height, scale_s, scale_t, scale_r, flags);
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
    {0.0f, 0.0f},  {0.5f, 0.0f},   {0.0f, 0.5f},    {0.5f, 0.5f},    {0.75f, 0.5f},
    {0.5f, 0.75f}, {0.75f, 0.75f}, {0.875f, 0.75f}, {0.75f, 0.875f}, {0.875f, 0.875f},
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
    uint8_t* source = load_rgba_image(colour_path, alpha_path, &width, &height);
    const size_t count = size_t(width) * height;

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

void scale_render_target(texture_record* target, float render_scale) {
    target->scale_s = float(screen_picture_rect().width) / float(copy_width) * render_scale;
    target->scale_t = float(screen_height) * std::min(letterbox_scale, 1.0f) / float(copy_height) * render_scale;
    // A reduced picture covers whole texels of the target, so that the viewport it is drawn in and the texels read
    // back from it are the same; half a row more read than drawn would drift down through the frame's feedback.
    if (render_scale < 1.0f && target->width > 0 && target->height > 0) {
        target->scale_s = std::max(std::round(target->scale_s * float(target->width)), 1.0f) / float(target->width);
        target->scale_t = std::max(std::round(target->scale_t * float(target->height)), 1.0f) / float(target->height);
    }
}

// A zero-filled render-target texture of width x height; its scale factors cover the letterboxed picture.
static void make_target_level(texture_record* target, int width, int height, uint32_t flags, int format) {
    glGenTextures(1, &target->gl_name);
    scale_render_target(target, 1.0f);
    target->scale_r = 1.0f;
    target->width = width;
    target->height = height;
    target->flags = flags;
    uint8_t* zeros = static_cast<uint8_t*>(std::calloc(size_t(width) * height, 4));
    bind_new_texture(target->gl_name);
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros);
    std::free(zeros);
}

texture_record* make_render_target() {
    texture_record* target = new texture_record{};
    make_target_level(target, copy_width, copy_height, TEX_NO_MIPMAP | TEX_CLAMP, copy_texture_format());
    draw_loading_bar();
    return target;
}

void clear_render_target(const texture_record* target) {
    const size_t row = size_t(target->width) * 4;
    const int band = std::max(1, std::min(target->height, int((size_t(1) << 20) / row)));
    void* mark = tempmalloc(0);
    void* zeros = tempmalloc(row * size_t(band));
    std::memset(zeros, 0, row * size_t(band));
    bind_unit_texture(GL_TEXTURE_2D, target->gl_name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (int y = 0; y < target->height; y += band)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, target->width, std::min(band, target->height - y), GL_RGBA,
                        GL_UNSIGNED_BYTE, zeros);
    tmpfree(mark);
}

render_target_chain* make_render_target_chain() {
    const int format = copy_texture_format();
    render_target_chain* chain = new render_target_chain{};
    for (int w = copy_width, h = copy_height; w + h > 5 && chain->count < render_target_chain_capacity; w /= 2, h /= 2)
        make_target_level(&chain->levels[chain->count++], w, h, TEX_NO_MIPMAP, format);
    return chain;
}
