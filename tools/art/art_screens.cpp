// art_screens.cpp -- lettered pictures (title, end, text strip, launcher) and the clock face and hands;
// they share one look: chrome lettering with a teal glow and thin dial arcs with an amber quarter rim.
#include <algorithm>
#include <cmath>
#include <string>

#include "art_generators.h"
#include "art_noise.h"
#include "art_text.h"

// Shapes are first drawn into planes of 0..1 coverage by distance to an ideal outline, and a plane
// is then laid onto a picture in a single colour, either added as light or blended over what is
// there. The dark screens share one path: add_dial and add_flare add light to the background, then
// draw_lettering and draw_caption blend text over it, so the text has to come last. The clock face
// starts from a pale disc on white and blends ink marks onto it, while the hands are worked out
// texel by texel from a small table of outlines. Positions are in texels with y growing downwards,
// and texels are sampled at their centres, hence the many + 0.5f.
static constexpr float PI = 3.14159265f;

static const colour CHROME_STOPS[] = {FROST, WHITE, {0.80f, 0.86f, 0.90f}, AMBER, {0.85f, 0.38f, 0.14f}, EMBER};
// The count has to match the number of entries in CHROME_STOPS.
static constexpr ramp CHROME_RAMP = {CHROME_STOPS, 6};

// ---- shapes as coverage planes (1-texel anti-aliasing); angles run clockwise from 12 o'clock

static float coverage(float distance) { return clamp01(0.5f - distance); }

// Projects the point onto the line and clamps t to 0..1, so beyond either end the distance is to
// the end point and strokes get round caps. The two ends must differ, because the squared length
// is the divisor.
static float segment_distance(float px, float py, float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    float t = clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
    float ex = px - ax - t * dx, ey = py - ay - t * dy;
    return std::sqrt(ex * ex + ey * ey);
}

// Angle in 0..2pi of (x, y) about (cx, cy), clockwise from straight up (y grows downwards).
static float clock_angle(float x, float y, float cx, float cy) {
    // The swapped arguments turn the usual angle into a clock angle: a point straight to the right
    // gives atan2(1, 0), a quarter turn. The left half comes out negative and is moved up by a
    // full turn.
    float a = std::atan2(x - cx, cy - y);
    return a < 0.0f ? a + 2.0f * PI : a;
}

// Keeps the larger value instead of summing, so overlapping strokes in one plane never exceed full
// coverage. Texels off the plane are dropped, which lets callers pass boxes that run over its
// edges.
static void max_into(plane& m, int x, int y, float v) {
    if (x >= 0 && y >= 0 && x < m.width && y < m.height)
        at(m, x, y) = std::max(at(m, x, y), v);
}

// Ring of radius r and width w from angle a0 to a1 (radians, a0 < a1, may exceed 2pi).
static void ring_cover(plane& m, float cx, float cy, float r, float w, float a0, float a1) {
    // The box is 2 texels larger than the ring, so truncation to int cannot cut off the soft edge.
    int x0 = static_cast<int>(cx - r - w - 2), x1 = static_cast<int>(cx + r + w + 2);
    int y0 = static_cast<int>(cy - r - w - 2), y1 = static_cast<int>(cy + r + w + 2);
    // A closed ring skips the angle test, which would otherwise leave a softened seam where its
    // two ends meet.
    bool full = a1 - a0 >= 2.0f * PI;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            float px = x + 0.5f, py = y + 0.5f;
            // Signed distance to the edge of the band, negative inside. With r = 50 and w = 5, a
            // point 52.5 from the centre gives 0 and so half coverage.
            float d = std::fabs(std::hypot(px - cx, py - cy) - r) - 0.5f * w;
            float c = coverage(d);
            if (c <= 0.0f)
                continue;
            if (!full) {
                float a = clock_angle(px, py, cx, cy);
                // Lets an arc run on past 12 o'clock: from 1.7pi to 2.05pi, a texel at 0.02pi is
                // taken as 2.02pi and falls inside.
                if (a < a0)
                    a += 2.0f * PI;
                // Multiplying by r turns the angle to the nearer end into texels along the arc.
                // Coverage is then one half at the end itself and full half a texel further in;
                // past a1 it is cut to nothing.
                float arc_px = r * std::min(a - a0, a1 - a);
                c *= clamp01(arc_px + 0.5f) * (a <= a1 ? 1.0f : 0.0f);
            }
            max_into(m, x, y, c);
        }
}

