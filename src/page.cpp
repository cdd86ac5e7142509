#include "page.hpp"

#include <cstddef>
#include <cstring>

#include "decimal.hpp"
#include "era.hpp"
#include "holidays.hpp"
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
constexpr long inside_crop_top = millimetres(2000);
constexpr long title_band = millimetres(12000);
constexpr long title_above_grid = millimetres(3000);
constexpr long weekday_height = millimetres(6000);
// Each week: a band for the day numbers, a fifth of the week but at most
// 7 mm, then the rows to write in.
constexpr long band_share = 5;
constexpr long largest_band = millimetres(7000);
// Below these the page is drawn to scale on its paper.
constexpr long smallest_row = millimetres(5000);
constexpr long smallest_column = millimetres(8000);
constexpr int most_weeks = 6;
constexpr long text_inset = millimetres(1500);

constexpr long largest_title_size = 24000;
constexpr long label_size = 12000;
constexpr long largest_number_size = 12000;
constexpr long largest_name_size = 8000;
constexpr long border_width = 1000;
constexpr long writing_line_width = 400;

// How far above the middle of a row text stands on its baseline, per
// thousandth of its size: half of a digit's height, about that of an
// ideograph's.
constexpr long baseline_below_middle = 370;

// The page's colours: red for Sundays and holidays, blue for Saturdays,
// both dark enough to print as dark grey in black and white; the writing
// lines a dark grey, the days of the months around a light one.
constexpr char red[] = "0.8 0 0 rg\n";
constexpr char blue[] = "0 0.2 0.75 rg\n";
constexpr char black[] = "0 g\n";
constexpr char writing_lines[] = "0.45 G ";
constexpr char outside_days[] = "0.88 g\n";

// Text put into a fixed buffer: every write checks the buffer's end, and
// one that would pass it marks the text full and writes nothing more.
struct pdf {
    char* out;
    char* end;
    bool full;
};

pdf pdf_in(char* buffer, std::size_t capacity) {
    return {buffer, buffer + capacity, false};
}

void put_bytes(pdf* p, const void* bytes, std::size_t length) {
    if (p->full || static_cast<std::size_t>(p->end - p->out) < length) {
        p->full = true;
        return;
    }
    std::memcpy(p->out, bytes, length);
    p->out += length;
}

void put(pdf* p, const char* text) {
    put_bytes(p, text, std::strlen(text));
}

// value's digits at out, after a minus sign where it is below 0; returns
// the end. out has room for 21 characters.
char* append_signed(char* out, long value) {
    if (value < 0) {
        *out++ = '-';
    }
    return append_decimal(out, value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                         : static_cast<unsigned long long>(value));
}

void put_number(pdf* p, long value) {
    char digits[24];
    put_bytes(p, digits, static_cast<std::size_t>(append_signed(digits, value) - digits));
}

// A length in points, to the thousandth, without trailing zeros.
void put_length(pdf* p, long thousandths) {
    char text[32];
    const long whole = thousandths / 1000;
    long fraction = thousandths % 1000;
    char* end = text;
    if (thousandths < 0) {
        *end++ = '-';
        fraction = -fraction;
    }
    end = append_decimal(end, static_cast<unsigned long long>(whole < 0 ? -whole : whole));
    if (fraction != 0) {
        *end++ = '.';
        for (long digit = 100; fraction != 0; digit /= 10) {
            *end++ = static_cast<char>('0' + fraction / digit);
            fraction %= digit;
        }
    }
    put_bytes(p, text, static_cast<std::size_t>(end - text));
}

void put_hex4(pdf* p, unsigned value) {
    static const char hex[] = "0123456789ABCDEF";
    const char digits[4] = {hex[(value >> 12) & 0xFU], hex[(value >> 8) & 0xFU], hex[(value >> 4) & 0xFU],
                            hex[value & 0xFU]};
    put_bytes(p, digits, sizeof digits);
}

// The glyph of a character; the font's first (.notdef) for one it lacks,
// which the tests see to it that no text of the page is.
const page_glyph& glyph_of(char32_t code) {
    std::size_t low = 0;
    std::size_t high = page_glyph_count;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (page_glyphs[middle].code < code) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < page_glyph_count && page_glyphs[low].code == code ? page_glyphs[low] : page_glyphs[0];
}

// A line of text: the title is the longest, two era years in it.
struct label {
    char32_t codes[40];
    int length;
};

