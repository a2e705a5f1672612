/*
 * Keeps window rectangles, client areas and visibility in step with the surfaces, painting,
 * stacking and activation that depend on them. Moves and screen changes both go through place(),
 * which alone sets the rectangle and client area; the callers then renew the surface, send
 * messages and ask for repainting. Finding the window under a point reads the same rectangles,
 * going from a top-level window down through its children.
 */
#include "user/windowpos.h"

#include "user/nonclient.h"

#include <algorithm>
#include <memory>

namespace lumen::user {

WindowPos::WindowPos(display::Screen& screen, WindowTree& tree, ZOrder& zorder, Activation& activation,
                     Painting& painting, Presenter& presenter)
    : screen_(screen), screenSize_{screen.format().width, screen.format().height}, tree_(tree), zorder_(zorder),
      activation_(activation), painting_(painting), presenter_(presenter)
{
}

// A top-level window is drawn into a surface of its own size, so its size
// is kept within twice the screen's each way, as a window no user could
// ever see more of than the screen would otherwise take any amount of memory.
void WindowPos::place(Window& w, Point origin, int width, int height)
{
    display::ScreenFormat screen = screen_.format();
    // On a screen 640 wide, a top-level window asked to be 2000 wide gets 1280, while a child
    // keeps 2000; a width of -5 becomes 0 for both.
    Size size = w.isChild() ? Size{std::max(width, 0), std::max(height, 0)}
                            : Size{std::clamp(width, 0, 2 * screen.width), std::clamp(height, 0, 2 * screen.height)};
    w.rect = Rect::fromSize(origin, size);
    w.clientInner = clientArea(w.style, w.exStyle, w.rect.size());
}

void WindowPos::move(HWND hwnd, const Rect& rect, bool repaint)
{
    Window* w = tree_.get(hwnd);
    if (!w)
        return;
    // Copied before place() overwrites it; the comparisons below decide from it which messages to
    // send.
    Rect old = w->rect;
    place(*w, rect.origin(), rect.width(), rect.height());
    // A move that leaves the size alone keeps the surface and its pixels. A new surface has
    // nothing on the screen yet, so all of it is marked as changed.
    if (!w->isChild() && w->rect.size() != old.size()) {
        w->surface = std::make_unique<Surface>(w->rect.width(), w->rect.height());
        w->damage.drawn(w->surface->bounds());
    }
    if (!w->isChild())
        presenter_.presentAgain();
    if (w->rect.size() != old.size())
        tree_.send(hwnd, WM_SIZE, 0, MAKELPARAM(w->clientInner.width(), w->clientInner.height()));
    // WM_MOVE gives the corner of the client area, not of the window: left 10 with a client area
    // starting 4 in gives 14.
    if (w->rect.origin() != old.origin())
        tree_.send(hwnd, WM_MOVE, 0,
                   MAKELPARAM(w->rect.left + w->clientInner.left, w->rect.top + w->clientInner.top));
    if (!tree_.exists(hwnd))
        return;
    if (repaint || !w->isChild()) {
        painting_.invalidate(hwnd, std::nullopt, true);
        w->frameNeeded = true;
        // The parent repaints both the old and the new place, since the child may have uncovered
        // part of the old one.
        if (w->isChild() && repaint)
            painting_.invalidate(w->parent, old.unite(w->rect), true);
    }
    if (!w->isChild())
        tree_.stackChanged();
}

void WindowPos::screenResized()
{
    display::ScreenFormat format = screen_.format();
    const Size now{format.width, format.height};
    if (now == screenSize_)
        return;
    const Rect before = Rect::fromSize({0, 0}, screenSize_);
    const int wider = now.width - screenSize_.width, taller = now.height - screenSize_.height;
    // Recorded before any window moves, because moving sends messages: a nested call at the same
    // screen size then returns at the comparison above.
    screenSize_ = now;
    // A window may come or go while it hears of its new size.
    std::vector<HWND> windows = tree_.stack();
    // Going from 640 by 480 to 800 by 600, a window from (-4, -4) to (644, 484) covers the old
    // screen and ends at (804, 604), its top left corner unchanged. A window that left any of the
    // old screen uncovered stays as it is.
    for (HWND h : windows)
        if (Window* w = tree_.get(h); w && !before.empty() && w->rect.intersect(before) == before)
            move(h, {w->rect.left, w->rect.top, w->rect.right + wider, w->rect.bottom + taller}, true);
    tree_.sendToTopLevels(WM_DISPLAYCHANGE, WPARAM(format.bitsPerPixel), MAKELPARAM(now.width, now.height));
}

HWND WindowPos::windowFromPoint(Point p)
{
    for (HWND top : tree_.stack()) {
        if (!tree_.isVisible(top) || !tree_.screenRect(top).contains(p))
            continue;
        HWND found = top;
        // Each round goes down one level. The descent ends when no child takes the point, or when
        // the point lies outside the client area, as on a frame, where children are not looked
        // for.
        for (bool descended = true; descended;) {
            descended = false;
            Window* w = tree_.get(found);
            Rect client = tree_.clientScreenRect(found);
            if (!client.contains(p))
                break;
            // Where children overlap, the first one created that accepts the point wins.
            for (HWND c : w->children) {
                Window* cw = tree_.get(c);
                // A child that answers HTTRANSPARENT lets the mouse through
                // to the windows beneath it.
                if (cw && cw->visibleStyle() && tree_.screenRect(c).contains(p) &&
                    short(tree_.send(c, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y))) != HTTRANSPARENT) {
                    found = c;
                    descended = true;
                    break;
                }
            }
        }
        return found;
    }
    return 0;
}

bool WindowPos::show(HWND hwnd, int command)
{
    Window* w = tree_.get(hwnd);
    if (!w)
        return false;
    bool wasVisible = w->visibleStyle();
    bool showIt = command != SW_HIDE;
    // Without a change of visibility there is no WM_SHOWWINDOW and no repainting; showing a
    // visible top-level window again can still activate it. The result is the visibility before
    // the call, not success.
    if (showIt == wasVisible) {
        if (showIt && !w->isChild() && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE)
            activation_.activate(hwnd);
        return wasVisible;
    }
    tree_.send(hwnd, WM_SHOWWINDOW, showIt, 0);
    // The WM_SHOWWINDOW handler may have destroyed the window, so the pointer is fetched again.
    w = tree_.get(hwnd);
    if (!w)
        return wasVisible;
    if (showIt) {
        w->style |= WS_VISIBLE;
        if (!w->isChild()) {
            zorder_.raise(hwnd);
            // Nothing of a hidden window is on the screen, so its whole surface counts as changed.
            w->damage.drawn(w->surface->bounds());
        }
        w->frameNeeded = true;
        painting_.invalidate(hwnd, std::nullopt, true);
        if (!w->isChild() && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE)
            activation_.activate(hwnd);
    } else {
        w->style &= ~WS_VISIBLE;
        if (w->isChild()) {
            // A child has no surface of its own to take away; the parent has to paint over the
            // area it occupied.
            painting_.invalidate(w->parent, w->rect, true);
        } else {
            presenter_.presentAgain();
            activation_.hiding(hwnd);
        }
    }
    if (!w->isChild())
        tree_.stackChanged();
    return wasVisible;
}

} // namespace lumen::user
