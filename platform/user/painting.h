// What needs painting: each window's pending area and whether its
// background and its frame want drawing, which window paints next, and
// where in its top-level window's surface a window draws.
#pragma once

#include "gdi/gdi.h"
#include "user/windowtree.h"

#include <optional>

namespace lumen::user {

class Painting {
public:
    explicit Painting(WindowTree& tree);

    // `clientArea` is in the window's client coordinates; none means all
    // of it.
    void invalidate(HWND hwnd, std::optional<Rect> clientArea, bool erase);
    void validate(HWND hwnd, std::optional<Rect> clientArea);
    // The next window that wants WM_NCPAINT or WM_PAINT, or 0: the
    // bottommost top-level window first, a parent before its children.
    HWND nextToPaint();
    gdi::DrawTarget drawTarget(HWND hwnd, bool wholeWindow, std::optional<Rect> clientClip = std::nullopt);

private:
    WindowTree& tree_;

    void invalidateTree(Window& w, const Rect& clientArea, bool erase);
    HWND paintCandidate(HWND hwnd);
    Rect visibleClip(HWND hwnd, bool wholeWindow);
};

} // namespace lumen::user
