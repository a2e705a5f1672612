// The drawing services: the objects a program creates and selects (brushes,
// pens, palettes, fonts, icons, cursors), the stock objects, the system
// colours, and the device contexts through which it draws into a window.
#pragma once

#include "base/cursorimage.h"
#include "base/damage.h"
#include "base/handle16.h"
#include "base/iconimage.h"
#include "base/surface.h"
#include "gdi/font.h"
#include "gdi/palette.h"
#include "gdi/rowmap.h"

#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lumen::gdi {

// The platform's handle (base/handle16.h), as callers of the drawing
// services name it.
using lumen::Handle16;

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

// How logical coordinates become device coordinates.
struct Mapping {
    int mode = 1; // MM_TEXT
    Point windowOrg;
    Point viewportOrg;
    Size windowExt{1, 1};
    Size viewportExt{1, 1};

    Point toDevice(Point p) const;
    int toDeviceX(int x) const;
    int toDeviceY(int y) const;
};

// Where a device context draws: a window's client area inside the surface
// of its top-level window.
struct DrawTarget {
    Surface* surface = nullptr;
    Point origin;   // the client area's top-left corner, surface coordinates
    Rect clip;      // surface coordinates
    DamageList* damage = nullptr; // what changed in the top-level window
};

class Gdi;

class DeviceContext {
public:
    DeviceContext(std::uint16_t window, std::uint16_t topLevel, DrawTarget target, Gdi& gdi);

    std::uint16_t window() const { return window_; }
    std::uint16_t topLevel() const { return topLevel_; }
    const DrawTarget& target() const { return target_; }
    // The clip rectangle in client coordinates.
    Rect clientClip() const { return target_.clip.offset(-target_.origin.x, -target_.origin.y); }

    Handle16 brush = 0, pen = 0, palette = 0, font = 0;
    bool paletteBackground = false; // the selected palette is realised in the background
    Pixel textColor = 0;
    Pixel bkColor = rgb(255, 255, 255);
    int bkMode = 2; // OPAQUE
    Mapping mapping;
    Point penPosition; // logical

    // Drawing in device coordinates relative to the client area. Colours
    // are colours (0x00RRGGBB); the context draws each in the pixel the
    // screen shows it with.
    void fill(const Rect& deviceRect, Pixel color);
    void invert(const Rect& deviceRect);
    void drawText(const Font& font, Point deviceTopLeft, std::string_view text, Pixel color);
    void drawLine(const Font& font, Point deviceTopLeft, const struct TextLine& line, Pixel color);
    void drawIcon(const Icon& icon, Point deviceTopLeft);
    void setPixel(Point device, Pixel color);
    // Copies 8-bit rows through a lookup of the pixels (not colours) each
    // index draws: row j of the destination (from `deviceTopLeft` down) is
    // `rows(j)`.
    template <class RowFn>
    int blitIndexed(Point deviceTopLeft, int width, int height, int srcX, const std::array<Pixel, 256>& lut, RowFn rows);

    bool alive() const;
    void markDamage(const Rect& surfaceRect);
    void markFilled(const Rect& surfaceRect, Pixel value);
    Rect deviceToSurface(const Rect& r) const { return r.offset(target_.origin.x, target_.origin.y); }
    Point deviceToSurface(Point p) const { return {p.x + target_.origin.x, p.y + target_.origin.y}; }

private:
    std::uint16_t window_;
    std::uint16_t topLevel_;
    DrawTarget target_;
    Gdi& gdi_;
};

// The system colours, indexed by COLOR_*.
class SystemColors {
public:
    SystemColors();
    Pixel get(int index) const;

private:
    std::array<Pixel, 21> colors_{};
};

class Gdi {
public:
    // `paletteDevice`: the screen shows the entries of a system palette.
    explicit Gdi(bool paletteDevice = false);
    ~Gdi();

    Handle16 add(Object object);
    Object* get(Handle16 h);
    template <class T>
    T* getAs(Handle16 h)
    {
        Object* o = get(h);
        return o ? std::get_if<T>(o) : nullptr;
    }
    // The colour a brush paints with; none for a hollow brush or no brush.
    std::optional<Pixel> brushColor(Handle16 brush);
    bool remove(Handle16 h); // false for stock objects and unknown handles
    bool isStock(Handle16 h) const { return h >= stockBase && h < stockBase + stockCount; }
    Handle16 stock(int index) const;
    // The objects the program made and has not deleted.
    std::size_t liveObjects() const
    {
        return objects_.size() - stockCount - stockIcons_.size() - moduleIcons_.size() - stockCursors_.size();
    }