// `count` radial strokes from r0 to r1, every `major`-th from r0 - extra and w_major wide.
static void ticks_cover(plane& m, float cx, float cy, float r0, float r1, int count, float w, int major, float extra,
                        float w_major) {
    for (int i = 0; i < count; i++) {
        // A major of 0 means no long ticks, and testing it first also avoids a modulo by zero.
        bool big = major > 0 && i % major == 0;
        // The cosine is negated because y grows downwards, so tick 0 points straight up and, of
        // 60, tick 15 points right.
        float a = 2.0f * PI * i / count, s = std::sin(a), c = -std::cos(a);
        float ra = big ? r0 - extra : r0, width = big ? w_major : w;
        float ax = cx + s * ra, ay = cy + c * ra, bx = cx + s * r1, by = cy + c * r1;
        int x0 = static_cast<int>(std::min(ax, bx) - width - 2), x1 = static_cast<int>(std::max(ax, bx) + width + 2);
        int y0 = static_cast<int>(std::min(ay, by) - width - 2), y1 = static_cast<int>(std::max(ay, by) + width + 2);
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                max_into(m, x, y, coverage(segment_distance(x + 0.5f, y + 0.5f, ax, ay, bx, by) - 0.5f * width));
    }
}

// The show's emblem: a thin dial with ticks and an amber quarter rim, added onto a dark picture;
// its details scale with the radius (236 texels is the full-size emblem).
static void add_dial(picture& p, float cx, float cy, float r, float rim_from, float strength) {
    // Offsets from the ring shrink with k, but the line widths do not, or have a floor: at r = 34,
    // k is about 0.14 and the rim would be 0.7 texels wide, so it is held at 2.
    float k = r / 236.0f;
    plane thin = make_plane(p.width, p.height, 0.0f);
    ring_cover(thin, cx, cy, r, 1.2f, 0.0f, 2.0f * PI);
    // The ticks stand outside the ring. Every fifth starts 6k further in, at r + 2k, which still
    // leaves a gap to the ring.
    ticks_cover(thin, cx, cy, r + 8.0f * k, r + 14.0f * k, 60, 1.0f, 5, 6.0f * k, 2.0f);
    add_mask(p, thin, 0, 0, TEAL, 0.55f * strength);
    plane rim = make_plane(p.width, p.height, 0.0f);
    ring_cover(rim, cx, cy, r - 7.0f * k, std::max(2.0f, 5.0f * k), rim_from, rim_from + 0.5f * PI);
    plane rim_glow = rim;
    blur_plane(rim_glow, std::max(2.0f, 6.0f * k), false);
    add_mask(p, rim_glow, 0, 0, EMBER, 0.9f * strength);
    add_mask(p, rim, 0, 0, AMBER, strength);
    plane counter = make_plane(p.width, p.height, 0.0f);
    // A fainter arc that begins half a turn from the start of the amber rim.
    ring_cover(counter, cx, cy, r - 7.0f * k, 1.5f, rim_from + PI, rim_from + 1.35f * PI);
    add_mask(p, counter, 0, 0, FROST, 0.6f * strength);
}

// A thin horizontal light streak, brightest at (cx, cy).
static void add_flare(picture& p, float cx, float cy, float half_length, float strength) {
    for (int y = 0; y < p.height; y++) {
        float dy = y + 0.5f - cy;
        // A tight core plus a haze of a quarter its strength that spreads wider. The cut-off below
        // skips rows more than about 22 texels from cy.
        float line = std::exp(-dy * dy / 3.0f) + 0.25f * std::exp(-dy * dy / 60.0f);
        if (line < 1e-4f)
            continue;
        for (int x = 0; x < p.width; x++) {
            // half_length is not where the streak stops but where it has dropped to about 37% of
            // its peak; the tint there is 70% TEAL.
            float dx = (x + 0.5f - cx) / half_length;
            at(p, x, y) =
                add(at(p, x, y), scale(mix(FROST, TEAL, std::fabs(dx) * 0.7f), strength * line * std::exp(-dx * dx)));
        }
    }
}

// ---- lettering

