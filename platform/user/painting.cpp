#include "user/painting.h"

namespace lumen::user {

Painting::Painting(WindowTree& tree) : tree_(tree) {}

// `area` is in the client coordinates of `w`. A child's rectangle lies in
// its parent's client area, and the parent draws there over the child's
// frame as well: a child whose frame the area touches draws it again.
void Painting::invalidateTree(Window& w, const Rect& area, bool erase)
{
    Rect r = area.intersect(Rect{{}, {}, w.clientInner.width(), w.clientInner.height()});
    if (r.empty())
        return;
    w.invalid = w.invalid.unite(r);
    w.eraseNeeded = w.eraseNeeded || erase;
    for (HWND c : w.children) {
        Window* cw = tree_.get(c);
        if (!cw)
            continue;
        const Rect whole = Rect::fromSize({}, cw->rect.size());
        const Rect inChild = r.offset(-cw->rect.left, -cw->rect.top); // the child's window coordinates
        if (cw->clientInner != whole && !inChild.intersect(whole).empty())
            cw->frameNeeded = true;
        invalidateTree(*cw, inChild.offset(-cw->clientInner.left, -cw->clientInner.top), erase);
    }
}

void Painting::invalidate(HWND hwnd, std::optional<Rect> area, bool erase)
{
    Window* w = tree_.get(hwnd);
    if (!w)
        return;
    invalidateTree(*w, area.value_or(Rect{0, 0, w->clientInner.width(), w->clientInner.height()}), erase);
}

void Painting::validate(HWND hwnd, std::optional<Rect> area)
{
    Window* w = tree_.get(hwnd);
    if (!w)
        return;
    if (!area || area->intersect(w->invalid) == w->invalid) {
        w->invalid = {};
        w->eraseNeeded = false;
        return;
    }
    // The pending area is one rectangle; what stays pending is what the
    // validated part leaves of it, drawing some of it again is harmless.
    w->invalid = w->invalid.remainderWithout(*area);
}

HWND Painting::paintCandidate(HWND hwnd)
{
    Window* w = tree_.get(hwnd);
    if (!w || !w->visibleStyle())
        return 0;
    if (w->frameNeeded || !w->invalid.empty())
        return hwnd;
    for (HWND c : w->children)
        if (HWND found = paintCandidate(c))
            return found;
    return 0;
}

HWND Painting::nextToPaint()
{
    const std::vector<HWND>& stack = tree_.stack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (HWND h = paintCandidate(*it))
            return h;
    return 0;
}

// What a window may draw on: its client area (or its whole window), inside
// the client areas of its ancestors and the surface of its top-level window.
Rect Painting::visibleClip(HWND hwnd, bool wholeWindow)
{
    HWND top = tree_.topLevelOf(hwnd);
    Rect topRect = tree_.screenRect(top);
    Rect clip = wholeWindow ? tree_.screenRect(hwnd) : tree_.clientScreenRect(hwnd);
    for (Window* w = tree_.get(hwnd); w && w->isChild(); w = tree_.get(w->parent))
        clip = clip.intersect(tree_.clientScreenRect(w->parent));
    return clip.intersect(topRect).offset(-topRect.left, -topRect.top);
}

gdi::DrawTarget Painting::drawTarget(HWND hwnd, bool wholeWindow, std::optional<Rect> clientClip)
{
    Window* top = tree_.get(tree_.topLevelOf(hwnd));
    if (!top || !top->surface)
        return {};
    Rect topRect = top->rect;
    Rect area = wholeWindow ? tree_.screenRect(hwnd) : tree_.clientScreenRect(hwnd);
    gdi::DrawTarget t;
    t.surface = top->surface.get();
    t.origin = {area.left - topRect.left, area.top - topRect.top};
    t.clip = visibleClip(hwnd, wholeWindow);
    if (clientClip)
        t.clip = t.clip.intersect(clientClip->offset(t.origin.x, t.origin.y));
    t.damage = &top->damage;
    return t;
}

} // namespace lumen::user
