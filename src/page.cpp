#include "page.hpp"

#include <cstddef>
#include <cstring>

#include "decimal.hpp"
#include "page_font.hpp"
#include "sheet.hpp"

namespace {

// Lengths are thousandths of a point: whole numbers, so that every
// platform writes the same bytes.
constexpr long millimetres(long micrometres) {
    return (micrometres * 720 + 127) / 254;
}

// Inside the printable area of nearly every printer: 15 mm at the sides,
// 17 mm at the top and the bottom (old inkjets keep that much at the
// bottom). The crop box lies there, in the middle of the paper, so that a
// viewer that centres the crop box on the paper (and shrinks only what
// does not fit its printer) prints the page at its true size; the grid
// stays a little inside it.
constexpr long crop_side = millimetres(15000);
constexpr long crop_end = millimetres(17000);
constexpr long inside_crop = millimetres(3000);
constexpr long title_band = millimetres(10000);
constexpr long title_above_grid = millimetres(3000);
constexpr long weekday_height = millimetres(7000);
constexpr long text_inset = millimetres(2000);

constexpr long title_size = 18000;
constexpr long label_size = 12000;
constexpr long line_width = 550;

// How far above the middle of a row text stands on its baseline, per
// thousandth of its size: half of a digit's height, about that of an
// ideograph's.
constexpr long baseline_below_middle = 370;

struct pdf {
    char* out;
};

void put_bytes(pdf* p, const void* bytes, std::size_t length) {
    std::memcpy(p->out, bytes, length);
    p->out += length;
}

void put(pdf* p, const char* text) {
    put_bytes(p, text, std::strlen(text));
}

void put_number(pdf* p, long value) {
    if (value < 0) {
        *p->out++ = '-';
        value = -value;
    }
    p->out = append_decimal(p->out, static_cast<unsigned long long>(value));
}

// A length in points, to the thousandth, without trailing zeros.
void put_length(pdf* p, long thousandths) {
    if (thousandths < 0) {
        *p->out++ = '-';
        thousandths = -thousandths;
    }
    put_number(p, thousandths / 1000);
    long fraction = thousandths % 1000;
    if (fraction == 0) {
        return;
    }
    *p->out++ = '.';
    for (long digit = 100; fraction != 0; digit /= 10) {
        *p->out++ = static_cast<char>('0' + fraction / digit);
        fraction %= digit;
    }
}

void put_hex4(pdf* p, unsigned value) {
    static const char hex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) {
        *p->out++ = hex[(value >> shift) & 0xFU];
    }
}

const page_glyph& glyph_of(char32_t code) {
    for (std::size_t i = 0; i < page_glyph_count; ++i) {
        if (page_glyphs[i].code == code) {
            return page_glyphs[i];
        }
    }
    return page_glyphs[0];
}

// A label: up to eight characters.
struct label {
    char32_t codes[8];
    int length;
};

// The digits of value 0..9999 and then mark (0 for none).
label number_label(int value, char32_t mark) {
    char digits[8];
    const int count =
        static_cast<int>(append_decimal(digits, static_cast<unsigned long long>(value)) - digits);
    label text = {};
    for (int i = 0; i < count; ++i) {
        text.codes[text.length++] = static_cast<char32_t>(digits[i]);
    }
    if (mark != 0) {
        text.codes[text.length++] = mark;
    }
    return text;
}

long width_of(const label& text, long size) {
    long width = 0;
    for (int i = 0; i < text.length; ++i) {
        width += glyph_of(text.codes[i]).advance;
    }
    return width * size / 1000;
}

// Shows text at x on baseline y, in the font set before.
void put_text(pdf* p, const label& text, long x, long y) {
    put(p, "1 0 0 1 ");
    put_length(p, x);
    put(p, " ");
    put_length(p, y);
    put(p, " Tm <");
    for (int i = 0; i < text.length; ++i) {
        put_hex4(p, glyph_of(text.codes[i]).cid);
    }
    put(p, "> Tj\n");
}

void put_font_size(pdf* p, long size) {
    put(p, "/F1 ");
    put_length(p, size);
    put(p, " Tf\n");
}