// Chrome fill (cold sky above a horizon line a little below the x-height, warm ground below)
// with a bevel highlight on edges facing the upper left.
static picture chrome_fill(const text_mask& t, int pixel_size) {
    const plane& m = t.mask;
    // Slopes are taken from a blurred copy so that the highlight spreads inwards from the
    // one-texel edge. The blur follows the letter size, 1.5 for size 92, and stays at 0.8 below
    // size 48.
    plane soft = m;
    blur_plane(soft, std::max(0.8f, pixel_size / 60.0f), false);
    float x_top = t.ascent - 0.56f * pixel_size;
    // The whole rectangle is coloured, gaps between letters included; draw_lettering cuts the
    // letters out with the mask.
    picture fill = make_picture(m.width, m.height, BLACK);
    for (int y = 0; y < m.height; y++) {
        // f runs from 0 at the x-height to 1 at the baseline, which is row t.ascent. With size 100
        // and ascent 80, x_top is 24 and row 52 gives 0.5. Taller parts get negative values and
        // descenders stay at 1.
        float f = std::min(1.0f, (y - x_top) / (t.ascent - x_top));
        // g leaps from 0.4 to 0.55 where f reaches 0.55. That break in the ramp is the hard
        // horizon line.
        float g = f < 0.55f ? 0.4f * f / 0.55f : 0.55f + 0.45f * (f - 0.55f) / 0.45f;
        colour row_colour = ramp_at(CHROME_RAMP, g);
        // Every third row below the horizon is darkened to 78%.
        bool scanline = f > 0.55f && (y % 3) == 0;
        for (int x = 0; x < m.width; x++) {
            float gx = plane_clamped(soft, x + 1, y) - plane_clamped(soft, x - 1, y);
            float gy = plane_clamped(soft, x, y + 1) - plane_clamped(soft, x, y - 1);
            float light = clamp01(-(gx + gy) * 1.6f);
            colour c = scanline ? scale(row_colour, 0.78f) : row_colour;
            at(fill, x, y) = add(c, scale(FROST, light * 0.7f));
        }
    }
    return fill;
}

// Lettering centred on cx with its baseline at `baseline`, glow added first.
static void draw_lettering(picture& dst, const std::string& text, int pixel_size, float tracking, float cx,
                           float baseline, float glow, float stretch) {
    text_mask t = render_text(FONT_DISPLAY, text, pixel_size, tracking);
    // Only the width changes, so t.ascent still marks the baseline. This has to precede the
    // centring below, which uses the final width.
    if (stretch != 1.0f) {
        int w = static_cast<int>(std::lround(t.mask.width * stretch));
        t.mask = paint_plane(w, t.mask.height, [&](float u, float v) {
            return sample_plane(t.mask, u * t.mask.width - 0.5f, v * t.mask.height - 0.5f, false);
        });
    }
    int x = static_cast<int>(std::lround(cx - t.mask.width * 0.5f));
    // Row t.ascent of the mask lands on the baseline: baseline 300 with ascent 80 puts the top row
    // at 220.
    int y = static_cast<int>(std::lround(baseline)) - t.ascent;
    // Margin for the glow, over four times the blur amount (36 against 8.3 at size 92); without it
    // the halo would end in a visible rectangle.
    int pad = static_cast<int>(pixel_size * 0.4f);
    plane halo = make_plane(t.mask.width + 2 * pad, t.mask.height + 2 * pad, 0.0f);
    for (int j = 0; j < t.mask.height; j++)
        for (int i = 0; i < t.mask.width; i++)
            at(halo, i + pad, j + pad) = at(t.mask, i, j);
    blur_plane(halo, pixel_size * 0.09f, false);
    add_mask(dst, halo, x - pad, y - pad, TEAL, glow);
    picture fill = chrome_fill(t, pixel_size);
    for (int j = 0; j < t.mask.height; j++)
        for (int i = 0; i < t.mask.width; i++) {
            int dx = x + i, dy = y + j;
            // These texels are written directly, so lettering that runs off the picture has to be
            // clipped here.
            if (dx < 0 || dy < 0 || dx >= dst.width || dy >= dst.height)
                continue;
            // The mask replaces the background instead of adding to it, so the dial, flare and
            // halo do not shine through solid letters.
            at(dst, dx, dy) = mix(at(dst, dx, dy), at(fill, i, j), at(t.mask, i, j));
        }
}

