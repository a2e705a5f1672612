// The drawing entry points: objects, palettes, rectangles, bitmaps and text.
#include "windows.h"

#include "base/services.h"
#include "display/screen.h"
#include "gdi/gdi.h"
#include "gdi/textlayout.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

using lumen::Point;
using lumen::Rect;
using lumen::services::gdi;
using lumen::services::screen;
using namespace lumen::gdi;

namespace {

Rect deviceRect(const DeviceContext& dc, const RECT& r)
{
    Point a = dc.mapping.toDevice({r.left, r.top});
    Point b = dc.mapping.toDevice({r.right, r.bottom});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// A brush handle, or a system colour index plus one, as FillRect takes it.
std::optional<lumen::Pixel> brushColor(HBRUSH hbr)
{
    if (hbr >= 1 && hbr <= 21)
        return gdi().colors().get(hbr - 1);
    return gdi().brushColor(hbr);
}

const lumen::gdi::Font& fontOf(DeviceContext& dc)
{
    const FontRef* f = gdi().getAs<FontRef>(dc.font);
    return f && f->font ? *f->font : gdi().systemFont();
}

} // namespace

int GetDeviceCaps(HDC hdc, int index)
{
    if (!gdi().dc(hdc))
        return 0;
    lumen::display::ScreenFormat f = screen().format();
    switch (index) {
    case HORZRES: return f.width;
    case VERTRES: return f.height;
    case BITSPIXEL: return f.bitsPerPixel;
    case PLANES: return 1;
    // A palette device has its 20 static colours; a device of more bits per
    // pixel has no colour table, which the platform says with -1.
    case NUMCOLORS: return f.bitsPerPixel > 8 ? -1 : f.bitsPerPixel == 8 ? 20 : 1 << f.bitsPerPixel;
    case RASTERCAPS: return f.bitsPerPixel == 8 ? RC_PALETTE : 0;
    case SIZEPALETTE: return f.bitsPerPixel == 8 ? 256 : 0;
    case NUMRESERVED: return f.bitsPerPixel == 8 ? 20 : 0;
    case COLORRES: return 18;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case HORZSIZE: return f.width * 254 / 960;
    case VERTSIZE: return f.height * 254 / 960;
    default: return 0;
    }
}

HGDIOBJ GetStockObject(int index) { return gdi().stock(index); }

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    DeviceContext* dc = gdi().dc(hdc);
    Object* o = gdi().get(h);
    if (!dc || !o)
        return 0;
    HGDIOBJ previous = 0;
    if (std::holds_alternative<Brush>(*o))
        previous = std::exchange(dc->brush, h);
    else if (std::holds_alternative<Pen>(*o))
        previous = std::exchange(dc->pen, h);
    else if (std::holds_alternative<FontRef>(*o))
        previous = std::exchange(dc->font, h);
    return previous;
}

BOOL DeleteObject(HGDIOBJ h) { return gdi().remove(h); }

HBRUSH CreateSolidBrush(COLORREF c) { return gdi().add(Brush{fromColorRef(c)}); }

HPEN CreatePen(int style, int width, COLORREF c)
{
    // A pen of width 0 is always one pixel wide, whatever the mapping.
    return gdi().add(Pen{fromColorRef(c), style, width < 0 ? 0 : width});
}

int FillRect(HDC hdc, LPCRECT lprc, HBRUSH hbr)
{
    DeviceContext* dc = gdi().dc(hdc);
    std::optional<lumen::Pixel> color = brushColor(hbr);
    if (!dc || !lprc || !color)
        return 0;
    dc->fill(deviceRect(*dc, *lprc), *color);
    return 1;
}

void InvertRect(HDC hdc, LPCRECT lprc)
{
    if (DeviceContext* dc = gdi().dc(hdc); dc && lprc)
        dc->invert(deviceRect(*dc, *lprc));
}

HPALETTE CreatePalette(const LOGPALETTE* lp)
{
    if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0)
        return 0;
    Palette p;
    p.entries.reserve(lp->palNumEntries);
    for (UINT i = 0; i < lp->palNumEntries; ++i) {
        const PALETTEENTRY& e = lp->palPalEntry[i];
        p.entries.push_back({e.peRed, e.peGreen, e.peBlue, e.peFlags});
    }
    return gdi().add(std::move(p));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL fPalBack)
{
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc || !gdi().getAs<Palette>(hpal))
        return 0;
    dc->paletteBackground = fPalBack != FALSE;
    return std::exchange(dc->palette, hpal);
}

