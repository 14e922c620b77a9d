// art_image.cpp -- pixel operations, JPEG and PNG output
#include "art_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

#include "art_noise.h"

// Creates, samples, blurs, resizes and composites pictures and planes held as row-major float
// arrays, then encodes pictures as 8-bit JPEG or PNG. Blurs of both types share one routine that
// filters rows, transposes and filters rows again, with a flag choosing whether edges wrap or
// repeat. Masks reach a picture through one clipping visitor that either blends or adds. Colours
// may leave 0..1 along the way, because they are clamped only in picture_bytes, which both
// encoders call before they open their output.
float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// The edges must differ, since their difference is the divisor. They may come in falling order,
// which reverses the curve: e0 = 1, e1 = 0 and x = 0.25 give t = 0.75 and about 0.84.
float smoothstep(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

static float mixf(float a, float b, float t) { return a + (b - a) * t; }

colour mix(colour a, colour b, float t) { return {mixf(a.r, b.r, t), mixf(a.g, b.g, t), mixf(a.b, b.b, t)}; }

colour scale(colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }

colour add(colour a, colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

colour ramp_at(ramp r, float t) {
    // Turns t into a position among the stops: with five stops, t = 0.6 gives x = 2.4, which mixes
    // stops 2 and 3 at weight 0.4.
    float x = clamp01(t) * static_cast<float>(r.count - 1);
    int i = static_cast<int>(x);
    // At t = 1 the index is the last stop, which has no successor to mix with.
    if (i >= r.count - 1)
        return r.stops[r.count - 1];
    return mix(r.stops[i], r.stops[i + 1], x - static_cast<float>(i));
}

picture make_picture(int width, int height, colour fill) {
    return {width, height, std::vector<colour>(static_cast<size_t>(width) * height, fill)};
}

plane make_plane(int width, int height, float fill) {
    return {width, height, std::vector<float>(static_cast<size_t>(width) * height, fill)};
}

colour& at(picture& p, int x, int y) { return p.px[static_cast<size_t>(y) * p.width + x]; }

float& at(plane& p, int x, int y) { return p.v[static_cast<size_t>(y) * p.width + x]; }

// A C++ remainder takes the sign of the dividend, hence the second step: with n = 512, i = -1
// gives -1, then 511.
static int wrap_index(int i, int n) { return ((i % n) + n) % n; }

static int clamp_index(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

float plane_wrapped(const plane& p, int x, int y) {
    return p.v[static_cast<size_t>(wrap_index(y, p.height)) * p.width + wrap_index(x, p.width)];
}

float plane_clamped(const plane& p, int x, int y) {
    return p.v[static_cast<size_t>(clamp_index(y, p.height)) * p.width + clamp_index(x, p.width)];
}

float sample_plane(const plane& p, float x, float y, bool wrap) {
    // floor rather than a cast, which rounds towards zero: x = -0.25 must give x0 = -1 and tx =
    // 0.75, not x0 = 0 and a negative weight.
    float fx = std::floor(x), fy = std::floor(y);
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    auto get = [&](int xi, int yi) { return wrap ? plane_wrapped(p, xi, yi) : plane_clamped(p, xi, yi); };
    float a = mixf(get(x0, y0), get(x0 + 1, y0), tx);
    float b = mixf(get(x0, y0 + 1), get(x0 + 1, y0 + 1), tx);
    return mixf(a, b, ty);
}

static colour sample_picture(const picture& p, float x, float y, bool wrap) {
    float fx = std::floor(x), fy = std::floor(y);
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    auto get = [&](int xi, int yi) {
        int cx = wrap ? wrap_index(xi, p.width) : clamp_index(xi, p.width);
        int cy = wrap ? wrap_index(yi, p.height) : clamp_index(yi, p.height);
        return p.px[static_cast<size_t>(cy) * p.width + cx];
    };
    return mix(mix(get(x0, y0), get(x0 + 1, y0), tx), mix(get(x0, y0 + 1), get(x0 + 1, y0 + 1), tx), ty);
}

// Cuts the bell off at three sigma, so sigma = 2 gives radius 6 and 13 weights. Dividing by the
// sum makes up for the cut tails and keeps flat areas at their value.
static std::vector<float> gaussian_kernel(float sigma) {
    int radius = static_cast<int>(std::ceil(sigma * 3.0f));
    std::vector<float> k(2 * radius + 1);
    float sum = 0.0f;
    for (int i = -radius; i <= radius; i++) {
        k[i + radius] = std::exp(-0.5f * static_cast<float>(i * i) / (sigma * sigma));
        sum += k[i + radius];
    }
    for (float& w : k)
        w /= sum;
    return k;
}

// One pass along rows of a strided array of `channels` floats per texel.
static void blur_rows(float* data, int width, int height, int channels, const std::vector<float>& k, bool wrap) {
    int radius = static_cast<int>(k.size() / 2);
    // Results collect in a separate row because texels further along still need the unblurred
    // values.
    std::vector<float> row(static_cast<size_t>(width) * channels);
    for (int y = 0; y < height; y++) {
        float* line = data + static_cast<size_t>(y) * width * channels;
        for (int x = 0; x < width; x++)
            for (int c = 0; c < channels; c++) {
                float s = 0.0f;
                for (int i = -radius; i <= radius; i++) {
                    int xi = wrap ? wrap_index(x + i, width) : clamp_index(x + i, width);
                    s += k[i + radius] * line[xi * channels + c];
                }
                row[x * channels + c] = s;
            }
        std::copy(row.begin(), row.end(), line);
    }
}

static void transpose(std::vector<float>& data, int width, int height, int channels) {
    std::vector<float> out(data.size());
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < channels; c++)
                out[(static_cast<size_t>(x) * height + y) * channels + c] =
                    data[(static_cast<size_t>(y) * width + x) * channels + c];
    data.swap(out);
}

static void blur_channels(std::vector<float>& data, int width, int height, int channels, float sigma, bool wrap) {
    // The kernel divides by sigma squared, so zero has to leave before it is built.
    if (sigma <= 0.0f)
        return;
    std::vector<float> k = gaussian_kernel(sigma);
    blur_rows(data.data(), width, height, channels, k, wrap);
    transpose(data, width, height, channels);
    // Width and height change places because the data is now transposed; the second transpose
    // takes them in this order too and restores the layout.
    blur_rows(data.data(), height, width, channels, k, wrap);
    transpose(data, height, width, channels);
}

void blur_plane(plane& p, float sigma, bool wrap) { blur_channels(p.v, p.width, p.height, 1, sigma, wrap); }

void blur_picture(picture& p, float sigma, bool wrap) {
    std::vector<float> data(p.px.size() * 3);
    for (size_t i = 0; i < p.px.size(); i++) {
        data[3 * i] = p.px[i].r;
        data[3 * i + 1] = p.px[i].g;
        data[3 * i + 2] = p.px[i].b;
    }
    blur_channels(data, p.width, p.height, 3, sigma, wrap);
    for (size_t i = 0; i < p.px.size(); i++)
        p.px[i] = {data[3 * i], data[3 * i + 1], data[3 * i + 2]};
}

picture resize_picture(const picture& p, int width, int height) {
    picture out = make_picture(width, height, BLACK);
    float sx = static_cast<float>(p.width) / width, sy = static_cast<float>(p.height) / height;
    // When neither axis shrinks, a box would cover one source texel or less, so this interpolates
    // instead. The half-texel shifts line up texel centres: at double size, x = 0 samples position
    // -0.25, which clamping settles on texel 0.
    if (sx <= 1.0f && sy <= 1.0f) {
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                at(out, x, y) = sample_picture(p, (x + 0.5f) * sx - 0.5f, (y + 0.5f) * sy - 0.5f, false);
        return out;
    }
    for (int y = 0; y < height; y++) {
        // Box edges are whole texels and each box starts where the last ended: 1024 columns shrunk
        // to 300 give columns 0..2 for x = 0 and 3..5 for x = 1. The max keeps a box one texel
        // deep when this axis grows while the other shrinks.
        int y0 = static_cast<int>(y * sy), y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sy));
        for (int x = 0; x < width; x++) {
            int x0 = static_cast<int>(x * sx), x1 = std::max(x0 + 1, static_cast<int>((x + 1) * sx));
            colour s = BLACK;
            for (int yy = y0; yy < y1 && yy < p.height; yy++)
                for (int xx = x0; xx < x1 && xx < p.width; xx++)
                    s = add(s, p.px[static_cast<size_t>(yy) * p.width + xx]);
            at(out, x, y) = scale(s, 1.0f / static_cast<float>((y1 - y0) * (x1 - x0)));
        }
    }
    return out;
}