// Plain text centred on cx, blended over the picture.
static void draw_caption(picture& dst, font_kind font, const std::string& text, int pixel_size, float tracking,
                         float cx, float baseline, colour c, float alpha) {
    text_mask t = render_text(font, text, pixel_size, tracking);
    int x = static_cast<int>(std::lround(cx - t.mask.width * 0.5f));
    int y = static_cast<int>(std::lround(baseline)) - t.ascent;
    paint_mask(dst, t.mask, x, y, c, alpha);
}

// ---- title, end, text strip, launcher

static constexpr int SCREEN_W = 1024;
static constexpr int SCREEN_H = 576;

picture make_titlescreen() {
    picture p = make_picture(SCREEN_W, SCREEN_H, BLACK);
    add_dial(p, 512.0f, 288.0f, 236.0f, -0.3f * PI, 1.0f);
    add_flare(p, 512.0f, 318.0f, 330.0f, 0.5f);
    // Drawn after the dial and flare; light added later would wash over the chrome.
    draw_lettering(p, "qorm - vantrel", 92, 7.0f, 512.0f, 300.0f, 0.55f, 1.0f);
    draw_caption(p, FONT_MONO, "a tesk production", 17, 9.0f, 512.0f, 372.0f, FROST, 0.75f);
    return p;
}

picture make_end_screen() {
    picture p = make_picture(SCREEN_W, SCREEN_H, BLACK);
    // The amber quarter runs from 0.7pi to 1.2pi, from lower right through the bottom to lower
    // left.
    add_dial(p, 512.0f, 278.0f, 236.0f, 0.7f * PI, 1.0f);
    add_flare(p, 512.0f, 300.0f, 330.0f, 0.4f);
    draw_lettering(p, "thanks for watching", 76, 5.0f, 512.0f, 282.0f, 0.5f, 1.0f);
    draw_caption(p, FONT_MONO, "qorm - vantrel", 22, 10.0f, 512.0f, 348.0f, FROST, 0.85f);
    // The layers only add light, so over a bright picture the credit reads by being brighter: near white, full
    // strength, and large enough to keep its letters apart at small windows.
    draw_caption(p, FONT_MONO, "code  music  graphics  :  tesk", 22, 6.0f, 512.0f, 392.0f, FROST, 1.0f);
    return p;
}

picture make_teksti() {
    static const char* const lines[] = {"we are", "the noise", "under", "the stone",
                                        "qorm",   "vantrel",   "hold",  "the line"};
    const int width = 1024, slot = 256, size = 150;
    picture p = make_picture(width, slot * 8, BLACK);
    // One line of text per 256-texel slot, so the loop count, the picture height and the array
    // length must agree. The baseline sits 0.28 of the size below the slot's middle, half the
    // x-height chrome_fill assumes, which centres small letters: slot 1 has its middle at 384 and
    // its baseline at 426.
    for (int i = 0; i < 8; i++) {
        // The band shown is 2:1 texels on a 16:9 picture, so letters are drawn 9/8 wide to land round.
        float baseline = slot * i + slot * 0.5f + 0.28f * size;
        draw_lettering(p, lines[i], size, 6.0f, width * 0.5f, baseline, 0.6f, 1.125f);
    }
    return p;
}

picture make_launcher_picture() {
    picture p = paint_picture(320, 100, [](float u, float v) {
        // u is stretched by the picture's 3.2:1 shape so that the cells are not squashed.
        cell_sample c = tile_cells(u * 3.2f, v, 10, 101);
        // The two nearest distances are equal on a cell border, so the reversed limits give 1
        // there and fade to 0 inside the cell.
        float wall = smoothstep(0.25f, 0.02f, c.f2 - c.f1);
        colour base = mix(DEEP, INK, v * 0.8f);
        return add(base, scale(TEAL, 0.10f * wall * (1.0f - v * 0.5f)));
    });
    // With its ticks the dial reaches about 36 texels from its centre, which just fits the height
    // of 100.
    add_dial(p, 276.0f, 50.0f, 34.0f, 0.15f * PI, 0.9f);
    draw_lettering(p, "qorm - vantrel", 24, 2.0f, 122.0f, 56.0f, 0.5f, 1.0f);
    draw_caption(p, FONT_MONO, "a tesk production", 9, 3.0f, 122.0f, 80.0f, FROST, 0.7f);
    return p;
}