// A palette selected into a context of the active window (or of one of its
// children) is realised in the foreground, unless it was selected to stay
// in the background. When that changes the system palette, every top-level
// window hears of it, to realise its own palette again.
UINT RealizePalette(HDC hdc)
{
    DeviceContext* dc = gdi().dc(hdc);
    Palette* p = dc ? gdi().getAs<Palette>(dc->palette) : nullptr;
    if (!p || dc->palette == GetStockObject(DEFAULT_PALETTE))
        return 0;
    bool foreground = !dc->paletteBackground && gdi().windowActive && gdi().windowActive(dc->topLevel());
    SystemPalette& system = gdi().systemPalette();
    std::uint64_t before = system.changes();
    UINT changed = system.realize(dc->palette, *p, foreground);
    if (system.changes() != before && gdi().systemPaletteChanged)
        gdi().systemPaletteChanged(dc->window());
    return changed;
}

UINT GetNearestPaletteIndex(HPALETTE hpal, COLORREF crColor)
{
    const Palette* p = gdi().getAs<Palette>(hpal);
    if (!p || p->entries.empty())
        return UINT(CLR_INVALID); // 0xFFFF: no entry has that index
    return UINT(nearestEntry(p->entries, fromColorRef(crColor)));
}

// The entries of the system palette; on a screen without one, none.
UINT GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT nEntries, LPPALETTEENTRY lppe)
{
    const SystemPalette& system = gdi().systemPalette();
    if (!gdi().dc(hdc) || !system.paletteDevice())
        return 0;
    if (!lppe)
        return 256;
    UINT copied = 0;
    for (UINT i = iStart; i < 256 && copied < nEntries; ++i, ++copied) {
        lumen::Pixel c = system.colors()[i];
        lppe[copied] = {BYTE(lumen::redOf(c)), BYTE(lumen::greenOf(c)), BYTE(lumen::blueOf(c)), 0};
    }
    return copied;
}

// Draws rows of an 8-bit device-independent bitmap. The rows are stored
// bottom row first; `lpvBits` holds scan lines uStartScan onwards, and the
// pixels are read from there directly, through a table that turns each of
// the 256 colour indices into the pixel that shows its colour: on a palette
// device, the entry of the nearest colour of the context's palette.
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, int cx, int cy, int xSrc, int ySrc, UINT uStartScan,
                      UINT cScanLines, LPCVOID lpvBits, const BITMAPINFO* lpbmi, UINT fuColorUse)
{
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc || !lpvBits || !lpbmi || fuColorUse != DIB_RGB_COLORS)
        return 0;
    const BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    if (h.biBitCount != 8 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 || cx <= 0 || cy <= 0)
        return 0;
    int width = int(h.biWidth);
    int height = int(std::min<std::int64_t>(std::abs(std::int64_t(h.biHeight)), INT_MAX));
    std::size_t stride = (std::size_t(width) + 3) & ~std::size_t(3);
    std::size_t colors = h.biClrUsed ? std::min<std::size_t>(h.biClrUsed, 256) : 256;

    // The colour table follows the header, whose length is its first field.
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(lpbmi) + h.biSize);
    std::array<lumen::Pixel, 256> tableColors{};
    for (std::size_t i = 0; i < colors; ++i)
        tableColors[i] = lumen::rgb(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
    const Palette* palette = gdi().getAs<Palette>(dc->palette);
    if (!palette)
        palette = gdi().getAs<Palette>(GetStockObject(DEFAULT_PALETTE));
    std::array<lumen::Pixel, 256> lut{};
    gdi().systemPalette().mapColors(std::span(tableColors).first(colors), *palette, lut);

    // The source rectangle, in bottom-up scan lines, kept inside the bitmap
    // and inside the scan lines supplied. Worked out in 64 bits, so that no
    // argument, however large, overflows it.
    using Wide = std::int64_t;
    Wide srcLeft = std::max<Wide>(xSrc, 0), srcRight = std::min<Wide>(Wide(xSrc) + cx, width);
    Wide srcBottom = std::max<Wide>({ySrc, Wide(uStartScan), 0});
    Wide srcTop = std::min<Wide>({Wide(ySrc) + cy, Wide(uStartScan) + cScanLines, height});
    if (srcLeft >= srcRight || srcBottom >= srcTop)
        return 0;
    int lines = int(srcTop - srcBottom);

    Point origin = dc->mapping.toDevice({xDest, yDest});
    // Destination row 0 shows source scan line ySrc + cy - 1.
    Wide atX = Wide(origin.x) + (srcLeft - xSrc), atY = Wide(origin.y) + (Wide(ySrc) + cy - srcTop);
    // Beyond this no screen reaches: such a rectangle is drawn nowhere, and
    // a nearer one is drawn no further than it.
    constexpr Wide farAway = Wide(1) << 24;
    if (atX > farAway || atY > farAway || atX + (srcRight - srcLeft) < -farAway || atY + lines < -farAway)
        return lines;
    Wide skipX = std::max<Wide>(0, -farAway - atX), skipY = std::max<Wide>(0, -farAway - atY);
    int columns = int(std::min<Wide>(srcRight - srcLeft - skipX, farAway));
    int rows = int(std::min<Wide>(lines - skipY, farAway));
    Point at{int(atX + skipX), int(atY + skipY)};
    const auto* bits = static_cast<const std::uint8_t*>(lpvBits);
    auto rowAt = [&](int j) {
        Wide scan = srcTop - 1 - skipY - j;
        return bits + std::size_t(scan - Wide(uStartScan)) * stride;
    };
    dc->blitIndexed(at, columns, rows, int(srcLeft + skipX), lut, rowAt);
    return lines;
}

