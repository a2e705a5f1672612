#include "user/windowtree.h"

#include <algorithm>

namespace lumen::user {

Window* WindowTree::get(HWND hwnd)
{
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second.get();
}

const Window* WindowTree::get(HWND hwnd) const
{
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second.get();
}

LRESULT WindowTree::send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = get(hwnd);
    if (!w || !w->proc)
        return 0;
    return w->proc(hwnd, message, wParam, lParam);
}

void WindowTree::sendToTopLevels(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A window may come or go while it hears the message.
    std::vector<HWND> windows = stack_;
    for (HWND h : windows)
        send(h, message, wParam, lParam);
}

HWND WindowTree::allocate()
{
    for (int tries = 0; tries < 0x8000; ++tries) {
        HWND h = next_;
        next_ = HWND(next_ + 4);
        if (next_ >= 0x8000)
            next_ = 0x0100;
        if (!windows_.contains(h))
            return h;
    }
    return 0;
}

bool WindowTree::isWithin(HWND hwnd, HWND ancestor)
{
    for (Window* w = get(hwnd); w; w = w->isChild() ? get(w->parent) : nullptr)
        if (w->handle == ancestor)
            return true;
    return false;
}

HWND WindowTree::topLevelOfScreenId(std::uint32_t screenId)
{
    for (HWND h : stack_)
        if (const Window* w = get(h); w && w->screenId == screenId)
            return h;
    return 0;
}

HWND WindowTree::topLevelOf(HWND hwnd)
{
    Window* w = get(hwnd);
    while (w && w->isChild() && w->parent)
        w = get(w->parent);
    return w ? w->handle : 0;
}

HWND WindowTree::rootOwner(HWND top)
{
    Window* w = get(top);
    for (int depth = 0; w && w->owner && depth < 0x2000; ++depth) {
        Window* owner = get(w->owner);
        if (!owner)
            break;
        w = owner;
    }
    return w ? w->handle : 0;
}

bool WindowTree::isOwnedBy(HWND hwnd, HWND owner)
{
    Window* w = get(hwnd);
    for (int depth = 0; w && w->owner && depth < 0x2000; ++depth) {
        if (w->owner == owner)
            return true;
        w = get(w->owner);
    }
    return false;
}

std::vector<HWND> WindowTree::ownedBy(HWND owner) const
{
    std::vector<HWND> owned;
    for (auto& [h, other] : windows_)
        if (other->owner == owner)
            owned.push_back(h);
    return owned;
}

bool WindowTree::isVisible(HWND hwnd)
{
    for (Window* w = get(hwnd); w; w = w->isChild() ? get(w->parent) : nullptr)
        if (!w->visibleStyle())
            return false;
    return exists(hwnd);
}

bool WindowTree::isEnabled(HWND hwnd)
{
    for (Window* w = get(hwnd); w; w = w->isChild() ? get(w->parent) : nullptr)
        if (w->disabledStyle())
            return false;
    return exists(hwnd);
}

// A window stays above every window that is not topmost when it, or a
// window that owns it, has the topmost style.
bool WindowTree::inTopmostBand(HWND hwnd)
{
    for (Window* w = get(topLevelOf(hwnd)); w; w = w->owner ? get(w->owner) : nullptr)
        if (w->exStyle & WS_EX_TOPMOST)
            return true;
    return false;
}

bool WindowTree::anyTopmostShown()
{
    return std::any_of(stack_.begin(), stack_.end(), [&](HWND h) { return isVisible(h) && inTopmostBand(h); });
}

Rect WindowTree::screenRect(HWND hwnd)
{
    Window* w = get(hwnd);
    if (!w)
        return {};
    if (!w->isChild())
        return w->rect;
    Rect parentClient = clientScreenRect(w->parent);
    return w->rect.offset(parentClient.left, parentClient.top);
}

Rect WindowTree::clientScreenRect(HWND hwnd)
{
    Window* w = get(hwnd);
    if (!w)
        return {};
    Rect r = screenRect(hwnd);
    return w->clientInner.offset(r.left, r.top);
}

Size WindowTree::clientSize(HWND hwnd)
{
    Window* w = get(hwnd);
    return w ? w->clientInner.size() : Size{};
}

HWND WindowTree::insert(std::unique_ptr<Window> window)
{
    HWND hwnd = allocate();
    if (!hwnd)
        return 0;
    Window& w = *window;
    w.handle = hwnd;
    if (!w.isChild())
        w.screenId = nextScreenId_++;
    windows_.emplace(hwnd, std::move(window));
    if (w.isChild())
        get(w.parent)->children.push_back(hwnd);
    else
        stack_.push_back(hwnd); // at the bottom until it is shown
    return hwnd;
}

void WindowTree::sendDestroy(HWND hwnd)
{
    if (Window* w = get(hwnd))
        w->destroying = true;
    send(hwnd, WM_DESTROY, 0, 0);
    Window* w = get(hwnd);
    if (!w)
        return;
    std::vector<HWND> children = w->children;
    for (HWND c : children)
        if (exists(c))
            sendDestroy(c);
    send(hwnd, WM_NCDESTROY, 0, 0);
}

void WindowTree::unlink(HWND hwnd)
{
    Window* w = get(hwnd);
    if (!w)
        return;
    if (w->isChild()) {
        if (Window* p = get(w->parent))
            std::erase(p->children, hwnd);
    } else {
        std::erase(stack_, hwnd);
    }
}

std::vector<std::unique_ptr<Surface>> WindowTree::remove(HWND hwnd)
{
    std::vector<HWND> doomed{hwnd};
    for (std::size_t i = 0; i < doomed.size(); ++i)
        if (Window* d = get(doomed[i]))
            doomed.insert(doomed.end(), d->children.begin(), d->children.end());
    unlink(hwnd);
    std::vector<std::unique_ptr<Surface>> surfaces;
    for (HWND h : doomed) {
        auto it = windows_.find(h);
        if (it == windows_.end())
            continue;
        if (it->second->surface)
            surfaces.push_back(std::move(it->second->surface));
        windows_.erase(it);
        if (onWindowGone)
            onWindowGone(h);
    }
    return surfaces;
}

} // namespace lumen::user