// ---- clock: multiplied onto the stone plate, so white is "no change" and darker marks engrave it

static constexpr int FACE = 1024;

picture make_clock_base() {
    const float c = FACE * 0.5f, r = FACE * 0.45f;
    picture p = paint_picture(FACE, FACE, [&](float u, float v) {
        float x = (u - 0.5f) * FACE, y = (v - 0.5f) * FACE;
        // This angle jumps by a full turn at 6 o'clock, but the waves use it times 12, a whole
        // number, so no seam shows.
        float d = std::hypot(x, y), a = std::atan2(x, -y);
        // The tinted disc ends at r + 12, under the outermost ring drawn below, which hides the
        // change to white.
        float inside = coverage(d - r - 12.0f);
        // Engraved waves between the hub and the numerals.
        float wave = 0.5f + 0.5f * std::sin(d * 0.55f + 2.2f * std::sin(a * 12.0f));
        // Full between radii 130 and 270 and gone by 110 and 290, clear of the hub ring at 100 and
        // the numerals centred near 351.
        float engraved = smoothstep(110.0f, 130.0f, d) * smoothstep(290.0f, 270.0f, d);
        colour dial = mix(WHITE, BONE, 0.35f + 0.25f * d / r);
        dial = scale(dial, 1.0f - 0.08f * engraved * wave);
        return mix(WHITE, dial, inside);
    });
    // The ink marks share one plane and are painted once, so places where they touch do not get
    // darker.
    plane marks = make_plane(FACE, FACE, 0.0f);
    ring_cover(marks, c, c, r + 8.0f, 9.0f, 0.0f, 2.0f * PI);
    ring_cover(marks, c, c, r - 8.0f, 2.0f, 0.0f, 2.0f * PI);
    ring_cover(marks, c, c, 100.0f, 2.0f, 0.0f, 2.0f * PI);
    ticks_cover(marks, c, c, r - 36.0f, r - 14.0f, 60, 3.0f, 5, 10.0f, 9.0f);
    paint_mask(p, marks, 0, 0, scale(INK, 1.0f), 0.92f);
    plane rim = make_plane(FACE, FACE, 0.0f);
    ring_cover(rim, c, c, r - 24.0f, 6.0f, -0.25f * PI, 0.25f * PI);
    paint_mask(p, rim, 0, 0, AMBER, 0.9f);
    for (int h = 1; h <= 12; h++) {
        // The extra 23 lowers the baseline so the digits sit centred on their spot: 3 is centred
        // at x = 862.8 with its baseline at y = 535.
        float a = 2.0f * PI * h / 12.0f, nr = r - 110.0f;
        std::string label = std::to_string(h);
        draw_caption(p, FONT_DISPLAY, label, 60, 0.0f, c + std::sin(a) * nr, c - std::cos(a) * nr + 23.0f,
                     h == 12 ? EMBER : DEEP, 0.92f);
    }
    draw_caption(p, FONT_MONO, "tesk", 26, 8.0f, c, c + 190.0f, SLATE, 0.8f);
    draw_caption(p, FONT_MONO, "qorm - vantrel", 18, 5.0f, c, c - 170.0f, SLATE, 0.7f);
    return p;
}

// A convex polygon's coverage at (px, py), 4 x 4 samples.
static float polygon_coverage(const float* xs, const float* ys, int n, float px, float py) {
    int inside = 0;
    for (int sy = 0; sy < 4; sy++)
        for (int sx = 0; sx < 4; sx++) {
            float x = px + (sx + 0.5f) / 4.0f, y = py + (sy + 0.5f) / 4.0f;
            int left = 0, right = 0;
            for (int i = 0; i < n; i++) {
                int j = (i + 1) % n;
                // The sign tells which side of the edge the sample lies on. Both sides are
                // counted, so the points may run either way round, and a sample exactly on an edge
                // counts for both.
                float cross = (xs[j] - xs[i]) * (y - ys[i]) - (ys[j] - ys[i]) * (x - xs[i]);
                left += cross <= 0.0f ? 1 : 0;
                right += cross >= 0.0f ? 1 : 0;
            }
            inside += (left == n || right == n) ? 1 : 0;
        }
    return inside / 16.0f;
}

