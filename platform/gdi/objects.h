// The drawing objects a program creates and selects, as the drawing
// services keep them: brushes, pens, fonts, icons and cursors (palettes
// are in gdi/palette.h); the stock objects' indices; the colours a program
// names them in; and the images the platform draws for its own stock icons
// and cursors.
#pragma once

#include "base/cursorimage.h"
#include "base/iconimage.h"
#include "base/surface.h"
#include "gdi/palette.h"

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace lumen::gdi {

class Font;

struct Brush {
    Pixel color = 0;
    bool hollow = false;
};

struct Pen {
    Pixel color = 0;
    int style = 0; // PS_SOLID, PS_NULL, ...
    int width = 1;
};

struct FontRef {
    const Font* font = nullptr;
};

// An icon's pixels: 0xAARRGGBB, alpha 0 where the icon is transparent.
struct Icon {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
    // What the desktop shows for a window with this icon: every size a
    // module's icon resource holds, or the one image of the platform's own.
    std::shared_ptr<const IconImages> sizes;
};

// A cursor: its masks and hot spot, which the screen shows as the pointer.
struct Cursor {
    CursorImage image;
};

using Object = std::variant<Brush, Pen, Palette, FontRef, Icon, Cursor>;

// The stock objects' indices, as GetStockObject numbers them.
namespace stockindex {
inline constexpr int whiteBrush = 0, ltgrayBrush = 1, grayBrush = 2, dkgrayBrush = 3, blackBrush = 4, nullBrush = 5;
inline constexpr int whitePen = 6, blackPen = 7, nullPen = 8;
inline constexpr int ansiVarFont = 12, systemFont = 13, defaultPalette = 15;
} // namespace stockindex

// A colour as the platform's COLORREF (0x00BBGGRR) and back.
constexpr Pixel fromColorRef(std::uint32_t c) { return rgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
constexpr std::uint32_t toColorRef(Pixel p) { return redOf(p) | (greenOf(p) << 8) | (std::uint32_t(blueOf(p)) << 16); }

// Stock icons drawn by the platform itself: IDI_HAND, IDI_QUESTION,
// IDI_EXCLAMATION, IDI_ASTERISK and IDI_APPLICATION.
Icon makeStockIcon(int id);
// Stock cursors drawn by the platform itself: IDC_ARROW, IDC_IBEAM, IDC_WAIT,
// IDC_CROSS and IDC_UPARROW; an empty image (width 0) for any other value.
CursorImage makeStockCursor(int id);

} // namespace lumen::gdi
