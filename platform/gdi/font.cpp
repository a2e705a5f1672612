/*
 * Turns a face's glyphs into text widths and pixels. Measuring and drawing both fetch glyphs
 * through one cache with a slot per byte value, filled from the face on demand under a mutex.
 * Opening gives either a complete font or null with a reason, and the list form tries its choices
 * in order until one opens.
 */
#include "gdi/font.h"

#include <cstdint>
#include <utility>

namespace lumen::gdi {

namespace {

void setError(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
}

// Sets `color` where the glyph has ink, with its bitmap's top-left corner
// at (left, top), inside `visible` only.
void blit(Surface& target, const Glyph& glyph, int left, int top, Pixel color, const Rect& visible)
{
    // Clipping before the loops keeps the ink offsets inside the bitmap: with left at -3 and
    // visible starting at 0, the first column read is 3.
    const Rect area = Rect{left, top, left + glyph.width, top + glyph.rows}.intersect(visible);
    for (int y = area.top; y < area.bottom; ++y) {
        const std::uint8_t* ink = glyph.ink.data() + std::size_t(y - top) * std::size_t(glyph.width);
        Pixel* out = target.span(y, area.left, area.right);
        for (int x = area.left; x < area.right; ++x)
            if (ink[x - left])
                out[x] = color;
    }
}

} // namespace

std::unique_ptr<Font> Font::open(const FaceOpener& openFace, const std::filesystem::path& file, int pixelSize,
                                 std::string* error)
{
    if (pixelSize <= 0) {
        setError(error, "font size must be positive, not " + std::to_string(pixelSize));
        return nullptr;
    }
    if (!openFace) {
        setError(error, "there is no way to open font " + file.string());
        return nullptr;
    }
    std::unique_ptr<FontFace> face = openFace(file, pixelSize, error);
    if (!face)
        return nullptr;
    return std::unique_ptr<Font>(new Font(std::move(face)));
}

Font::Font(std::unique_ptr<FontFace> face) : face_(std::move(face)), metrics_(face_->cellMetrics())
{
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const int count = int(letters.size());
    // Adding half the count rounds to nearest: advances summing to 300 give (300 + 26) / 52 = 6,
    // where plain division gives 5. Measuring goes through glyph(), so these letters are already
    // cached when construction ends.
    metrics_.averageCharWidth = (textWidth(letters) + count / 2) / count;
}

Font::~Font() = default;

// The face renders under the cache's lock: one glyph at a time.
const Glyph& Font::glyph(unsigned char c) const
{
    std::lock_guard lock(cacheMutex_);
    std::optional<Glyph>& slot = glyphs_[c];
    // A blank glyph fills its slot too, so it is not rendered again. A filled slot is never
    // replaced, which lets the returned reference outlive the lock.
    if (!slot)
        slot = face_->render(c);
    return *slot;
}

std::unique_ptr<Font> openFirstFont(const FaceOpener& openFace, std::span<const FontChoice> choices,
                                    std::string* error)
{
    std::string reasons;
    std::string last;
    for (const FontChoice& choice : choices) {
        std::string reason;
        if (std::unique_ptr<Font> font = Font::open(openFace, choice.file, choice.pixelSize, &reason))
            return font;
        // Only neighbours are compared: reasons A, A, B become "A; B", while A, B, A keeps all
        // three.
        if (reason != last)
            reasons += (reasons.empty() ? "" : "; ") + reason;
        last = std::move(reason);
    }
    setError(error, choices.empty() ? std::string("no font to open") : reasons);
    return nullptr;
}

int Font::textWidth(std::string_view text) const
{
    int width = 0;
    for (char c : text)
        width += glyph(static_cast<unsigned char>(c)).advance;
    return width;
}

void Font::draw(Surface& target, int x, int y, std::string_view text, Pixel color, const Rect& clip) const
{
    const Rect visible = clip.intersect(target.bounds());
    if (visible.empty())
        return;
    // With y = 20 and an ascent of 11 the baseline is row 31, and a glyph whose top is 9 starts at
    // row 22.
    const int baseline = y + metrics_.ascent;
    int pen = x;
    for (char c : text) {
        const Glyph& g = glyph(static_cast<unsigned char>(c));
        blit(target, g, pen + g.left, baseline - g.top, color, visible);
        pen += g.advance;
    }
}

} // namespace lumen::gdi
