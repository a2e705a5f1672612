/*
 * Keeps the tables that map 16-bit handles to drawing objects and device contexts. Stock objects
 * sit at fixed handles from stockBase and are entered at construction; the rest take theirs from
 * one allocator, so an object and a device context never share a number. Fonts, stock icons, stock
 * cursors and module icons are made on first request and then kept, and remove() refuses the
 * handles those icon and cursor caches still give out. Zero stands for "no handle" throughout.
 */
#include "gdi/gdi.h"

#include <initializer_list>
#include <stdexcept>
#include <utility>

#ifndef LUMEN_DIALOG_FONT
// Each of these paths is only a default: a build that defines the macro beforehand replaces it.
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

// The font entries go in as empty FontRefs, so constructing a Gdi reads no font file; get() fills
// them in later.
Gdi::Gdi(FaceOpener openFace, bool paletteDevice) : systemPalette_(paletteDevice), openFace_(std::move(openFace))
{
    auto put = [this](int index, Object o) { objects_.emplace(Handle16(stockBase + index), std::move(o)); };
    put(stockindex::whiteBrush, Brush{rgb(255, 255, 255)});
    put(stockindex::ltgrayBrush, Brush{rgb(192, 192, 192)});
    put(stockindex::grayBrush, Brush{rgb(128, 128, 128)});
    put(stockindex::dkgrayBrush, Brush{rgb(64, 64, 64)});
    put(stockindex::blackBrush, Brush{rgb(0, 0, 0)});
    put(stockindex::nullBrush, Brush{0, true});
    put(stockindex::whitePen, Pen{rgb(255, 255, 255), 0, 1});
    put(stockindex::blackPen, Pen{rgb(0, 0, 0), 0, 1});
    put(stockindex::nullPen, Pen{0, 5, 1});
    put(9, Brush{0, true});
    for (int i = 10; i <= 14; ++i)
        put(i, FontRef{});
    put(stockindex::defaultPalette, SystemPalette::defaultPalette());
    put(16, FontRef{});
}

Gdi::~Gdi() = default;

Handle16 Gdi::stock(int index) const
{
    // An index outside 0 to stockCount - 1 gives 0 instead of a handle that belongs to something
    // else.
    return index >= 0 && index < stockCount ? Handle16(stockBase + index) : 0;
}

Handle16 Gdi::allocate()
{
    // Handles advance by two, so 0x8000 tries span the 16-bit range before giving up with 0. When
    // the sum wraps or otherwise falls below stockBase + 0x100, the search resumes there, clear of
    // the stock handles. Checking both tables is what keeps objects and device contexts apart.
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
    // A stock font is bound to its Font the first time its handle is looked up. The Font belongs
    // to this Gdi and the FontRef merely points at it. Opening it can throw when neither the
    // preferred file nor its fallback opens.
    if (auto* f = std::get_if<FontRef>(&it->second); f && !f->font)
        f->font = (h == stock(stockindex::ansiVarFont)) ? &dialogFont() : &systemFont();
    return &it->second;
}

std::optional<Pixel> Gdi::brushColor(Handle16 brush)
{
    const Brush* b = getAs<Brush>(brush);
    // No colour means either that the handle is not a brush or that the brush is hollow, as the
    // null brush is; callers cannot tell the two apart.
    if (!b || b->hollow)
        return std::nullopt;
    return b->color;
}

bool Gdi::remove(Handle16 h)
{
    if (isStock(h))
        return false;
    // Cached cursors and icons are shared: later requests for the same id or key get the same
    // handle, so erasing the object would leave the cache handing out a dead one.
    for (const auto& [id, handle] : stockCursors_)
        if (handle == h)
            return false;
    for (const auto& [id, handle] : stockIcons_)
        if (handle == h)
            return false;
    for (const auto& [key, handle] : moduleIcons_)
        if (handle == h)
            return false;
    // The system palette has to drop its record of this handle before the entry goes, since the
    // allocator may give the number to another object later.
    if (getAs<Palette>(h))
        systemPalette_.forget(h);
    return objects_.erase(h) > 0;
}

Handle16 Gdi::addDC(std::unique_ptr<DeviceContext> dc)
{
    Handle16 h = allocate();
    // When no handle is free, the context is destroyed with the parameter and the caller gets 0.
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

std::unique_ptr<Font> openFont(const FaceOpener& openFace, std::initializer_list<FontChoice> choices)
{
    std::string error;
    std::unique_ptr<Font> f = openFirstFont(openFace, choices, &error);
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
    // If opening throws, dialogFont_ stays empty and the next call tries again.
    if (!dialogFont_)
        dialogFont_ = openFont(openFace_,
                               {{LUMEN_DIALOG_FONT, dialogFontPixels}, {LUMEN_DEFAULT_FONT, fallbackDialogFontPixels}});
    return *dialogFont_;
}

const Font& Gdi::systemFont()
{
    if (!systemFont_)
        systemFont_ = openFont(openFace_, {{LUMEN_SYSTEM_FONT, systemFontPixels},
                                           {LUMEN_DEFAULT_BOLD_FONT, fallbackSystemFontPixels}});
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
    // The size list copies the pixels while icon still holds them; the move into add() comes
    // after.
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
    // An image of zero width means there is no such cursor; nothing is stored for that id.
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
    // The loader runs only while the key has no entry. An empty result is not remembered, so the
    // next request for that key calls the loader again.
    std::optional<Icon> icon = load();
    if (!icon)
        return 0;
    Handle16 h = add(std::move(*icon));
    moduleIcons_.emplace(key, h);
    return h;
}

} // namespace lumen::gdi