void put_line(pdf* p, long x1, long y1, long x2, long y2) {
    put_length(p, x1);
    put(p, " ");
    put_length(p, y1);
    put(p, " m ");
    put_length(p, x2);
    put(p, " ");
    put_length(p, y2);
    put(p, " l\n");
}

// The left edge of column 0..7 (7: the grid's right edge).
long column_edge(const page_geometry& grid, int column) {
    return grid.left + (grid.right - grid.left) * column / 7;
}

// The baseline of text of size that stands in the middle of a row.
long baseline_in_row(long row_top, long row_height, long size) {
    return row_top - row_height / 2 - baseline_below_middle * size / 1000;
}

constexpr char32_t year_mark = 0x5E74;   // 年
constexpr char32_t month_mark = 0x6708;  // 月
// Sunday to Saturday: 日 月 火 水 木 金 土.
constexpr char32_t weekday_marks[7] = {0x65E5, 0x6708, 0x706B, 0x6C34, 0x6728, 0x91D1, 0x571F};

// The page's drawing.
void draw_page(pdf* out, int year, int month, month_layout layout, const page_geometry& grid) {
    pdf& p = *out;
    // The rules: across above and under every row, down beside every column.
    put(&p, "0 G ");
    put_length(&p, line_width);
    put(&p, " w 2 J\n");
    put_line(&p, grid.left, grid.top, grid.right, grid.top);
    put_line(&p, grid.left, grid.weekday_bottom, grid.right, grid.weekday_bottom);
    for (int row = 1; row <= grid.rows; ++row) {
        const long y = grid.weekday_bottom - row * grid.row_height;
        put_line(&p, grid.left, y, grid.right, y);
    }
    const long bottom = grid.weekday_bottom - grid.rows * grid.row_height;
    for (int column = 0; column <= 7; ++column) {
        const long x = column_edge(grid, column);
        put_line(&p, x, grid.top, x, bottom);
    }
    put(&p, "S\n0 g\nBT\n");

    // The title as the sheet has it: the year in the first column, the
    // month in the second.
    put_font_size(&p, title_size);
    put_text(&p, number_label(year, year_mark), column_edge(grid, 0) + text_inset, grid.title_baseline);
    put_text(&p, number_label(month, month_mark), column_edge(grid, 1) + text_inset, grid.title_baseline);

    put_font_size(&p, label_size);
    const long weekday_baseline = baseline_in_row(grid.top, grid.top - grid.weekday_bottom, label_size);
    for (int column = 0; column < 7; ++column) {
        const label text = {{weekday_marks[column]}, 1};
        const long middle = (column_edge(grid, column) + column_edge(grid, column + 1)) / 2;
        put_text(&p, text, middle - width_of(text, label_size) / 2, weekday_baseline);
    }
    // Each day in its weekday's column, on its week's first row.
    for (int day = 1; day <= layout.day_count; ++day) {
        const int cell = layout.first_weekday + day - 1;
        const long row_top =
            grid.weekday_bottom - static_cast<long>(rows_a_week * (cell / 7)) * grid.row_height;
        put_text(&p, number_label(day, 0), column_edge(grid, cell % 7) + text_inset,
                 baseline_in_row(row_top, grid.row_height, label_size));
    }
    put(&p, "ET\n");
}

