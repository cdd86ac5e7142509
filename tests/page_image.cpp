/*
 * Gives the page tests their expected bytes and their measurements. One half looks up a paper and
 * has the library lay out a month's page on it, to be compared byte for byte with a printed file.
 * The other half turns a renderer's PGM or PPM output into a page_image, and the measuring
 * functions then count its dark dots to find ruled lines, ink and colour. Positions are in dots
 * from the top left corner, except those of placed words, which keep the units of the pdftotext
 * output. Nothing here reports an error: bad input comes back as an empty or zero value for the
 * caller to check.
 */
#include "page_image.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "page.hpp"

paper_size paper_called(const char* name) {
    // An unknown name gives a zero-initialised size, not a failure.
    const named_paper* paper = paper_of_name(name, std::strlen(name));
    return paper != nullptr ? paper->size : paper_size{};
}

std::string page_bytes(int year, int month, paper_size paper) {
    // Shared by all calls, so they must not overlap; the returned string is a copy and outlives
    // the next call.
    static char buffer[page_max_bytes];
    const int length =
        format_page(buffer, page_max_bytes, year, month, compute_month_layout(year, month), paper);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

std::string page_bytes(int year, int month, const char* paper) {
    return page_bytes(year, month, paper_called(paper));
}

page_image read_image(const std::string& bytes) {
    // The header's four words, each after blanks or a comment line (which
    // Ghostscript writes); a single blank ends it.
    std::string words[4];
    std::size_t at = 0;
    for (std::string& word : words) {
        while (at < bytes.size() &&
               (std::isspace(static_cast<unsigned char>(bytes[at])) != 0 || bytes[at] == '#')) {
            if (bytes[at] == '#') {
                at = bytes.find('\n', at);
            }
            // A comment with no newline after it leaves at as npos, where adding 1 would wrap to 0
            // and read the header again.
            at = at == std::string::npos ? bytes.size() : at + 1;
        }
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])) == 0) {
            word += bytes[at++];
        }
    }
    // Only one blank is skipped, since the next byte may be a dot whose value looks like a blank.
    // If the header ran to the end of the bytes, at is now one past the size.
    ++at;
    page_image image;
    const std::size_t channels = words[0] == "P5" ? 1 : words[0] == "P6" ? 3 : 0;
    image.width = static_cast<int>(std::strtol(words[1].c_str(), nullptr, 10));
    image.height = static_cast<int>(std::strtol(words[2].c_str(), nullptr, 10));
    const auto size = static_cast<std::size_t>(std::max(image.width, 0)) *
                      static_cast<std::size_t>(std::max(image.height, 0));
    // The test of at comes before the subtraction, which is unsigned and would wrap. The length
    // must match exactly, so both a cut-off image and trailing bytes are refused.
    if (channels == 0 || words[3] != "255" || size == 0 || at > bytes.size() ||
        bytes.size() - at != size * channels) {
        return {};
    }
    image.pixels.resize(size);
    if (channels == 3) {
        image.rgb = bytes.substr(at, size * 3);
    }
    for (std::size_t i = 0; i < size; ++i) {
        int sum = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            sum += static_cast<unsigned char>(bytes[at + i * channels + c]);
        }
        // The plain mean of the channels: 200, 100 and 30 give 330 / 3 = 110. For PGM it is the
        // byte itself.
        image.pixels[i] = static_cast<char>(sum / static_cast<int>(channels));
    }
    return image;
}

std::vector<double> ruled_lines(const page_image& image, bool across, double extent) {
    const int lines = across ? image.height : image.width;
    const int length = across ? image.width : image.height;
    std::vector<bool> marked(static_cast<std::size_t>(lines));
    for (int line = 0; line < lines; ++line) {
        int count = 0;
        for (int along = 0; along < length; ++along) {
            count += (across ? image.dark(along, line) : image.dark(line, along)) ? 1 : 0;
        }
        // The dark dots need not touch, so a line with small gaps still counts.
        marked[static_cast<std::size_t>(line)] = count > 0.9 * extent;
    }
    std::vector<double> middles;
    for (std::size_t begin = 0; begin < marked.size();) {
        if (!marked[begin]) {
            ++begin;
            continue;
        }
        std::size_t end = begin;
        while (end < marked.size() && marked[end]) {
            ++end;
        }
        // Dot n covers n to n + 1, hence the half: a run of rows 10 to 12 has end 13, giving 22 /
        // 2 + 0.5 = 11.5.
        middles.push_back(static_cast<double>(begin + end - 1) / 2 + 0.5);
        begin = end;
    }
    return middles;
}

ink_colour colour_in(const page_image& image, int left, int top, int right, int bottom) {
    int counts[4] = {};
    // The box is clipped to the image, and its right and bottom edges are exclusive.
    for (int y = std::max(top, 0); y < std::min(bottom, image.height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, image.width); ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                    static_cast<std::size_t>(x)) *
                                   3;
            // A grey image has an empty rgb, so every dot is skipped and the answer is none.
            if (image.rgb.size() < at + 3 || !image.dark(x, y)) {
                continue;
            }
            const int r = static_cast<unsigned char>(image.rgb[at]);
            const int g = static_cast<unsigned char>(image.rgb[at + 1]);
            const int b = static_cast<unsigned char>(image.rgb[at + 2]);
            // A dot is red or blue only if that channel leads both others by more than 80: 200,
            // 60, 60 leads by 140 and is red.
            const ink_colour colour = r - std::max(g, b) > 80   ? ink_colour::red
                                      : b - std::max(r, g) > 80 ? ink_colour::blue
                                                                : ink_colour::neutral;
            ++counts[static_cast<int>(colour)];
        }
    }
    int most = 0;
    for (int i = 1; i < 4; ++i) {
        // Slot 0, none, is never counted, so it wins only when there is no ink. A tie keeps the
        // earlier value: neutral before red, red before blue.
        most = counts[i] > counts[most] ? i : most;
    }
    return static_cast<ink_colour>(most);
}

int ink_in(const page_image& image, int left, int top, int right, int bottom) {
    int ink = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, image.height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, image.width); ++x) {
            ink += image.dark(x, y) ? 1 : 0;
        }
    }
    return ink;
}

std::vector<placed_word> placed_words(const std::string& bbox_html) {
    std::vector<placed_word> words;
    for (std::size_t at = bbox_html.find("<word "); at != std::string::npos;
         at = bbox_html.find("<word ", at + 1)) {
        const std::size_t text_begin = bbox_html.find('>', at) + 1;
        const std::size_t text_end = bbox_html.find("</word>", text_begin);
        const std::string tag = bbox_html.substr(at, text_begin - at);
        auto attribute = [&tag](const char* name) {
            const std::size_t found = tag.find(std::string(name) + "=\"");
            // A missing attribute reads as -1. The 2 skips the equals sign and opening quote, and
            // strtod stops at the closing quote.
            return found == std::string::npos
                       ? -1.0
                       : std::strtod(tag.c_str() + found + std::strlen(name) + 2, nullptr);
        };
        words.push_back({bbox_html.substr(text_begin, text_end - text_begin), attribute("xMin"),
                         attribute("yMin"), attribute("xMax"), attribute("yMax")});
    }
    return words;
}
