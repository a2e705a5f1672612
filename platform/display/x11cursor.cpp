// The platform's cursor images made into X cursors, one per image, kept
// for the connection's life.
#include "display/x11cursor.h"

#include <algorithm>

namespace lumen::display {

namespace {

bool shows(CursorImage::Shade s) { return s != CursorImage::Shade::Screen; }
bool white(CursorImage::Shade s) { return s == CursorImage::Shade::White; }

// The bits of one bitmap in the server's own layout: rows padded to its
// scanline pad, bits ordered within scanline units as it orders them, and
// the units' bytes in its byte order.
class BitmapLayout {
public:
    explicit BitmapLayout(const xcb_setup_t* setup)
        : unitBits_(setup->bitmap_format_scanline_unit), padBits_(setup->bitmap_format_scanline_pad),
          lsbBits_(setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST),
          lsbBytes_(setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST)
    {
    }

    std::size_t rowBytes(int width) const { return std::size_t((width + padBits_ - 1) / padBits_ * padBits_ / 8); }

    void set(std::vector<std::uint8_t>& data, int width, int x, int y) const
    {
        int unitBytes = unitBits_ / 8;
        int unit = x / unitBits_, inUnit = x % unitBits_;
        int bit = lsbBits_ ? inUnit : unitBits_ - 1 - inUnit; // bit of the unit's value
        int byteInUnit = lsbBytes_ ? bit / 8 : unitBytes - 1 - bit / 8;
        std::size_t at = std::size_t(y) * rowBytes(width) + std::size_t(unit * unitBytes + byteInUnit);
        data[at] = std::uint8_t(data[at] | (1u << (bit % 8)));
    }

private:
    int unitBits_, padBits_;
    bool lsbBits_, lsbBytes_;
};

} // namespace

CursorCache::CursorCache(xcb_connection_t* c, xcb_window_t root)
    : c_(c), root_(root), hidden_(CursorImage::transparent(1, 1, {0, 0}))
{
}

CursorCache::~CursorCache()
{
    for (const auto& [image, cursor] : made_)
        xcb_free_cursor(c_, cursor);
}

xcb_cursor_t CursorCache::cursorFor(const CursorImage* image)
{
    const CursorImage& wanted = image && image->width > 0 && image->height > 0 ? *image : hidden_;
    auto it = std::find_if(made_.begin(), made_.end(), [&](const auto& m) { return m.first == wanted; });
    if (it != made_.end())
        return it->second;
    xcb_cursor_t cursor = create(wanted);
    made_.emplace_back(wanted, cursor);
    return cursor;
}

xcb_cursor_t CursorCache::create(const CursorImage& image)
{
    xcb_pixmap_t source = bitmap(image, white);
    xcb_pixmap_t mask = bitmap(image, shows);
    // The server wants the hot spot on the image.
    auto hotX = std::uint16_t(std::clamp(image.hotSpot.x, 0, image.width - 1));
    auto hotY = std::uint16_t(std::clamp(image.hotSpot.y, 0, image.height - 1));
    xcb_cursor_t cursor = xcb_generate_id(c_);
    xcb_create_cursor(c_, cursor, source, mask, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, hotX, hotY);
    xcb_free_pixmap(c_, source);
    xcb_free_pixmap(c_, mask);
    return cursor;
}

// A bitmap of the image's size, set where `set` says of the pixel's shade.
xcb_pixmap_t CursorCache::bitmap(const CursorImage& image, bool (*set)(CursorImage::Shade))
{
    BitmapLayout layout(xcb_get_setup(c_));
    std::vector<std::uint8_t> data(layout.rowBytes(image.width) * std::size_t(image.height), 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (set(image.at(x, y)))
                layout.set(data, image.width, x, y);
    xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_create_pixmap(c_, 1, pixmap, root_, std::uint16_t(image.width), std::uint16_t(image.height));
    xcb_gcontext_t gc = xcb_generate_id(c_);
    const std::uint32_t values[] = {1, 0};
    xcb_create_gc(c_, gc, pixmap, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, values);
    xcb_put_image(c_, XCB_IMAGE_FORMAT_XY_BITMAP, pixmap, gc, std::uint16_t(image.width), std::uint16_t(image.height),
                  0, 0, 0, 1, std::uint32_t(data.size()), data.data());
    xcb_free_gc(c_, gc);
    return pixmap;
}

} // namespace lumen::display
