/*
 * Finds the pixels of one colour in a picture and cuts them to their bounding box, so two drawings
 * of a text can match wherever each was placed. The reference text is drawn on a scratch surface
 * and goes through the same cut.
 */
#include "support/ink.h"

#include "gdi/font.h"

#include <algorithm>
#include <climits>
#include <filesystem>

namespace lumen::test {

Surface inkIn(const Surface& picture, const Rect& area, Pixel ink)
{
    const Rect r = area.intersect(picture.bounds());
    // Starts inside out, so the first ink pixel sets all four sides; if none does, left stays
    // greater than right.
    Rect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (picture.at(x, y) == ink)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    if (box.left > box.right)
        return {};
    Surface out(box.width(), box.height());
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            out.set(x - box.left, y - box.top, picture.at(x, y) == ink ? 1 : 0);
    return out;
}

bool bitmapFaceInstalled() { return std::filesystem::exists(bitmapDialogFace); }

Surface bitmapFaceInk(std::string_view text)
{
    std::unique_ptr<gdi::Font> face = gdi::Font::open(bitmapDialogFace, bitmapDialogCell);
    if (!face)
        return {};
    constexpr Pixel paper = 0, ink = 1;
    Surface drawn(face->textWidth(text) + 4, face->metrics().height + 4, paper);
    face->draw(drawn, 2, 2, text, ink, drawn.bounds());
    return inkIn(drawn, drawn.bounds(), ink);
}

// The sizes count too: a 2 x 3 and a 3 x 2 cut can hold the same pixel sequence.
bool sameInk(const Surface& a, const Surface& b) { return a.size() == b.size() && a.pixels() == b.pixels(); }

} // namespace lumen::test
