#include "user/windowmanager.h"

#include "user/nonclient.h"
#include "user/windowicon.h"

#include <algorithm>
#include <utility>

namespace lumen::user {

namespace {

constexpr int defaultWidth = 400, defaultHeight = 300;

} // namespace

WindowManager::WindowManager(display::Screen& screen, ClassRegistry& classes, const gdi::SystemPalette& palette)
    : screen_(screen), screenSize_{screen.format().width, screen.format().height}, classes_(classes),
      palette_(palette)
{
}

WindowManager::~WindowManager() = default;

Window* WindowManager::get(HWND hwnd)
{
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second.get();
}

LRESULT WindowManager::send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = get(hwnd);
    if (!w || !w->proc)
        return 0;
    return w->proc(hwnd, message, wParam, lParam);
}

void WindowManager::sendToTopLevels(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A window may come or go while it hears the message.
    std::vector<HWND> windows = stack_;
    for (HWND h : windows)
        send(h, message, wParam, lParam);
}

// On a screen with a system palette, the window just activated is asked to
// realise its palette in the foreground.
void WindowManager::offerPalette(HWND hwnd)
{
    if (palette_.paletteDevice() && exists(hwnd))
        send(hwnd, WM_QUERYNEWPALETTE, 0, 0);
}

HWND WindowManager::allocate()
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

bool WindowManager::isWithin(HWND hwnd, HWND ancestor)
{
    for (Window* w = get(hwnd); w; w = w->isChild() ? get(w->parent) : nullptr)
        if (w->handle == ancestor)
            return true;
    return false;
}

HWND WindowManager::topLevelOfScreenId(std::uint32_t screenId)
{
    for (HWND h : stack_)
        if (const Window* w = get(h); w && w->screenId == screenId)
            return h;
    return 0;
}

HWND WindowManager::topLevelOf(HWND hwnd)
{
    Window* w = get(hwnd);
    while (w && w->isChild() && w->parent)
        w = get(w->parent);
    return w ? w->handle : 0;
}

HWND WindowManager::rootOwner(HWND top)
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

bool WindowManager::isOwnedBy(HWND hwnd, HWND owner)
{
    Window* w = get(hwnd);
    for (int depth = 0; w && w->owner && depth < 0x2000; ++depth) {
        if (w->owner == owner)
            return true;
        w = get(w->owner);
    }
    return false;
}

bool WindowManager::isVisible(HWND hwnd)
{
    for (Window* w = get(hwnd); w; w = w->isChild() ? get(w->parent) : nullptr)
        if (!w->visibleStyle())
            return false;
    return exists(hwnd);
}

bool WindowManager::isEnabled(HWND hwnd)
{
    for (Window* w = get(hwnd); w; w = w->isChild() ? get(w->parent) : nullptr)
        if (w->disabledStyle())
            return false;
    return exists(hwnd);
}

// A window stays above every window that is not topmost when it, or a
// window that owns it, has the topmost style.
bool WindowManager::inTopmostBand(HWND hwnd)
{
    for (Window* w = get(topLevelOf(hwnd)); w; w = w->owner ? get(w->owner) : nullptr)
        if (w->exStyle & WS_EX_TOPMOST)
            return true;
    return false;
}

bool WindowManager::anyTopmostShown()
{
    return std::any_of(stack_.begin(), stack_.end(), [&](HWND h) { return isVisible(h) && inTopmostBand(h); });
}

void WindowManager::computeClient(Window& w)
{
    w.clientInner = clientArea(w.style, w.exStyle, w.rect.size());
}