// The CMap that tells a viewer which character each glyph is, for copying
// and searching.
void put_to_unicode(pdf* p) {
    put(p,
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    put_number(p, static_cast<long>(page_glyph_count));
    put(p, " beginbfchar\n");
    for (std::size_t i = 0; i < page_glyph_count; ++i) {
        put(p, "<");
        put_hex4(p, page_glyphs[i].cid);
        put(p, "> <");
        put_hex4(p, static_cast<unsigned>(page_glyphs[i].code));
        put(p, ">\n");
    }
    put(p, "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
}

// The widths of the glyphs, by CID.
void put_widths(pdf* p) {
    put(p, "[");
    for (std::size_t i = 0; i < page_glyph_count; ++i) {
        put(p, i == 0 ? "" : " ");
        put_number(p, page_glyphs[i].cid);
        put(p, " [");
        put_number(p, page_glyphs[i].advance);
        put(p, "]");
    }
    put(p, "]");
}

// The objects in the order they are numbered, from 1.
enum object : unsigned char {
    catalog = 1,
    pages,
    page,
    contents,
    font,
    cid_font,
    descriptor,
    font_program,
    to_unicode,
    info,
    object_count
};

// A PDF file being written, and where each object of it began.
struct pdf_file {
    pdf text;
    const char* start;
    long offsets[object_count];
};

pdf* begin_object(pdf_file* file, object number) {
    file->offsets[number] = file->text.out - file->start;
    put_number(&file->text, number);
    put(&file->text, " 0 obj\n");
    return &file->text;
}

void put_reference(pdf* p, object number) {
    put_number(p, number);
    put(p, " 0 R");
}

void put_stream(pdf* p, const char* dictionary, const char* bytes, std::size_t length) {
    put(p, "<< ");
    put(p, dictionary);
    put(p, "/Length ");
    put_number(p, static_cast<long>(length));
    put(p, " >>\nstream\n");
    put_bytes(p, bytes, length);
    put(p, "\nendstream\nendobj\n");
}

// The catalog, the one page on its paper, and its drawing.
void put_page_objects(pdf_file* file, const page_geometry& grid, paper_size size, const pdf& drawn,
                      const char* drawing) {
    pdf* p = begin_object(file, catalog);
    put(p, "<< /Type /Catalog /Pages ");
    put_reference(p, pages);
    put(p, " >>\nendobj\n");

    p = begin_object(file, pages);
    put(p, "<< /Type /Pages /Kids [");
    put_reference(p, page);
    put(p, "] /Count 1 >>\nendobj\n");

    p = begin_object(file, page);
    put(p, "<< /Type /Page /Parent ");
    put_reference(p, pages);
    put(p, " /MediaBox [0 0 ");
    put_length(p, size.width);
    put(p, " ");
    put_length(p, size.height);
    put(p, "] /CropBox [");
    for (int i = 0; i < 4; ++i) {
        put(p, i == 0 ? "" : " ");
        put_length(p, grid.crop[i]);
    }
    put(p, "]\n/Resources << /Font << /F1 ");
    put_reference(p, font);
    put(p, " >> >> /Contents ");
    put_reference(p, contents);
    put(p, " >>\nendobj\n");

    p = begin_object(file, contents);
    put_stream(p, "", drawing, static_cast<std::size_t>(drawn.out - drawing));
}

// The font: a composite font of CIDs, its one CID font, what describes it,
// its program and the map of its glyphs to characters.
void put_font_objects(pdf_file* file) {
    pdf* p = begin_object(file, font);
    put(p, "<< /Type /Font /Subtype /Type0 /BaseFont /");
    put(p, page_font.name);
    put(p, " /Encoding /Identity-H /DescendantFonts [");
    put_reference(p, cid_font);
    put(p, "] /ToUnicode ");
    put_reference(p, to_unicode);
    put(p, " >>\nendobj\n");

    p = begin_object(file, cid_font);
    put(p, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /");
    put(p, page_font.name);
    put(p, "\n/CIDSystemInfo << /Registry (");
    put(p, page_font.registry);
    put(p, ") /Ordering (");
    put(p, page_font.ordering);
    put(p, ") /Supplement ");
    put_number(p, page_font.supplement);
    put(p, " >>\n/FontDescriptor ");
    put_reference(p, descriptor);
    put(p, " /DW 1000 /W ");
    put_widths(p);
    put(p, " >>\nendobj\n");

    // Symbolic (flag 4): the font's own glyphs, by CID.
    p = begin_object(file, descriptor);
    put(p, "<< /Type /FontDescriptor /FontName /");
    put(p, page_font.name);
    put(p, " /Flags 4 /FontBBox [");
    for (int i = 0; i < 4; ++i) {
        put(p, i == 0 ? "" : " ");
        put_number(p, page_font.bbox[i]);
    }
    const struct {
        const char* key;
        int value;
    } metrics[] = {{"\n/ItalicAngle ", 0},
                   {" /Ascent ", page_font.ascent},
                   {" /Descent ", page_font.descent},
                   {" /CapHeight ", page_font.cap_height},
                   {" /StemV ", page_font.stem_v}};
    put(p, "]");
    for (const auto& metric : metrics) {
        put(p, metric.key);
        put_number(p, metric.value);
    }
    put(p, " /FontFile3 ");
    put_reference(p, font_program);
    put(p, " >>\nendobj\n");

    p = begin_object(file, font_program);
    put_stream(p, "/Subtype /CIDFontType0C ", reinterpret_cast<const char*>(page_font_program),
               page_font_program_bytes);

    char cmap[2048];
    pdf unicode = {cmap};
    put_to_unicode(&unicode);
    p = begin_object(file, to_unicode);
    put_stream(p, "", cmap, static_cast<std::size_t>(unicode.out - cmap));
}

// The title, as a viewer's window shows it: UTF-16 with its mark.
void put_info(pdf_file* file, int year, int month) {
    pdf* p = begin_object(file, info);
    put(p, "<< /Title <FEFF");
    const label title[] = {number_label(year, year_mark), number_label(month, month_mark)};
    for (const label& part : title) {
        if (&part != title) {
            put_hex4(p, ' ');
        }
        for (int i = 0; i < part.length; ++i) {
            put_hex4(p, static_cast<unsigned>(part.codes[i]));
        }
    }
    put(p, "> /Creator (rururid-print) >>\nendobj\n");
}

// The table of where each object begins, and the trailer that leads to it.
void put_cross_references(pdf_file* file) {
    pdf* p = &file->text;
    const long xref = p->out - file->start;
    put(p, "xref\n0 ");
    put_number(p, object_count);
    put(p, "\n0000000000 65535 f\r\n");
    for (int number = catalog; number < object_count; ++number) {
        char entry[] = "0000000000 00000 n\r\n";
        for (long value = file->offsets[number], digit = 9; digit >= 0; --digit, value /= 10) {
            entry[digit] = static_cast<char>('0' + value % 10);
        }
        put(p, entry);
    }
    put(p, "trailer\n<< /Size ");
    put_number(p, object_count);
    put(p, " /Root ");
    put_reference(p, catalog);
    put(p, " /Info ");
    put_reference(p, info);
    put(p, " >>\nstartxref\n");
    put_number(p, xref);
    put(p, "\n%%EOF\n");
}

}  // namespace

page_geometry page_geometry_for(paper kind, int weeks) {
    const paper_size size = size_of(kind);
    page_geometry grid = {};
    grid.crop[0] = crop_side;
    grid.crop[1] = crop_end;
    grid.crop[2] = size.width - crop_side;
    grid.crop[3] = size.height - crop_end;
    grid.left = crop_side + inside_crop;
    grid.right = size.width - grid.left;
    grid.top = size.height - crop_end - inside_crop - title_band;
    grid.title_baseline = grid.top + title_above_grid;
    grid.weekday_bottom = grid.top - weekday_height;
    grid.rows = rows_a_week * weeks;
    // The rows share what is left down to the bottom's margin.
    grid.row_height = (grid.weekday_bottom - crop_end - inside_crop) / grid.rows;
    return grid;
}

int format_page(char* buffer, int year, int month, month_layout layout, paper kind) {
    const int weeks = (layout.first_weekday + layout.day_count + 6) / 7;
    const page_geometry grid = page_geometry_for(kind, weeks);
    char drawing[8192];
    pdf drawn = {drawing};
    draw_page(&drawn, year, month, layout, grid);

    pdf_file file = {{buffer}, buffer, {}};
    // The second line's bytes above 127 tell that the file is binary.
    put(&file.text, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    put_page_objects(&file, grid, size_of(kind), drawn, drawing);
    put_font_objects(&file);
    put_info(&file, year, month);
    put_cross_references(&file);
    return static_cast<int>(file.text.out - buffer);
}