void paste_picture(picture& dst, const picture& src, int x, int y) {
    for (int j = 0; j < src.height; j++)
        for (int i = 0; i < src.width; i++)
            if (x + i >= 0 && x + i < dst.width && y + j >= 0 && y + j < dst.height)
                at(dst, x + i, y + j) = src.px[static_cast<size_t>(j) * src.width + i];
}

// Visits every texel of mask placed at (x, y) that lies inside dst.
template <typename F>
static void each_masked(picture& dst, const plane& mask, int x, int y, F f) {
    for (int j = 0; j < mask.height; j++)
        for (int i = 0; i < mask.width; i++) {
            int dx = x + i, dy = y + j;
            float m = mask.v[static_cast<size_t>(j) * mask.width + i];
            if (m > 0.0f && dx >= 0 && dx < dst.width && dy >= 0 && dy < dst.height)
                f(at(dst, dx, dy), m);
        }
}

// The combined weight is clamped so that a mask or alpha above 1 stops at colour c; add_mask has
// no such limit.
void paint_mask(picture& dst, const plane& mask, int x, int y, colour c, float alpha) {
    each_masked(dst, mask, x, y, [&](colour& d, float m) { d = mix(d, c, clamp01(m * alpha)); });
}

void add_mask(picture& dst, const plane& mask, int x, int y, colour c, float alpha) {
    each_masked(dst, mask, x, y, [&](colour& d, float m) { d = add(d, scale(c, m * alpha)); });
}