HWND WindowManager::create(DWORD exStyle, const std::string& className, const char* text, DWORD style, int x, int y,
                           int width, int height, HWND parentOrOwner, WORD id, HINSTANCE instance, void* createParams)
{
    const WindowClass* cls = classes_.find(className);
    if (!cls)
        return 0;
    bool child = (style & WS_CHILD) != 0;
    if (child && !exists(parentOrOwner))
        return 0;
    HWND hwnd = allocate();
    if (!hwnd)
        return 0;

    auto owned = std::make_unique<Window>();
    Window& w = *owned;
    w.handle = hwnd;
    w.windowClass = cls;
    w.proc = cls->proc;
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    w.id = child ? id : 0;
    w.instance = instance;
    w.text = text ? text : "";
    if (child)
        w.parent = parentOrOwner;
    else if (parentOrOwner)
        w.owner = topLevelOf(parentOrOwner);
    if (x == CW_USEDEFAULT)
        x = y = 0;
    if (width == CW_USEDEFAULT)
        width = defaultWidth, height = defaultHeight;
    w.rect = Rect::fromSize({x, y}, child ? Size{std::max(width, 0), std::max(height, 0)}
                                          : topLevelSize(width, height));
    computeClient(w);
    if (!child) {
        w.surface = std::make_unique<Surface>(w.rect.width(), w.rect.height());
        w.screenId = nextScreenId_++;
    }
    windows_.emplace(hwnd, std::move(owned));
    if (child)
        get(w.parent)->children.push_back(hwnd);
    else
        stack_.push_back(hwnd); // at the bottom until it is shown

    CREATESTRUCT cs{};
    cs.lpCreateParams = createParams;
    cs.hInstance = instance;
    cs.hwndParent = parentOrOwner;
    cs.x = x, cs.y = y, cs.cx = width, cs.cy = height;
    cs.style = LONG(style);
    cs.lpszName = text;
    cs.lpszClass = className.c_str();
    cs.dwExStyle = exStyle;
    LPARAM lp = reinterpret_cast<LPARAM>(&cs);
    if (!send(hwnd, WM_NCCREATE, 0, lp)) {
        destroy(hwnd);
        return 0;
    }
    if (send(hwnd, WM_CREATE, 0, lp) == -1) {
        destroy(hwnd);
        return 0;
    }
    if (!exists(hwnd))
        return 0;
    if (style & WS_VISIBLE)
        show(hwnd, SW_SHOW);
    return exists(hwnd) ? hwnd : 0;
}

void WindowManager::unlink(HWND hwnd)
{
    Window* w = get(hwnd);
    if (!w)
        return;
    if (w->isChild()) {
        if (Window* p = get(w->parent))
            std::erase(p->children, hwnd);
    } else {
        std::erase(stack_, hwnd);
        stackChanged_ = true;
    }
}

void WindowManager::destroyTree(HWND hwnd)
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
            destroyTree(c);
    send(hwnd, WM_NCDESTROY, 0, 0);
}

bool WindowManager::destroy(HWND hwnd)
{
    Window* w = get(hwnd);
    if (!w || w->destroying)
        return false;
    // Windows it owns go first.
    if (!w->isChild()) {
        std::vector<HWND> owned;
        for (auto& [h, other] : windows_)
            if (other->owner == hwnd)
                owned.push_back(h);
        for (HWND h : owned)
            destroy(h);
    }
    w = get(hwnd);
    if (!w)
        return false;
    bool wasVisible = w->visibleStyle();
    if (wasVisible && !w->isChild()) {
        w->style &= ~WS_VISIBLE;
        stackChanged_ = true;
    }
    if (active_ == hwnd)
        activateNext(hwnd);
    // A window going away takes the focus with it when it, or a window
    // within it, has the focus.
    if (focus_ && isWithin(focus_, hwnd))
        focus_ = 0;
    destroyTree(hwnd);

    // Remove the whole tree from the tables.
    std::vector<HWND> doomed{hwnd};
    for (std::size_t i = 0; i < doomed.size(); ++i)
        if (Window* d = get(doomed[i]))
            doomed.insert(doomed.end(), d->children.begin(), d->children.end());
    unlink(hwnd);
    for (HWND h : doomed) {
        auto it = windows_.find(h);
        if (it == windows_.end())
            continue;
        if (it->second->surface)
            retired_.push_back(std::move(it->second->surface));
        if (focus_ == h)
            focus_ = 0;
        windows_.erase(it);
        if (onWindowGone)
            onWindowGone(h);
    }
    if (active_ == hwnd)
        active_ = 0;
    if (wasVisible && onStackChanged)
        onStackChanged();
    return true;
}

Rect WindowManager::screenRect(HWND hwnd)
{
    Window* w = get(hwnd);
    if (!w)
        return {};
    if (!w->isChild())
        return w->rect;
    Rect parentClient = clientScreenRect(w->parent);
    return w->rect.offset(parentClient.left, parentClient.top);
}

