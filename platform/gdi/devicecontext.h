// A device context: what a program draws into a window through, with the
// objects selected into it, its colours and modes, and its mapping; and
// the target it draws on, the client area of a window inside the surface
// of its top-level window.
#pragma once

#include "base/damage.h"
#include "base/geometry.h"
#include "base/handle16.h"
#include "base/surface.h"
#include "gdi/mapping.h"
#include "gdi/rowmap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumen::gdi {

class Font;
class Gdi;
struct Icon;
struct TextLine;

// Where a device context draws: a window's client area inside the surface
// of its top-level window.
struct DrawTarget {
    Surface* surface = nullptr;
    Point origin;   // the client area's top-left corner, surface coordinates
    Rect clip;      // surface coordinates
    DamageList* damage = nullptr; // what changed in the top-level window
};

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
    void drawLine(const Font& font, Point deviceTopLeft, const TextLine& line, Pixel color);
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
    target_.surface->prefault(dest);
    for (int y = dest.top; y < dest.bottom; ++y)
        mapper.map(target_.surface->span(y, dest.left, dest.right) + dest.left, rows(y - s.y) + srcX + (dest.left - s.x),
                   std::size_t(dest.width()));
    markDamage(dest);
    return height;
}

} // namespace lumen::gdi
