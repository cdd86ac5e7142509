// The font of rururid-print's page: the few glyphs it shows, cut from Noto
// Sans CJK JP (font/make-page-font.py makes page_font.cpp), embedded whole
// in every page so that it prints alike with no Japanese font installed.
#pragma once

#include <cstddef>

// A character the page can show.
struct page_glyph {
    char32_t code;  // its Unicode code point
    unsigned cid;   // its glyph in the font program
    int advance;    // its width, in thousandths of the font size
};

// What the PDF's font descriptor says of the font; lengths in thousandths
// of the font size.
struct page_font_metrics {
    const char* name;  // with the six capitals that mark a subset
    const char* registry;
    const char* ordering;
    int supplement;
    int bbox[4];  // left, bottom, right, top of all its glyphs
    int ascent;
    int descent;
    int cap_height;
    int stem_v;
};

// The font program as the PDF embeds it: a CID-keyed CFF font.
extern const unsigned char page_font_program[];
extern const std::size_t page_font_program_bytes;
// Every character the page shows, by code point.
extern const page_glyph page_glyphs[];
extern const std::size_t page_glyph_count;
extern const page_font_metrics page_font;
// The CID font's widths (its /W array), and the ToUnicode CMap that tells
// a viewer which character each glyph is, for copying and searching.
extern const char page_font_widths[];
extern const char page_font_to_unicode[];