Rect WindowManager::clientScreenRect(HWND hwnd)
{
    Window* w = get(hwnd);
    if (!w)
        return {};
    Rect r = screenRect(hwnd);
    return w->clientInner.offset(r.left, r.top);
}

Size WindowManager::clientSize(HWND hwnd)
{
    Window* w = get(hwnd);
    return w ? w->clientInner.size() : Size{};
}

// A top-level window is drawn into a surface of its own size, so its size
// is kept within twice the screen's each way, as a window no user could
// ever see more of than the screen would otherwise take any amount of memory.
Size WindowManager::topLevelSize(int width, int height) const
{
    display::ScreenFormat screen = screen_.format();
    return {std::clamp(width, 0, 2 * screen.width), std::clamp(height, 0, 2 * screen.height)};
}

void WindowManager::move(HWND hwnd, const Rect& rect, bool repaint)
{
    Window* w = get(hwnd);
    if (!w)
        return;
    Rect old = w->rect;
    Size size = w->isChild() ? Size{std::max(rect.width(), 0), std::max(rect.height(), 0)}
                             : topLevelSize(rect.width(), rect.height());
    w->rect = Rect::fromSize(rect.origin(), size);
    computeClient(*w);
    if (!w->isChild() && w->rect.size() != old.size()) {
        w->surface = std::make_unique<Surface>(w->rect.width(), w->rect.height());
        w->damage.drawn(w->surface->bounds());
    }
    if (!w->isChild())
        stackChanged_ = true;
    if (w->rect.size() != old.size())
        send(hwnd, WM_SIZE, 0, MAKELPARAM(w->clientInner.width(), w->clientInner.height()));
    if (w->rect.origin() != old.origin())
        send(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->clientInner.left, w->rect.top + w->clientInner.top));
    if (!exists(hwnd))
        return;
    if (repaint || !w->isChild()) {
        invalidate(hwnd, std::nullopt, true);
        w->frameNeeded = true;
        if (w->isChild() && repaint)
            invalidate(w->parent, old.unite(w->rect), true);
    }
    if (!w->isChild() && onStackChanged)
        onStackChanged();
}

void WindowManager::screenResized()
{
    display::ScreenFormat format = screen_.format();
    const Size now{format.width, format.height};
    if (now == screenSize_)
        return;
    const Rect before = Rect::fromSize({0, 0}, screenSize_);
    const int wider = now.width - screenSize_.width, taller = now.height - screenSize_.height;
    screenSize_ = now;
    // A window may come or go while it hears of its new size.
    std::vector<HWND> windows = stack_;
    for (HWND h : windows)
        if (Window* w = get(h); w && !before.empty() && w->rect.intersect(before) == before)
            move(h, {w->rect.left, w->rect.top, w->rect.right + wider, w->rect.bottom + taller}, true);
    sendToTopLevels(WM_DISPLAYCHANGE, WPARAM(format.bitsPerPixel), MAKELPARAM(now.width, now.height));
}

