// A font opened at one pixel size and drawn in monochrome: one face of a
// file of the platform's bitmap fonts (.fon), or a scalable TrueType font.
//
// Texts are 8-bit ANSI strings (code page 1252). Bitmap glyphs are drawn as
// they are; outlines are rendered hinted and without anti-aliasing. Either
// way every pixel is ink or untouched and the same text always gives the
// same pixels. Each of the
// 256 byte values is rendered once, the first time it is measured or
// drawn, and kept for the life of the font.
#pragma once

#include "base/geometry.h"
#include "base/surface.h"

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace lumen::gdi {

struct FontMetrics {
    int ascent = 0;           // cell top to baseline
    int descent = 0;          // baseline to cell bottom
    int height = 0;           // ascent + descent: one line of text
    int externalLeading = 0;  // extra space the face asks for between lines
    int averageCharWidth = 0; // rounded mean advance of 'a'..'z' and 'A'..'Z'
    int maxCharWidth = 0;     // the face's widest advance
};

class Font {
public:
    // Opens `file` at `pixelSize`: in a bitmap font file the face whose
    // cell (internal leading included) is that many pixels high, in a
    // scalable font the em square. On failure returns nullptr and, when
    // `error` is given, says why there.
    static std::unique_ptr<Font> open(const std::filesystem::path& file, int pixelSize,
                                      std::string* error = nullptr);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const FontMetrics& metrics() const { return metrics_; }

    // The sum of the characters' advances, in pixels. Control characters
    // (below 0x20) advance nothing.
    int textWidth(std::string_view text) const;

    // Draws `text` with the top of its line cell at (x, y), so the baseline
    // lies at y + ascent. Only pixels inside `clip` and the surface change.
    void draw(Surface& target, int x, int y, std::string_view text, Pixel color,
              const Rect& clip) const;

private:
    class Face;
    explicit Font(std::unique_ptr<Face> face);

    std::unique_ptr<Face> face_;
    FontMetrics metrics_;
};

// A font file and the size to open it at.
struct FontChoice {
    std::filesystem::path file;
    int pixelSize = 0;
};

// The first of `choices` that opens. When none does, nullptr and, when
// `error` is given, why each failed.
std::unique_ptr<Font> openFirstFont(std::span<const FontChoice> choices, std::string* error = nullptr);

} // namespace lumen::gdi
