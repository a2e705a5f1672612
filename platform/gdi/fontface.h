// A face of a font file opened at one pixel size: what a Font (gdi/font.h)
// measures and draws with. The face reads the file and renders one glyph at
// a time; the Font keeps the rendered glyphs and draws them.
//
// The one face there is, FreeType's (gdi/freetypeface.h), is reached through
// a FaceOpener that the platform is handed, so that a program can keep
// FreeType and the libraries it brings out of its start and load them only
// when it first opens a font.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumen::gdi {

struct FontMetrics {
    int ascent = 0;           // cell top to baseline
    int descent = 0;          // baseline to cell bottom
    int height = 0;           // ascent + descent: one line of text
    int externalLeading = 0;  // extra space the face asks for between lines
    int averageCharWidth = 0; // rounded mean advance of 'a'..'z' and 'A'..'Z'
    int maxCharWidth = 0;     // the face's widest advance
};

// One rendered character, placed relative to the pen on the baseline.
struct Glyph {
    int advance = 0;
    int left = 0; // pen to the bitmap's first column
    int top = 0;  // baseline up to the bitmap's first row
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> ink; // width * rows, non-zero where the glyph covers
};

class FontFace {
public:
    virtual ~FontFace() = default;

    // Everything but the average width, which the Font measures from glyphs.
    virtual FontMetrics cellMetrics() const = 0;
    // The glyph of ANSI byte `c`, rendered in monochrome. Control characters
    // (below 0x20) have no glyph and no advance; a character the face lacks
    // gives the face's missing-glyph box. One face renders one glyph at a
    // time: its caller does not call it from two threads at once.
    virtual Glyph render(unsigned char c) const = 0;
};

// Opens `file` at `pixelSize` (gdi/font.h says how the size is read);
// nullptr, with why in `error` when it is given, when it cannot.
using FaceOpener =
    std::function<std::unique_ptr<FontFace>(const std::filesystem::path& file, int pixelSize, std::string* error)>;

} // namespace lumen::gdi