void add(label* text, const char32_t* codes) {
    for (; *codes != 0 && text->length < static_cast<int>(sizeof text->codes / sizeof text->codes[0]);
         ++codes) {
        text->codes[text->length++] = *codes;
    }
}

// As a text of the page's, where the font's script finds the digits.
constexpr char32_t digits[] = U"0123456789";

void add_number(label* text, int value) {
    char decimal[24];
    const char* end = append_decimal(decimal, static_cast<unsigned long long>(value));
    for (const char* digit = decimal; digit < end; ++digit) {
        const char32_t code[] = {digits[*digit - '0'], 0};
        add(text, code);
    }
}

label number_label(int value) {
    label text = {};
    add_number(&text, value);
    return text;
}

label label_of(const char32_t* codes) {
    label text = {};
    add(&text, codes);
    return text;
}

// The title: 2026年（令和8年）8月, both era years where two eras share
// the month's days, none before the calendar came to Japan.
label title_of(int year, int month) {
    label text = {};
    add_number(&text, year);
    add(&text, U"年");
    era_year eras[2];
    const int count = era_years_of_month(year, month, eras);
    for (int i = 0; i < count; ++i) {
        add(&text, i == 0 ? U"（" : U"・");
        add(&text, eras[i].name);
        if (eras[i].year == 1) {
            add(&text, U"元");
        } else {
            add_number(&text, eras[i].year);
        }
        add(&text, U"年");
    }
    if (count > 0) {
        add(&text, U"）");
    }
    add_number(&text, month);
    add(&text, U"月");
    return text;
}

// Its width in thousandths of the font size.
long em_width(const label& text) {
    long width = 0;
    for (int i = 0; i < text.length; ++i) {
        width += glyph_of(text.codes[i]).advance;
    }
    return width;
}

long width_of(const label& text, long size) {
    return em_width(text) * size / 1000;
}

// The size up to largest at which text takes at most room.
long size_to_fit(const label& text, long largest, long room) {
    const long width = em_width(text);
    if (width == 0 || width * largest / 1000 <= room) {
        return largest;
    }
    return room > 0 ? room * 1000 / width : 1;
}

// The drawing's state: the font size and the colour last set.
struct drawing {
    pdf text;
    long size;
    const char* colour;
};

void set_size(drawing* d, long size) {
    if (size != d->size) {
        put(&d->text, "/F1 ");
        put_length(&d->text, size);
        put(&d->text, " Tf\n");
        d->size = size;
    }
}

void set_colour(drawing* d, const char* colour) {
    if (colour != d->colour) {
        put(&d->text, colour);
        d->colour = colour;
    }
}

