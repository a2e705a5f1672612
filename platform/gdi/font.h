// A font opened at one pixel size and drawn in monochrome: one face of a
// file of the platform's bitmap fonts (.fon), or a scalable TrueType font.
//
// Texts are 8-bit ANSI strings (code page 1252). Bitmap glyphs are drawn as
// they are; outlines are rendered hinted and without anti-aliasing. Either
// way every pixel is ink or untouched and the same text always gives the
// same pixels. Each of the
// 256 byte values is rendered once, the first time it is measured or
// drawn, and kept for the life of the font. The font file is read by a
// FontFace (gdi/fontface.h), which a FaceOpener opens.
#pragma once

#include "base/geometry.h"
#include "base/surface.h"
#include "gdi/fontface.h"

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumen::gdi {

class Font {
public:
    // Opens `file` at `pixelSize` through `openFace`: in a bitmap font file
    // the face whose cell (internal leading included) is that many pixels
    // high, in a scalable font the em square. On failure returns nullptr
    // and, when `error` is given, says why there.
    static std::unique_ptr<Font> open(const FaceOpener& openFace, const std::filesystem::path& file, int pixelSize,
                                      std::string* error = nullptr);
    // The same with FreeType's faces linked into the program
    // (gdi/freetypeface.h); defined apart (gdi/directfont.cpp), so that a
    // program that never calls it links no FreeType.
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
    explicit Font(std::unique_ptr<FontFace> face);

    // The glyph of byte `c`, rendered the first time it is asked for; the
    // reference stays valid for the font's life.
    const Glyph& glyph(unsigned char c) const;

    std::unique_ptr<FontFace> face_;
    FontMetrics metrics_;
    mutable std::mutex cacheMutex_;
    mutable std::array<std::optional<Glyph>, 256> glyphs_;
};

// A font file and the size to open it at.
struct FontChoice {
    std::filesystem::path file;
    int pixelSize = 0;
};

// The first of `choices` that `openFace` opens. When none does, nullptr
// and, when `error` is given, why each failed (a reason that repeats the
// one before, such as an opener that cannot be had, said once).
std::unique_ptr<Font> openFirstFont(const FaceOpener& openFace, std::span<const FontChoice> choices,
                                    std::string* error = nullptr);

} // namespace lumen::gdi
