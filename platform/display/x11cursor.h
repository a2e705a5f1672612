// The X cursors of the platform's cursor images.
//
// An image becomes an X cursor made from two bitmaps (depth-1 pixmaps): the
// cursor's mask, set where the image shows anything, and its source, set
// where it shows white. The core protocol has no cursor that inverts the
// screen, so pixels that invert show black: the cursors that invert lie
// over the white of edit fields and dialogs, where inverting gives black.
// Each image is made into a cursor once and kept for the connection's life;
// the hidden cursor is one more, transparent, image.
#pragma once

#include "base/cursorimage.h"

#include <xcb/xcb.h>

#include <utility>
#include <vector>

namespace lumen::display {

class CursorCache {
public:
    CursorCache(xcb_connection_t* c, xcb_window_t root);
    ~CursorCache();
    CursorCache(const CursorCache&) = delete;
    CursorCache& operator=(const CursorCache&) = delete;

    // The X cursor that shows `image`; for nullptr, one that shows nothing.
    xcb_cursor_t cursorFor(const CursorImage* image);

private:
    xcb_cursor_t create(const CursorImage& image);
    xcb_pixmap_t bitmap(const CursorImage& image, bool (*set)(CursorImage::Shade));

    xcb_connection_t* c_;
    xcb_window_t root_;
    CursorImage hidden_;
    std::vector<std::pair<CursorImage, xcb_cursor_t>> made_;
};

} // namespace lumen::display