    Handle16 addDC(std::unique_ptr<DeviceContext> dc);
    DeviceContext* dc(Handle16 h);
    void removeDC(Handle16 h);
    std::size_t liveDCs() const { return dcs_.size(); }

    const SystemColors& colors() const { return colors_; }
    SystemPalette& systemPalette() { return systemPalette_; }
    const SystemPalette& systemPalette() const { return systemPalette_; }
    const Font& dialogFont();
    const Font& systemFont();
    Handle16 stockIcon(int id); // IDI_* values
    // An icon of the module, loaded once: the same name gives the same handle.
    Handle16 moduleIcon(const std::string& key, const std::function<std::optional<Icon>()>& load);
    // A stock cursor, made once: the same IDC_* value gives the same handle;
    // 0 for a value the platform has no cursor for.
    Handle16 stockCursor(int id);
    Handle16 arrowCursor() { return stockCursor(32512); }
    // The shape of cursor `h`; nullptr when `h` is not a cursor.
    const CursorImage* cursorImage(Handle16 h);

    // Callback through which a DC asks whether its window still exists.
    bool (*windowExists)(std::uint16_t) = nullptr;
    // Callback through which a DC asks whether its top-level window is the
    // active window, whose palette is realised in the foreground.
    bool (*windowActive)(std::uint16_t) = nullptr;
    // Called after window `hwnd` realised a palette that changed the
    // system palette, so that every top-level window can hear of it.
    void (*systemPaletteChanged)(std::uint16_t hwnd) = nullptr;

    // The cells of the dialog font and the system font, and the em sizes
    // of the faces that stand in for them when their files are missing.
    static constexpr int dialogFontPixels = 13;
    static constexpr int systemFontPixels = 16;
    static constexpr int fallbackDialogFontPixels = 11;
    static constexpr int fallbackSystemFontPixels = 13;

    static constexpr Handle16 stockBase = 0x8000;
    static constexpr int stockCount = 17;

private:
    std::map<Handle16, Object> objects_;
    std::map<Handle16, std::unique_ptr<DeviceContext>> dcs_;
    Handle16 next_ = stockBase + 0x100;
    SystemColors colors_;
    SystemPalette systemPalette_;
    std::unique_ptr<Font> dialogFont_, systemFont_;
    std::map<int, Handle16> stockIcons_;
    std::map<std::string, Handle16> moduleIcons_;
    std::map<int, Handle16> stockCursors_;

    Handle16 allocate();
};

// A colour as the platform's COLORREF (0x00BBGGRR) and back.
Pixel fromColorRef(std::uint32_t colorref);
std::uint32_t toColorRef(Pixel pixel);

// Stock icons drawn by the platform itself: IDI_HAND, IDI_QUESTION,
// IDI_EXCLAMATION, IDI_ASTERISK and IDI_APPLICATION.
Icon makeStockIcon(int id);
// Stock cursors drawn by the platform itself: IDC_ARROW, IDC_IBEAM, IDC_WAIT,
// IDC_CROSS and IDC_UPARROW; an empty image (width 0) for any other value.
CursorImage makeStockCursor(int id);

template <class RowFn>
int DeviceContext::blitIndexed(Point at, int width, int height, int srcX, const std::array<Pixel, 256>& lut,
                               RowFn rows)
{
    if (!alive())
        return 0;
    Rect dest = deviceToSurface(Rect::fromSize(at, {width, height})).intersect(target_.clip);
    if (dest.empty())
        return 0;
    Point s = deviceToSurface(at);
    const RowMapper mapper(lut);
    for (int y = dest.top; y < dest.bottom; ++y)
        mapper.map(target_.surface->span(y, dest.left, dest.right) + dest.left, rows(y - s.y) + srcX + (dest.left - s.x),
                   std::size_t(dest.width()));
    markDamage(dest);
    return height;
}

} // namespace lumen::gdi
