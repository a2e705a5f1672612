#include "gdi/gdi.h"

#include "gdi/textlayout.h"

#include <algorithm>
#include <stdexcept>
#include <initializer_list>

#ifndef LUMEN_DIALOG_FONT
#define LUMEN_DIALOG_FONT "/usr/share/wine/fonts/sserife.fon"
#endif
#ifndef LUMEN_SYSTEM_FONT
#define LUMEN_SYSTEM_FONT "/usr/share/wine/fonts/vgasys.fon"
#endif
#ifndef LUMEN_DEFAULT_FONT
#define LUMEN_DEFAULT_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf"
#endif
#ifndef LUMEN_DEFAULT_BOLD_FONT
#define LUMEN_DEFAULT_BOLD_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"
#endif

namespace lumen::gdi {

namespace {

// Stock object indices, as GetStockObject numbers them.
constexpr int whiteBrush = 0, ltgrayBrush = 1, grayBrush = 2, dkgrayBrush = 3, blackBrush = 4, nullBrush = 5;
constexpr int whitePen = 6, blackPen = 7, nullPen = 8;
constexpr int ansiVarFont = 12, systemFontIndex = 13, defaultPalette = 15;

// value × numerator / denominator, rounded to the nearest whole number as
// the platform maps coordinates.
long long scale(long long value, int numerator, int denominator)
{
    if (denominator == 0)
        return 0;
    __int128 v = (__int128)value * numerator; // a 33-bit value times a 32-bit one
    __int128 d = denominator;
    if (d < 0)
        v = -v, d = -d;
    __int128 q = v >= 0 ? (v + d / 2) / d : -((-v + d / 2) / d);
    return (long long)std::clamp<__int128>(q, -(__int128(1) << 62), __int128(1) << 62);
}

// Device coordinates are worked out in 64 bits and kept within ±2^30, far
// beyond any surface, so that no pair of 32-bit arguments overflows them and
// a surface's offset can still be added.
int deviceCoordinate(long long v)
{
    constexpr long long limit = 1LL << 30;
    return int(std::clamp(v, -limit, limit));
}

} // namespace

Pixel fromColorRef(std::uint32_t c) { return rgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

std::uint32_t toColorRef(Pixel p) { return redOf(p) | (greenOf(p) << 8) | (std::uint32_t(blueOf(p)) << 16); }

int Mapping::toDeviceX(int x) const
{
    long long offset = (long long)x - windowOrg.x;
    if (mode != 1)
        offset = scale(offset, viewportExt.width, windowExt.width);
    return deviceCoordinate(offset + viewportOrg.x);
}

int Mapping::toDeviceY(int y) const
{
    long long offset = (long long)y - windowOrg.y;
    if (mode != 1)
        offset = scale(offset, viewportExt.height, windowExt.height);
    return deviceCoordinate(offset + viewportOrg.y);
}

Point Mapping::toDevice(Point p) const { return {toDeviceX(p.x), toDeviceY(p.y)}; }

DeviceContext::DeviceContext(std::uint16_t window, std::uint16_t topLevel, DrawTarget target, Gdi& gdi)
    : window_(window), topLevel_(topLevel), target_(target), gdi_(gdi)
{
    brush = gdi.stock(whiteBrush);
    pen = gdi.stock(blackPen);
    palette = gdi.stock(defaultPalette);
    font = gdi.stock(systemFontIndex);
}

bool DeviceContext::alive() const
{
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
    if (bkMode == 2)
        target_.surface->fill(touched, gdi_.systemPalette().solid(bkColor));
    f.draw(*target_.surface, s.x, s.y, text, gdi_.systemPalette().solid(color), target_.clip);
    if (!touched.empty())
        markDamage(touched);
}

void DeviceContext::drawLine(const Font& f, Point at, const TextLine& line, Pixel color)
{
    if (!alive())
        return;
    Point s = deviceToSurface(at);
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
        const std::uint32_t* src = icon.argb.data() + std::size_t(y - s.y) * std::size_t(icon.width);
        Pixel* dst = target_.surface->span(y, r.left, r.right);
        for (int x = r.left; x < r.right; ++x) {
            std::uint32_t p = src[x - s.x];
            if (p >> 24)
                dst[x] = palette.solid(p & 0x00FFFFFF);
        }
    }
    if (!r.empty())
        markDamage(r);
}

SystemColors::SystemColors()
{
    // The platform's standard colour scheme.
    colors_ = {
        rgb(192, 192, 192), // COLOR_SCROLLBAR
        rgb(0, 128, 128),   // COLOR_BACKGROUND
        rgb(0, 0, 128),     // COLOR_ACTIVECAPTION
        rgb(255, 255, 255), // COLOR_INACTIVECAPTION
        rgb(255, 255, 255), // COLOR_MENU
        rgb(255, 255, 255), // COLOR_WINDOW
        rgb(0, 0, 0),       // COLOR_WINDOWFRAME
        rgb(0, 0, 0),       // COLOR_MENUTEXT
        rgb(0, 0, 0),       // COLOR_WINDOWTEXT
        rgb(255, 255, 255), // COLOR_CAPTIONTEXT
        rgb(192, 192, 192), // COLOR_ACTIVEBORDER
        rgb(192, 192, 192), // COLOR_INACTIVEBORDER
        rgb(255, 255, 255), // COLOR_APPWORKSPACE
        rgb(0, 0, 128),     // COLOR_HIGHLIGHT
        rgb(255, 255, 255), // COLOR_HIGHLIGHTTEXT
        rgb(192, 192, 192), // COLOR_BTNFACE
        rgb(128, 128, 128), // COLOR_BTNSHADOW
        rgb(128, 128, 128), // COLOR_GRAYTEXT
        rgb(0, 0, 0),       // COLOR_BTNTEXT
        rgb(0, 0, 0),       // COLOR_INACTIVECAPTIONTEXT
        rgb(255, 255, 255), // COLOR_BTNHIGHLIGHT
    };
}

Pixel SystemColors::get(int index) const
{
    return index >= 0 && index < int(colors_.size()) ? colors_[std::size_t(index)] : 0;
}

Gdi::Gdi(bool paletteDevice) : systemPalette_(paletteDevice)
{
    auto put = [this](int index, Object o) { objects_.emplace(Handle16(stockBase + index), std::move(o)); };
    put(whiteBrush, Brush{rgb(255, 255, 255)});
    put(ltgrayBrush, Brush{rgb(192, 192, 192)});
    put(grayBrush, Brush{rgb(128, 128, 128)});
    put(dkgrayBrush, Brush{rgb(64, 64, 64)});
    put(blackBrush, Brush{rgb(0, 0, 0)});
    put(nullBrush, Brush{0, true});
    put(whitePen, Pen{rgb(255, 255, 255), 0, 1});
    put(blackPen, Pen{rgb(0, 0, 0), 0, 1});
    put(nullPen, Pen{0, 5, 1});
    put(9, Brush{0, true});
    for (int i = 10; i <= 14; ++i)
        put(i, FontRef{});
    put(defaultPalette, SystemPalette::defaultPalette());
    put(16, FontRef{});
}

Gdi::~Gdi() = default;

Handle16 Gdi::stock(int index) const
{
    return index >= 0 && index < stockCount ? Handle16(stockBase + index) : 0;
}

Handle16 Gdi::allocate()
{
    for (int tries = 0; tries < 0x8000; ++tries) {
        Handle16 h = next_;
        next_ = Handle16(next_ + 2);
        if (next_ < stockBase + 0x100)
            next_ = stockBase + 0x100;
        if (!objects_.contains(h) && !dcs_.contains(h))
            return h;
    }
    return 0;
}

Handle16 Gdi::add(Object object)
{
    Handle16 h = allocate();
    if (h)
        objects_.emplace(h, std::move(object));
    return h;
}

Object* Gdi::get(Handle16 h)
{
    auto it = objects_.find(h);
    if (it == objects_.end())
        return nullptr;
    if (auto* f = std::get_if<FontRef>(&it->second); f && !f->font)
        f->font = (h == stock(ansiVarFont)) ? &dialogFont() : &systemFont();
    return &it->second;
}

std::optional<Pixel> Gdi::brushColor(Handle16 brush)
{
    const Brush* b = getAs<Brush>(brush);
    if (!b || b->hollow)
        return std::nullopt;
    return b->color;
}

bool Gdi::remove(Handle16 h)
{
    if (isStock(h))
        return false;
    for (const auto& [id, handle] : stockCursors_)
        if (handle == h)
            return false;
    for (const auto& [id, handle] : stockIcons_)
        if (handle == h)
            return false;
    for (const auto& [key, handle] : moduleIcons_)
        if (handle == h)
            return false;
    if (getAs<Palette>(h))
        systemPalette_.forget(h);
    return objects_.erase(h) > 0;
}

Handle16 Gdi::addDC(std::unique_ptr<DeviceContext> dc)
{
    Handle16 h = allocate();
    if (h)
        dcs_.emplace(h, std::move(dc));
    return h;
}

DeviceContext* Gdi::dc(Handle16 h)
{
    auto it = dcs_.find(h);
    return it == dcs_.end() ? nullptr : it->second.get();
}

void Gdi::removeDC(Handle16 h) { dcs_.erase(h); }

namespace {

std::unique_ptr<Font> openFont(std::initializer_list<FontChoice> choices)
{
    std::string error;
    std::unique_ptr<Font> f = openFirstFont(choices, &error);
    if (!f)
        throw std::runtime_error("cannot open the fonts: " + error);
    return f;
}

} // namespace

// The platform's own bitmap faces: MS Sans Serif 8 (which "Helv" names
// too) in its 13-pixel cell, and the System font; DejaVu in their place
// where those files are missing.
const Font& Gdi::dialogFont()
{
    if (!dialogFont_)
        dialogFont_ = openFont({{LUMEN_DIALOG_FONT, dialogFontPixels}, {LUMEN_DEFAULT_FONT, fallbackDialogFontPixels}});
    return *dialogFont_;
}

const Font& Gdi::systemFont()
{
    if (!systemFont_)
        systemFont_ =
            openFont({{LUMEN_SYSTEM_FONT, systemFontPixels}, {LUMEN_DEFAULT_BOLD_FONT, fallbackSystemFontPixels}});
    return *systemFont_;
}

Handle16 Gdi::stockIcon(int id)
{
    auto it = stockIcons_.find(id);
    if (it != stockIcons_.end())
        return it->second;
    Icon icon = makeStockIcon(id);
    if (icon.width == 0)
        return 0;
    icon.sizes = std::make_shared<const IconImages>(IconImages{{icon.width, icon.height, icon.argb}});
    Handle16 h = add(std::move(icon));
    stockIcons_.emplace(id, h);
    return h;
}

Handle16 Gdi::stockCursor(int id)
{
    auto it = stockCursors_.find(id);
    if (it != stockCursors_.end())
        return it->second;
    CursorImage image = makeStockCursor(id);
    if (image.width == 0)
        return 0;
    Handle16 h = add(Cursor{std::move(image)});
    stockCursors_.emplace(id, h);
    return h;
}

const CursorImage* Gdi::cursorImage(Handle16 h)
{
    const Cursor* cursor = getAs<Cursor>(h);
    return cursor ? &cursor->image : nullptr;
}

Handle16 Gdi::moduleIcon(const std::string& key, const std::function<std::optional<Icon>()>& load)
{
    auto it = moduleIcons_.find(key);
    if (it != moduleIcons_.end())
        return it->second;
    std::optional<Icon> icon = load();
    if (!icon)
        return 0;
    Handle16 h = add(std::move(*icon));
    moduleIcons_.emplace(key, h);
    return h;
}

} // namespace lumen::gdi