picture grey_picture(const plane& p) {
    picture out = make_picture(p.width, p.height, BLACK);
    for (size_t i = 0; i < p.v.size(); i++)
        out.px[i] = {p.v[i], p.v[i], p.v[i]};
    return out;
}

void add_grain(picture& p, float amount, uint32_t seed) {
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            // With hash values in 0..1, their sum less 1 is centred on zero and small shifts are
            // the more common. One n for all three channels changes brightness without adding a
            // coloured speckle.
            float n = (hash_unit(x, y, seed) + hash_unit(x, y, seed + 1) - 1.0f) * amount;
            colour& c = at(p, x, y);
            c = {c.r + n, c.g + n, c.b + n};
        }
}

std::vector<uint8_t> picture_bytes(const picture& p) {
    std::vector<uint8_t> out(p.px.size() * 3);
    for (size_t i = 0; i < p.px.size(); i++) {
        // Clamping first keeps the cast within a byte. lround takes halves away from zero: 0.5
        // becomes 127.5 and is stored as 128.
        out[3 * i] = static_cast<uint8_t>(std::lround(clamp01(p.px[i].r) * 255.0f));
        out[3 * i + 1] = static_cast<uint8_t>(std::lround(clamp01(p.px[i].g) * 255.0f));
        out[3 * i + 2] = static_cast<uint8_t>(std::lround(clamp01(p.px[i].b) * 255.0f));
    }
    return out;
}

// Ends the program when the path can't be opened, so callers use the handle without a check.
// Binary mode stops Windows from altering line-feed bytes in the image data.
static FILE* open_output(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return f;
}

void write_jpeg(const picture& p, const std::string& path, int quality) {
    std::vector<uint8_t> bytes = picture_bytes(p);
    FILE* f = open_output(path);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The standard libjpeg handler prints its message and exits on a fatal error, so no failure
    // comes back to the code below.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(p.width);
    cinfo.image_height = static_cast<JDIMENSION>(p.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Picks its defaults from in_color_space, so that is set first. Quality, sampling and Huffman
    // settings come after, or this call would overwrite them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // For RGB input the defaults store YCbCr with chroma halved both ways; factors of 1 keep all
    // three components at full size.
    for (int c = 0; c < 3; c++) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = bytes.data() + static_cast<size_t>(cinfo.next_scanline) * p.width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

void write_png(const picture& p, const std::string& path) {
    std::vector<uint8_t> bytes = picture_bytes(p);
    FILE* f = open_output(path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With the null handlers passed above, libpng reports a failure by jumping back here, where
    // setjmp then returns nonzero.
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "cannot encode %s\n", path.c_str());
        std::exit(1);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p.height; y++)
        png_write_row(png, bytes.data() + static_cast<size_t>(y) * p.width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}
