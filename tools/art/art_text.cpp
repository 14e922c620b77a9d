// art_text.cpp -- glyph rasterising and line layout
#include "art_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <ft2build.h>
#include FT_FREETYPE_H

// Lays out one line of text with FreeType and merges its glyph bitmaps into a float coverage
// plane. The library handle and faces are shared by the whole file, so open_fonts has to run
// before anything is measured or drawn. Measuring and drawing walk the same layout loop, which
// keeps the mask's width in step with the pen positions.
static FT_Library ft_library;
// Indexed by font_kind, so the path order in open_fonts must match the enum.
static FT_Face faces[2];

void open_fonts(const std::string& display_path, const std::string& mono_path) {
    if (FT_Init_FreeType(&ft_library) != 0) {
        std::fprintf(stderr, "cannot start FreeType\n");
        std::exit(1);
    }
    const std::string* paths[2] = {&display_path, &mono_path};
    for (int i = 0; i < 2; i++)
        if (FT_New_Face(ft_library, paths[i]->c_str(), 0, &faces[i]) != 0) {
            std::fprintf(stderr, "cannot open font %s\n", paths[i]->c_str());
            std::exit(1);
        }
}

static FT_Face face_at(font_kind font, int pixel_size) {
    FT_Face face = faces[font];
    // A width of 0 means the same as the height. The size stays on the shared face, so it is set
    // again on each use.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
    return face;
}

// Walks the glyphs of a line, calling f(glyph slot, pen x) after each glyph is rendered.
template <typename F>
static float layout_line(FT_Face face, const std::string& text, float tracking, bool render, F f) {
    float pen = 0.0f;
    FT_UInt previous = 0;
    for (size_t i = 0; i < text.size(); i++) {
        // Each byte is one character code; the cast keeps bytes above 127 from turning negative.
        FT_UInt glyph = FT_Get_Char_Index(face, static_cast<unsigned char>(text[i]));
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &k);
            // FreeType counts in 1/64 pixel, so a kerning of -96 moves the pen back 1.5 pixels.
            pen += static_cast<float>(k.x) / 64.0f;
        }
        FT_Load_Glyph(face, glyph, render ? FT_LOAD_RENDER : FT_LOAD_DEFAULT);
        f(face->glyph, pen);
        pen += static_cast<float>(face->glyph->advance.x) / 64.0f;
        if (i + 1 < text.size())
            pen += tracking;
        previous = glyph;
    }
    return pen;
}

int text_width(font_kind font, const std::string& text, int pixel_size, float tracking) {
    FT_Face face = face_at(font, pixel_size);
    return static_cast<int>(std::ceil(layout_line(face, text, tracking, false, [](FT_GlyphSlot, float) {})));
}

text_mask render_text(font_kind font, const std::string& text, int pixel_size, float tracking) {
    FT_Face face = face_at(font, pixel_size);
    int ascent = static_cast<int>(std::ceil(face->size->metrics.ascender / 64.0));
    // The descender is negative below the baseline, hence the sign change.
    int descent = static_cast<int>(std::ceil(-face->size->metrics.descender / 64.0));
    int width = text_width(font, text, pixel_size, tracking) + 2;
    text_mask out = {make_plane(width, ascent + descent, 0.0f), ascent};
    layout_line(face, text, tracking, true, [&](FT_GlyphSlot g, float pen) {
        int ox = static_cast<int>(std::lround(pen)) + g->bitmap_left;
        // bitmap_top counts rows up from the baseline: with ascent 19 and top 14 the glyph starts
        // at row 5.
        int oy = ascent - g->bitmap_top;
        for (unsigned r = 0; r < g->bitmap.rows; r++)
            for (unsigned c = 0; c < g->bitmap.width; c++) {
                int x = ox + static_cast<int>(c), y = oy + static_cast<int>(r);
                if (x < 0 || y < 0 || x >= out.mask.width || y >= out.mask.height)
                    continue;
                float v = g->bitmap.buffer[r * g->bitmap.pitch + c] / 255.0f;
                float& d = at(out.mask, x, y);
                // Taking the maximum keeps coverage within 0..1 where neighbouring glyphs overlap.
                d = std::max(d, v);
            }
    });
    return out;
}