// A hand outline as half-widths at heights above the centre (negative = tail).
struct hand_shape {
    float half_width[3];   // tail, centre, shoulder
    float height[3];
    float tip;
    // Heights between which the centre line is inlaid; equal values mean no inlay.
    float inlay_from, inlay_to;
    float hub;
    colour body, inlay;
};

picture make_clock_hand(clock_hand hand) {
    const int w = 64, h = 1024;
    // The enum value picks the row, so the rows must follow the order of clock_hand. An outline
    // has to stay convex for polygon_coverage, and within 32 texels either side and 512 up or down
    // to fit the picture.
    static const hand_shape shapes[] = {
        {{7, 17, 14}, {-40, 0, 150}, 255, 24, 190, 26, INK, mix(BONE, WHITE, 0.3f)},
        {{6, 13, 10}, {-50, 0, 300}, 378, 24, 318, 20, INK, mix(BONE, WHITE, 0.3f)},
        {{3, 3, 3}, {-95, 0, 380}, 425, 0, 0, 13, EMBER, AMBER},
    };
    const hand_shape& s = shapes[hand];
    const float cx = w * 0.5f, cy = h * 0.5f;
    float xs[7], ys[7];
    // Points 0 to 2 climb the left side from tail to shoulder, 3 is the tip, and 4 to 6 come down
    // the right side, so the outline closes across the tail.
    for (int i = 0; i < 3; i++) {
        xs[i] = cx - s.half_width[i];
        ys[i] = cy - s.height[i];
        xs[6 - i] = cx + s.half_width[i];
        ys[6 - i] = cy - s.height[i];
    }
    xs[3] = cx;
    ys[3] = cy - s.tip;
    picture p = make_picture(w, h, WHITE);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float body = polygon_coverage(xs, ys, 7, static_cast<float>(x), static_cast<float>(y));
            float dy = y + 0.5f - cy, dx = x + 0.5f - cx;
            float hub = coverage(std::hypot(dx, dy) - s.hub);
            float weight = hand == HAND_SECONDS ? coverage(std::hypot(dx, dy + 75.0f) - 11.0f) : 0.0f;
            float cover = std::max(std::max(body, hub), weight);
            float inlay = 0.0f;
            // -dy is the height above the centre. The strip is also multiplied by the body's
            // coverage, so it cannot spill past the hand's outline.
            if (s.inlay_to > s.inlay_from && -dy > s.inlay_from && -dy < s.inlay_to)
                inlay = coverage(std::fabs(dx) - 1.6f) * body;
            // The pin takes the inlay colour and has a radius of 6, smaller than the smallest hub
            // of 13, so it stays within the hub.
            float pin = coverage(std::hypot(dx, dy) - 6.0f);
            colour c = mix(WHITE, s.body, cover);
            c = mix(c, s.inlay, std::max(inlay, pin) * 0.85f);
            at(p, x, y) = c;
        }
    return p;
}

picture make_quarterrim() {
    const int size = 64;
    picture p = make_picture(size, size, BLACK);
    plane rim = make_plane(size, size, 0.0f);
    // The centre lies near the lower left corner, and the quarter sweeps from straight up to
    // straight right. Its outer edge reaches x = 56.5 and y = 7.5, leaving some room for the glow.
    ring_cover(rim, 4.0f, 60.0f, 50.0f, 5.0f, 0.0f, 0.5f * PI);
    plane ticks = make_plane(size, size, 0.0f);
    // Ticks are drawn for the full circle, 9 degrees apart, as ticks_cover takes no angle range.
    // The loop below then clears whatever lies outside the first quarter, including the outer
    // halves of the two end ticks.
    ticks_cover(ticks, 4.0f, 60.0f, 38.0f, 43.0f, 40, 1.0f, 0, 0.0f, 1.0f);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            if (clock_angle(x + 0.5f, y + 0.5f, 4.0f, 60.0f) > 0.5f * PI)
                at(ticks, x, y) = 0.0f;
    plane glow = rim;
    blur_plane(glow, 3.0f, false);
    add_mask(p, glow, 0, 0, EMBER, 0.9f);
    add_mask(p, rim, 0, 0, AMBER, 1.0f);
    add_mask(p, ticks, 0, 0, TEAL, 0.8f);
    return p;
}