HWND WindowManager::windowFromPoint(Point p)
{
    for (HWND top : stack_) {
        if (!isVisible(top) || !screenRect(top).contains(p))
            continue;
        HWND found = top;
        for (bool descended = true; descended;) {
            descended = false;
            Window* w = get(found);
            Rect client = clientScreenRect(found);
            if (!client.contains(p))
                break;
            for (HWND c : w->children) {
                Window* cw = get(c);
                // A child that answers HTTRANSPARENT lets the mouse through
                // to the windows beneath it.
                if (cw && cw->visibleStyle() && screenRect(c).contains(p) &&
                    short(send(c, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y))) != HTTRANSPARENT) {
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

// A window comes up together with its owners and the windows they own,
// as one group: the window and the windows it owns, directly or through
// others, first, so that an owned window always lies above its owner, as
// the desktop's window manager keeps it. Topmost windows stay above the
// rest: each member goes to the top of its own band.
void WindowManager::raise(HWND hwnd)
{
    HWND top = topLevelOf(hwnd);
    if (std::find(stack_.begin(), stack_.end(), top) == stack_.end())
        return;
    HWND root = rootOwner(top);
    std::vector<HWND> raised, group, rest;
    for (HWND h : stack_) {
        if (h == top || isOwnedBy(h, top))
            raised.push_back(h);
        else if (h == root || isOwnedBy(h, root))
            group.push_back(h);
        else
            rest.push_back(h);
    }
    raised.insert(raised.end(), group.begin(), group.end());
    stack_.clear();
    for (bool topmostBand : {true, false}) {
        for (HWND h : raised)
            if (inTopmostBand(h) == topmostBand)
                stack_.push_back(h);
        for (HWND h : rest)
            if (inTopmostBand(h) == topmostBand)
                stack_.push_back(h);
    }
    stackChanged_ = true;
}

bool WindowManager::show(HWND hwnd, int command)
{
    Window* w = get(hwnd);
    if (!w)
        return false;
    bool wasVisible = w->visibleStyle();
    bool showIt = command != SW_HIDE;
    if (showIt == wasVisible) {
        if (showIt && !w->isChild() && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE)
            activate(hwnd);
        return wasVisible;
    }
    send(hwnd, WM_SHOWWINDOW, showIt, 0);
    w = get(hwnd);
    if (!w)
        return wasVisible;
    if (showIt) {
        w->style |= WS_VISIBLE;
        if (!w->isChild()) {
            raise(hwnd);
            w->damage.drawn(w->surface->bounds());
        }
        w->frameNeeded = true;
        invalidate(hwnd, std::nullopt, true);
        if (!w->isChild() && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE)
            activate(hwnd);
    } else {
        w->style &= ~WS_VISIBLE;
        if (w->isChild())
            invalidate(w->parent, w->rect, true);
        else
            stackChanged_ = true;
        if (active_ == hwnd)
            activateNext(hwnd);
        if (focus_ && topLevelOf(focus_) == hwnd && !w->isChild())
            focus_ = 0;
    }
    if (!w->isChild() && onStackChanged)
        onStackChanged();
    return wasVisible;
}

bool WindowManager::enable(HWND hwnd, bool enabled)
{
    Window* w = get(hwnd);
    if (!w)
        return false;
    bool wasDisabled = w->disabledStyle();
    if (wasDisabled == !enabled)
        return wasDisabled;
    if (enabled)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    if (!enabled && focus_ == hwnd)
        setFocus(0);
    send(hwnd, WM_ENABLE, enabled, 0);
    if (exists(hwnd))
        invalidate(hwnd, std::nullopt, true);
    return wasDisabled;
}

// Activation moves between top-level windows. The window losing it may
// refuse by answering WM_NCACTIVATE with 0.
bool WindowManager::activate(HWND hwnd)
{
    hwnd = topLevelOf(hwnd);
    if (hwnd == active_)
        return true;
    HWND old = active_;
    if (old) {
        if (!send(old, WM_NCACTIVATE, FALSE, 0) && exists(old) && exists(hwnd))
            return false;
        if (Window* ow = get(old))
            ow->frameNeeded = true;
        send(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(hwnd, 0));
    }
    if (!exists(hwnd)) {
        active_ = 0;
        return false;
    }
    active_ = hwnd;
    raise(hwnd);
    if (!old)
        tellTask(true);
    send(hwnd, WM_NCACTIVATE, TRUE, 0);
    if (Window* w = get(hwnd))
        w->frameNeeded = true;
    send(hwnd, WM_ACTIVATE, WA_ACTIVE, MAKELPARAM(old, 0));
    offerPalette(hwnd);
    if (onStackChanged)
        onStackChanged();
    return true;
}

HWND WindowManager::activationTarget(HWND top)
{
    top = topLevelOf(top);
    if (!top || isEnabled(top))
        return top;
    for (HWND h : stack_) {
        if (!isVisible(h) || !isEnabled(h))
            continue;
        // Owned by `top` through windows disabled as well: the modal window
        // at the end of the chain of modal windows that begins at `top`.
        for (Window* o = get(get(h)->owner); o; o = get(o->owner)) {
            if (o->handle == top)
                return h;
            if (!o->disabledStyle())
                break;
        }
    }
    return 0;
}

void WindowManager::activateNext(HWND leaving)
{
    Window* w = get(leaving);
    HWND next = 0;
    if (w && w->owner && isVisible(w->owner))
        next = w->owner;
    for (HWND h : stack_)
        if (!next && h != leaving && isVisible(h))
            next = h;
    if (next) {
        // The leaving window cannot refuse: it is going away.
        HWND old = active_;
        active_ = 0;
        send(old, WM_NCACTIVATE, FALSE, 0);
        send(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(next, 0));
        if (exists(next)) {
            active_ = next;
            raise(next);
            send(next, WM_NCACTIVATE, TRUE, 0);
            if (Window* nw = get(next))
                nw->frameNeeded = true;
            send(next, WM_ACTIVATE, WA_ACTIVE, MAKELPARAM(old, 0));
            offerPalette(next);
        }
    } else {
        HWND old = active_;
        active_ = 0;
        send(old, WM_NCACTIVATE, FALSE, 0);
        send(old, WM_ACTIVATE, WA_INACTIVE, 0);
        tellTask(false);
    }
}

void WindowManager::tellTask(bool active)
{
    // A window may come or go while it hears the message.
    std::vector<HWND> windows = stack_;
    for (HWND h : windows)
        send(h, WM_ACTIVATEAPP, active, 0);
}

void WindowManager::deactivateTask()
{
    HWND old = std::exchange(active_, 0);
    if (!old)
        return;
    // The keyboard has gone already: the window cannot refuse.
    send(old, WM_NCACTIVATE, FALSE, 0);
    if (Window* w = get(old))
        w->frameNeeded = true;
    send(old, WM_ACTIVATE, WA_INACTIVE, 0);
    tellTask(false);
    // The window losing the focus still has it while it hears so.
    if (HWND focus = focus_; focus && !active_) {
        send(focus, WM_KILLFOCUS, 0, 0);
        if (focus_ == focus) {
            focus_ = 0;
            if (onFocusMoved)
                onFocusMoved(0);
        }
    }
    if (onStackChanged)
        onStackChanged();
}

HWND WindowManager::setFocus(HWND hwnd)
{
    HWND before = focus_;
    if (hwnd == before)
        return before;
    if (hwnd && !exists(hwnd))
        return 0;
    if (hwnd && topLevelOf(hwnd) != active_)
        activate(hwnd);
    // Activating may have moved the focus already.
    HWND old = focus_;
    if (hwnd == old)
        return before;
    if (old && exists(old))
        send(old, WM_KILLFOCUS, hwnd, 0);
    // The focus may have been moved again by the message.
    if (hwnd && !exists(hwnd))
        return before;
    focus_ = hwnd;
    if (hwnd)
        send(hwnd, WM_SETFOCUS, old, 0);
    if (onFocusMoved && focus_ == hwnd)
        onFocusMoved(hwnd);
    return before;
}

void WindowManager::sendToBottom(HWND hwnd)
{
    HWND top = topLevelOf(hwnd);
    auto it = std::find(stack_.begin(), stack_.end(), top);
    if (it == stack_.end())
        return;
    stack_.erase(it);
    // The bottom of its band: topmost windows stay above the rest.
    auto pos = stack_.end();
    if (inTopmostBand(top))
        pos = std::find_if(stack_.begin(), stack_.end(), [&](HWND h) { return !inTopmostBand(h); });
    stack_.insert(pos, top);
    // An owned window still lies above its owner: one that the move left
    // beneath its owner goes just above it.
    for (std::size_t i = 0; i < stack_.size(); ++i)
        for (std::size_t j = stack_.size(); j-- > i + 1;)
            if (isOwnedBy(stack_[j], stack_[i])) {
                HWND owned = stack_[j];
                stack_.erase(stack_.begin() + std::ptrdiff_t(j));
                stack_.insert(stack_.begin() + std::ptrdiff_t(i), owned);
                --i;
                break;
            }
    stackChanged_ = true;
}

void WindowManager::setText(HWND hwnd, const std::string& text)
{
    Window* w = get(hwnd);
    if (!w)
        return;
    w->text = text;
    if (hasCaption(w->style)) {
        w->frameNeeded = true;
        stackChanged_ = true;
    }
}

// `area` is in the client coordinates of `w`. A child's rectangle lies in
// its parent's client area, and the parent draws there over the child's
// frame as well: a child whose frame the area touches draws it again.
void WindowManager::invalidateTree(Window& w, const Rect& area, bool erase)
{
    Rect r = area.intersect(Rect{{}, {}, w.clientInner.width(), w.clientInner.height()});
    if (r.empty())
        return;
    w.invalid = w.invalid.unite(r);
    w.eraseNeeded = w.eraseNeeded || erase;
    for (HWND c : w.children) {
        Window* cw = get(c);
        if (!cw)
            continue;
        const Rect whole = Rect::fromSize({}, cw->rect.size());
        const Rect inChild = r.offset(-cw->rect.left, -cw->rect.top); // the child's window coordinates
        if (cw->clientInner != whole && !inChild.intersect(whole).empty())
            cw->frameNeeded = true;
        invalidateTree(*cw, inChild.offset(-cw->clientInner.left, -cw->clientInner.top), erase);
    }
}

void WindowManager::invalidate(HWND hwnd, std::optional<Rect> area, bool erase)
{
    Window* w = get(hwnd);
    if (!w)
        return;
    invalidateTree(*w, area.value_or(Rect{0, 0, w->clientInner.width(), w->clientInner.height()}), erase);
}

void WindowManager::validate(HWND hwnd, std::optional<Rect> area)
{
    Window* w = get(hwnd);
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

HWND WindowManager::paintCandidate(HWND hwnd)
{
    Window* w = get(hwnd);
    if (!w || !w->visibleStyle())
        return 0;
    if (w->frameNeeded || !w->invalid.empty())
        return hwnd;
    for (HWND c : w->children)
        if (HWND found = paintCandidate(c))
            return found;
    return 0;
}

HWND WindowManager::nextToPaint()
{
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if (HWND h = paintCandidate(*it))
            return h;
    return 0;
}

// What a window may draw on: its client area (or its whole window), inside
// the client areas of its ancestors and the surface of its top-level window.
Rect WindowManager::visibleClip(HWND hwnd, bool wholeWindow)
{
    HWND top = topLevelOf(hwnd);
    Rect topRect = screenRect(top);
    Rect clip = wholeWindow ? screenRect(hwnd) : clientScreenRect(hwnd);
    for (Window* w = get(hwnd); w && w->isChild(); w = get(w->parent))
        clip = clip.intersect(clientScreenRect(w->parent));
    return clip.intersect(topRect).offset(-topRect.left, -topRect.top);
}

gdi::DrawTarget WindowManager::drawTarget(HWND hwnd, bool wholeWindow, std::optional<Rect> clientClip)
{
    Window* top = get(topLevelOf(hwnd));
    if (!top || !top->surface)
        return {};
    Rect topRect = top->rect;
    Rect area = wholeWindow ? screenRect(hwnd) : clientScreenRect(hwnd);
    gdi::DrawTarget t;
    t.surface = top->surface.get();
    t.origin = {area.left - topRect.left, area.top - topRect.top};
    t.clip = visibleClip(hwnd, wholeWindow);
    if (clientClip)
        t.clip = t.clip.intersect(clientClip->offset(t.origin.x, t.origin.y));
    t.damage = &top->damage;
    return t;
}

void WindowManager::present()
{
    std::vector<display::ScreenWindow> shown;
    std::vector<display::Damage> damage;
    bool any = stackChanged_ || presentedActive_ != active_;
    presentedActive_ = active_;
    for (HWND h : stack_) {
        Window* w = get(h);
        if (!w || !w->visibleStyle())
            continue;
        display::ScreenWindow window{w->screenId, w->rect, inTopmostBand(h), w->surface.get(), w->text, h == active_,
                                     0, desktopIcon(*this, h)};
        if (const Window* owner = get(w->owner))
            window.owner = owner->screenId;
        shown.push_back(std::move(window));
        if (!w->damage.empty()) {
            for (const DamagePart& part : w->damage.parts())
                damage.push_back({w->screenId, part.area, part.solid});
            w->damage.clear();
            any = true;
        }
    }
    if (palette_.paletteDevice() && palette_.changes() != presentedColors_) {
        // The new colours go with the pixels drawn in them, in one present.
        screen_.setPalette(palette_.colors());
        presentedColors_ = palette_.changes();
        any = true;
    }
    if (!any)
        return;
    screen_.present(shown, damage);
    stackChanged_ = false;
    retired_.clear();
}

} // namespace lumen::user
