// Text as it lands on the screen, for tests that check which face drew it:
// the ink of one colour in an area, cut to the box round it, and the same
// text drawn by the platform's bitmap dialog face, cut the same way.
#pragma once

#include "base/geometry.h"
#include "base/surface.h"

#include <string_view>

namespace lumen::test {

// The platform's dialog face: MS Sans Serif 8 at 96 dpi, a 13-pixel cell.
inline constexpr const char* bitmapDialogFace = "/usr/share/wine/fonts/sserife.fon";
inline constexpr int bitmapDialogCell = 13;

// The pixels of `area` that are `ink`, as a surface of 1 (ink) and 0 cut to
// the smallest box holding them all; empty when there is none.
Surface inkIn(const Surface& picture, const Rect& area, Pixel ink);

// Whether the face's file is there (Debian's fonts-wine).
bool bitmapFaceInstalled();

// `text` as the bitmap dialog face draws it, cut the same way; empty when
// the face cannot be opened.
Surface bitmapFaceInk(std::string_view text);

// Whether two cut-out inks are the same pixels.
bool sameInk(const Surface& a, const Surface& b);

} // namespace lumen::test