// Shows text at x on baseline y, in size and colour.
void put_text(drawing* d, const label& text, long x, long y, long size, const char* colour) {
    set_size(d, size);
    set_colour(d, colour);
    pdf* p = &d->text;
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

long week_top(const page_geometry& grid, int week) {
    return grid.weekday_bottom - week * grid.week_height;
}

// The baseline of text of size that stands in the middle of a row.
long baseline_in_row(long row_top, long row_height, long size) {
    return row_top - row_height / 2 - baseline_below_middle * size / 1000;
}

// Sunday to Saturday.
constexpr char32_t weekday_marks[] = U"日月火水木金土";

const char* colour_of_day(int weekday, bool holiday) {
    return weekday == 0 || holiday ? red : weekday == 6 ? blue : black;
}

// A holiday's name at the right of its day's band, beside the number: on
// the number's line where it fits there at size or a little less, else on
// two lines, broken before its first の (勤労感謝/の日) or in its middle
// (振替/休日), which shrink only where even they do not fit.
void put_holiday_name(drawing* d, const char32_t* codes, long right, long room, long band_top,
                      long band_height, long baseline, long size, const char* colour) {
    const label name = label_of(codes);
    if (width_of(name, size) * 85 / 100 <= room) {
        const long fitted = size_to_fit(name, size, room);
        put_text(d, name, right - width_of(name, fitted), baseline, fitted, colour);
        return;
    }
    int cut = name.length / 2;
    for (int i = name.length - 1; i > 0; --i) {
        cut = name.codes[i] == U'の' ? i : cut;
    }
    label lines[2] = {};
    for (int i = 0; i < name.length; ++i) {
        label& line = lines[i < cut ? 0 : 1];
        line.codes[line.length++] = name.codes[i];
    }
    const long fitted = size_to_fit(lines[em_width(lines[0]) >= em_width(lines[1]) ? 0 : 1], size, room);
    // The two lines in the middle of the band, a little apart.
    const long pitch = fitted * 115 / 100;
    const long first_baseline =
        band_top - band_height / 2 + (pitch + fitted) / 2 - fitted * page_font.ascent / 1000;
    for (int i = 0; i < 2; ++i) {
        put_text(d, lines[i], right - width_of(lines[i], fitted), first_baseline - i * pitch, fitted, colour);
    }
}

// The grid: the days of the months around shaded, the writing lines, then
// the borders of the weekday row, the weeks and the days over them.
void draw_grid(pdf* p, const page_geometry& grid, month_layout layout) {
    const long bottom = week_top(grid, grid.weeks);
    put(p, outside_days);
    for (int cell = 0; cell < grid.weeks * 7; ++cell) {
        if (cell >= layout.first_weekday && cell < layout.first_weekday + layout.day_count) {
            continue;
        }
        put_length(p, column_edge(grid, cell % 7));
        put(p, " ");
        put_length(p, week_top(grid, cell / 7 + 1));
        put(p, " ");
        put_length(p, column_edge(grid, cell % 7 + 1) - column_edge(grid, cell % 7));
        put(p, " ");
        put_length(p, grid.week_height);
        put(p, " re\n");
    }
    put(p, "f\n");

    put(p, writing_lines);
    put_length(p, writing_line_width);
    put(p, " w 0 J\n");
    for (int week = 0; week < grid.weeks; ++week) {
        for (int row = 0; row < rows_to_write; ++row) {
            const long y = week_top(grid, week) - grid.band_height - row * grid.row_height;
            put_line(p, grid.left, y, grid.right, y);
        }
    }
    put(p, "S\n0 G ");
    put_length(p, border_width);
    put(p, " w 2 J\n");
    put_line(p, grid.left, grid.top, grid.right, grid.top);
    for (int week = 0; week <= grid.weeks; ++week) {
        const long y = week_top(grid, week);
        put_line(p, grid.left, y, grid.right, y);
    }
    for (int column = 0; column <= 7; ++column) {
        const long x = column_edge(grid, column);
        put_line(p, x, grid.top, x, bottom);
    }
    put(p, "S\n");
}

// The page's drawing.
void draw_page(pdf* out, int year, int month, month_layout layout, const page_geometry& grid) {
    if (grid.scale != 1000) {
        put_length(out, grid.scale);
        put(out, " 0 0 ");
        put_length(out, grid.scale);
        put(out, " 0 0 cm\n");
    }
    draw_grid(out, grid, layout);
    drawing d = {*out, 0, nullptr};
    put(&d.text, "BT\n");

    const label title = title_of(year, month);
    const long title_size = size_to_fit(title, largest_title_size, grid.right - grid.left);
    put_text(&d, title, (grid.left + grid.right - width_of(title, title_size)) / 2, grid.title_baseline,
             title_size, black);

    const long weekday_baseline = baseline_in_row(grid.top, grid.top - grid.weekday_bottom, label_size);
    for (int column = 0; column < 7; ++column) {
        const char32_t mark[] = {weekday_marks[column], 0};
        const label text = label_of(mark);
        const long middle = (column_edge(grid, column) + column_edge(grid, column + 1)) / 2;
        put_text(&d, text, middle - width_of(text, label_size) / 2, weekday_baseline, label_size,
                 colour_of_day(column, false));
    }

    // Each day at the top left of its box, its holiday's name at the right.
    const char32_t* holidays[32];
    holidays_in_month(year, month, holidays);
    const long number_size =
        grid.band_height * 60 / 100 < largest_number_size ? grid.band_height * 60 / 100 : largest_number_size;
    const long name_size =
        grid.band_height * 40 / 100 < largest_name_size ? grid.band_height * 40 / 100 : largest_name_size;
    for (int day = 1; day <= layout.day_count; ++day) {
        const int cell = layout.first_weekday + day - 1;
        const int column = cell % 7;
        const long baseline = baseline_in_row(week_top(grid, cell / 7), grid.band_height, number_size);
        const char* colour = colour_of_day(column, holidays[day] != nullptr);
        const label number = number_label(day);
        const long number_left = column_edge(grid, column) + text_inset;
        put_text(&d, number, number_left, baseline, number_size, colour);
        if (holidays[day] != nullptr) {
            const long name_right = column_edge(grid, column + 1) - text_inset;
            const long room = name_right - number_left - width_of(number, number_size) - text_inset;
            put_holiday_name(&d, holidays[day], name_right, room, week_top(grid, cell / 7), grid.band_height,
                             baseline, name_size, colour);
        }
    }
    put(&d.text, "ET\n");
    *out = d.text;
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
void put_page_objects(pdf_file* file, const page_geometry& grid, const pdf& drawn, const char* drawing) {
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
    put_length(p, grid.paper.width);
    put(p, " ");
    put_length(p, grid.paper.height);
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
    put(p, page_font_widths);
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

    // Kept compressed as it was made: no compressor runs here.
    p = begin_object(file, font_program);
    put_stream(p, "/Subtype /CIDFontType0C /Filter /FlateDecode ",
               reinterpret_cast<const char*>(page_font_program), page_font_program_bytes);

    p = begin_object(file, to_unicode);
    put_stream(p, "", page_font_to_unicode, std::strlen(page_font_to_unicode));
}

// The title, as a viewer's window shows it: UTF-16 with its mark.
void put_info(pdf_file* file, int year, int month) {
    pdf* p = begin_object(file, info);
    put(p, "<< /Title <FEFF");
    const label title = title_of(year, month);
    for (int i = 0; i < title.length; ++i) {
        put_hex4(p, static_cast<unsigned>(title.codes[i]));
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

long long times(long a, long b) {
    return static_cast<long long>(a) * b;
}

}  // namespace

long page_scale(paper_size paper) {
    paper = upright(paper);
    // Room for rows of the smallest height in a month of six weeks and
    // columns of the smallest width; a paper with less gets the page drawn
    // to scale, the same scale for every month.
    const long smallest_week = smallest_row * rows_to_write * band_share / (band_share - 1);
    const long needed_height = 2 * crop_end + inside_crop_top + title_band + weekday_height + inside_crop +
                               most_weeks * smallest_week;
    const long needed_width = 2 * (crop_side + inside_crop) + 7 * smallest_column;
    long scale = 1000;
    if (paper.height < needed_height) {
        scale = static_cast<long>(times(paper.height, 1000) / needed_height);
    }
    if (paper.width < needed_width && times(paper.width, 1000) / needed_width < scale) {
        scale = static_cast<long>(times(paper.width, 1000) / needed_width);
    }
    return scale < 1 ? 1 : scale;
}

page_geometry page_geometry_for(paper_size paper, int weeks) {
    page_geometry grid = {};
    grid.paper = upright(paper);
    grid.weeks = weeks;
    grid.scale = page_scale(paper);
    const paper_size drawn = {static_cast<long>(times(grid.paper.width, 1000) / grid.scale),
                              static_cast<long>(times(grid.paper.height, 1000) / grid.scale)};
    const long crop[4] = {crop_side, crop_end, drawn.width - crop_side, drawn.height - crop_end};
    for (int i = 0; i < 4; ++i) {
        grid.crop[i] = static_cast<long>(times(crop[i], grid.scale) / 1000);
    }
    grid.left = crop_side + inside_crop;
    grid.right = drawn.width - grid.left;
    grid.top = drawn.height - crop_end - inside_crop_top - title_band;
    grid.title_baseline = grid.top + title_above_grid;
    grid.weekday_bottom = grid.top - weekday_height;
    // The weeks share what is left down to the bottom's margin.
    const long week = (grid.weekday_bottom - crop_end - inside_crop) / weeks;
    grid.band_height = week / band_share < largest_band ? week / band_share : largest_band;
    grid.row_height = (week - grid.band_height) / rows_to_write;
    grid.week_height = grid.band_height + rows_to_write * grid.row_height;
    return grid;
}

int format_page(char* buffer, int capacity, int year, int month, month_layout layout, paper_size paper) {
    const page_geometry grid = page_geometry_for(paper, week_count(layout));
    static char drawing[16384];
    pdf drawn = pdf_in(drawing, sizeof drawing);
    draw_page(&drawn, year, month, layout, grid);

    pdf_file file = {pdf_in(buffer, capacity > 0 ? static_cast<std::size_t>(capacity) : 0), buffer, {}};
    // The second line's bytes above 127 tell that the file is binary.
    put(&file.text, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    file.text.full = file.text.full || drawn.full;
    put_page_objects(&file, grid, drawn, drawing);
    put_font_objects(&file);
    put_info(&file, year, month);
    put_cross_references(&file);
    return file.text.full ? -1 : static_cast<int>(file.text.out - buffer);
}
