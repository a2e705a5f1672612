/*
 * Draws into a window's client area on the surface of its top-level window. Each drawing call
 * checks alive, moves its device coordinates to surface coordinates, clips them, writes pixels and
 * then reports the changed rectangle to the damage list, if there is one. Colours pass through the
 * system palette to become pixels before they are stored.
 */
#include "gdi/devicecontext.h"

#include "gdi/gdi.h"
#include "gdi/textlayout.h"

namespace lumen::gdi {

// Starting with stock objects gives SelectObject a previous handle to return from the first call
// on. The Gdi is held by reference and must outlive the context.
DeviceContext::DeviceContext(std::uint16_t window, std::uint16_t topLevel, DrawTarget target, Gdi& gdi)
    : window_(window), topLevel_(topLevel), target_(target), gdi_(gdi)
{
    brush = gdi.stock(stockindex::whiteBrush);
    pen = gdi.stock(stockindex::blackPen);
    palette = gdi.stock(stockindex::defaultPalette);
    font = gdi.stock(stockindex::systemFont);
}

bool DeviceContext::alive() const
{
    // The surface belongs to the top-level window, so that window is the one asked about. With no
    // windowExists callback set, having a surface is enough.
    return target_.surface && (!gdi_.windowExists || gdi_.windowExists(topLevel_));
}

void DeviceContext::markDamage(const Rect& r)
{
    if (target_.damage)
        target_.damage->drawn(r);
}

void DeviceContext::markFilled(const Rect& r, Pixel value)
{
    if (target_.damage)
        target_.damage->filled(r, value);
}

void DeviceContext::fill(const Rect& deviceRect, Pixel color)
{
    if (!alive())
        return;
    Rect r = deviceToSurface(deviceRect).intersect(target_.clip);
    if (r.empty())
        return;
    // The damage list is given this same pixel, not the colour, so that it matches what the
    // surface holds.
    Pixel value = gdi_.systemPalette().solid(color);
    target_.surface->fill(r, value);
    markFilled(r, value);
}

void DeviceContext::invert(const Rect& deviceRect)
{
    if (!alive())
        return;
    Rect r = deviceToSurface(deviceRect).intersect(target_.clip);
    const SystemPalette& palette = gdi_.systemPalette();
    for (int y = r.top; y < r.bottom; ++y) {
        Pixel* p = target_.surface->span(y, r.left, r.right);
        // The span is indexed by surface x, not from r.left, and inverse works on the stored pixel
        // rather than on a colour.
        for (int x = r.left; x < r.right; ++x)
            p[x] = palette.inverse(p[x]);
    }
    if (!r.empty())
        markDamage(r);
}

void DeviceContext::setPixel(Point device, Pixel color)
{
    fill(Rect::fromSize(device, {1, 1}), color);
}

void DeviceContext::drawText(const Font& f, Point at, std::string_view text, Pixel color)
{
    if (!alive())
        return;
    Point s = deviceToSurface(at);
    Rect touched = Rect::fromSize(s, {f.textWidth(text), f.metrics().height}).intersect(target_.clip);
    // An opaque background (mode 2) has to go down before the glyphs, or it would cover them.
    if (bkMode == 2)
        target_.surface->fill(touched, gdi_.systemPalette().solid(bkColor));
    // Drawing starts at the unclipped position and gets the clip separately, so text cut off at
    // the left keeps its place.
    f.draw(*target_.surface, s.x, s.y, text, gdi_.systemPalette().solid(color), target_.clip);
    if (!touched.empty())
        markDamage(touched);
}

void DeviceContext::drawLine(const Font& f, Point at, const TextLine& line, Pixel color)
{
    if (!alive())
        return;
    Point s = deviceToSurface(at);
    // Uses the width stored in the line, so f should be the font the line was laid out with.
    Rect touched = Rect::fromSize(s, {line.width, f.metrics().height}).intersect(target_.clip);
    if (bkMode == 2)
        target_.surface->fill(touched, gdi_.systemPalette().solid(bkColor));
    drawTextLine(f, *target_.surface, s.x, s.y, line, gdi_.systemPalette().solid(color), target_.clip);
    if (!touched.empty())
        markDamage(touched);
}

void DeviceContext::drawIcon(const Icon& icon, Point at)
{
    if (!alive())
        return;
    Point s = deviceToSurface(at);
    Rect r = Rect::fromSize(s, {icon.width, icon.height}).intersect(target_.clip);
    const SystemPalette& palette = gdi_.systemPalette();
    for (int y = r.top; y < r.bottom; ++y) {
        // Rows are stored top first. If the clip cuts 3 rows off a 32-pixel-wide icon, y - s.y
        // starts at 3 and src at pixel 96.
        const std::uint32_t* src = icon.argb.data() + std::size_t(y - s.y) * std::size_t(icon.width);
        Pixel* dst = target_.surface->span(y, r.left, r.right);
        for (int x = r.left; x < r.right; ++x) {
            std::uint32_t p = src[x - s.x];
            // Alpha is not blended: 0 leaves the surface as it is, and any other value draws the
            // pixel solid.
            if (p >> 24)
                dst[x] = palette.solid(p & 0x00FFFFFF);
        }
    }
    if (!r.empty())
        markDamage(r);
}

} // namespace lumen::gdi