COLORREF SetTextColor(HDC hdc, COLORREF c)
{
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc)
        return 0;
    return toColorRef(std::exchange(dc->textColor, fromColorRef(c)));
}

COLORREF SetBkColor(HDC hdc, COLORREF c)
{
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc)
        return 0;
    return toColorRef(std::exchange(dc->bkColor, fromColorRef(c)));
}

int SetBkMode(HDC hdc, int mode)
{
    DeviceContext* dc = gdi().dc(hdc);
    return dc ? std::exchange(dc->bkMode, mode) : 0;
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR s, int n)
{
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc || !s || n < 0)
        return FALSE;
    dc->drawText(fontOf(*dc), dc->mapping.toDevice({x, y}), std::string_view(s, std::size_t(n)), dc->textColor);
    return TRUE;
}

// The width of the text in the low word (at most 0xFFFF), the height of the
// font's line cell in the high word.
DWORD GetTextExtent(HDC hdc, LPCSTR s, int n)
{
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc || (!s && n > 0) || n < 0)
        return 0;
    const lumen::gdi::Font& font = fontOf(*dc);
    int width = n > 0 ? font.textWidth(std::string_view(s, std::size_t(n))) : 0;
    return DWORD(MAKELONG(std::min(width, 0xFFFF), font.metrics().height));
}

int DrawText(HDC hdc, LPCSTR s, int n, LPRECT lprc, UINT format)
{
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc || !s || !lprc)
        return 0;
    std::string_view text = n < 0 ? std::string_view(s) : std::string_view(s, std::size_t(n));
    const lumen::gdi::Font& font = fontOf(*dc);
    Rect box = deviceRect(*dc, *lprc);
    TextLayoutOptions options;
    options.mnemonics = !(format & DT_NOPREFIX);
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE))
        options.maxWidth = std::max(box.width(), 1);
    std::vector<TextLine> lines = layoutText(font, text, options);
    if (format & DT_SINGLELINE) {
        std::string joined;
        int mnemonic = -1;
        for (const TextLine& line : lines) {
            if (line.mnemonicIndex >= 0 && mnemonic < 0)
                mnemonic = int(joined.size()) + line.mnemonicIndex;
            joined += line.text;
        }
        lines = {TextLine{joined, font.textWidth(joined), mnemonic}};
    }
    int lineHeight = font.metrics().height;
    int height = lineHeight * int(lines.size());
    if (format & DT_CALCRECT) {
        int width = 0;
        for (const TextLine& line : lines)
            width = std::max(width, line.width);
        lprc->right = SHORT(lprc->left + width);
        lprc->bottom = SHORT(lprc->top + height);
        return height;
    }
    int top = box.top;
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        top = box.top + (box.height() - lineHeight) / 2;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        top = box.bottom - lineHeight;
    for (const TextLine& line : lines) {
        int left = box.left;
        if (format & DT_CENTER)
            left = box.left + (box.width() - line.width) / 2;
        else if (format & DT_RIGHT)
            left = box.right - line.width;
        dc->drawLine(font, {left, top}, line, dc->textColor);
        top += lineHeight;
    }
    return height;
}
