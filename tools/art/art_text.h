// art_text.h -- lettering through FreeType from the Debian DejaVu fonts
#pragma once

#include <string>

#include "art_image.h"

enum font_kind {
    FONT_DISPLAY,   // bold sans for titles and large lettering
    FONT_MONO,      // monospace for small captions
};

// Loads both faces; exits with a message when a file is missing.
void open_fonts(const std::string& display_path, const std::string& mono_path);

// Coverage mask of one line of text: width = advances plus tracking between letters,
// height = ascender to descender at pixel_size; the baseline sits at `ascent` rows from the top.
struct text_mask {
    plane mask;
    int ascent;
};
text_mask render_text(font_kind font, const std::string& text, int pixel_size, float tracking);

// Width the text would take, for centring before rendering.
int text_width(font_kind font, const std::string& text, int pixel_size, float tracking);
