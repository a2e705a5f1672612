#include "user/activation.h"

#include <utility>

namespace lumen::user {

Activation::Activation(WindowTree& tree, ZOrder& zorder, Painting& painting, const gdi::SystemPalette& palette)
    : tree_(tree), zorder_(zorder), painting_(painting), palette_(palette)
{
}

// On a screen with a system palette, the window just activated is asked to
// realise its palette in the foreground.
void Activation::offerPalette(HWND hwnd)
{
    if (palette_.paletteDevice() && tree_.exists(hwnd))
        tree_.send(hwnd, WM_QUERYNEWPALETTE, 0, 0);
}

// Activation moves between top-level windows. The window losing it may
// refuse by answering WM_NCACTIVATE with 0.
bool Activation::activate(HWND hwnd)
{
    hwnd = tree_.topLevelOf(hwnd);
    if (hwnd == active_)
        return true;
    HWND old = active_;
    if (old) {
        if (!tree_.send(old, WM_NCACTIVATE, FALSE, 0) && tree_.exists(old) && tree_.exists(hwnd))
            return false;
        if (Window* ow = tree_.get(old))
            ow->frameNeeded = true;
        tree_.send(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(hwnd, 0));
    }
    if (!tree_.exists(hwnd)) {
        active_ = 0;
        return false;
    }
    active_ = hwnd;
    zorder_.raise(hwnd);
    // WM_ACTIVATEAPP to every top-level window: the task becomes active.
    if (!old)
        tree_.sendToTopLevels(WM_ACTIVATEAPP, TRUE, 0);
    tree_.send(hwnd, WM_NCACTIVATE, TRUE, 0);
    if (Window* w = tree_.get(hwnd))
        w->frameNeeded = true;
    tree_.send(hwnd, WM_ACTIVATE, WA_ACTIVE, MAKELPARAM(old, 0));
    offerPalette(hwnd);
    tree_.stackChanged();
    return true;
}

HWND Activation::activationTarget(HWND top)
{
    top = tree_.topLevelOf(top);
    if (!top || tree_.isEnabled(top))
        return top;
    for (HWND h : tree_.stack()) {
        if (!tree_.isVisible(h) || !tree_.isEnabled(h))
            continue;
        // Owned by `top` through windows disabled as well: the modal window
        // at the end of the chain of modal windows that begins at `top`.
        for (Window* o = tree_.get(tree_.get(h)->owner); o; o = tree_.get(o->owner)) {
            if (o->handle == top)
                return h;
            if (!o->disabledStyle())
                break;
        }
    }
    return 0;
}

void Activation::activateNext(HWND leaving)
{
    Window* w = tree_.get(leaving);
    HWND next = 0;
    if (w && w->owner && tree_.isVisible(w->owner))
        next = w->owner;
    for (HWND h : tree_.stack())
        if (!next && h != leaving && tree_.isVisible(h))
            next = h;
    if (next) {
        // The leaving window cannot refuse: it is going away.
        HWND old = active_;
        active_ = 0;
        tree_.send(old, WM_NCACTIVATE, FALSE, 0);
        tree_.send(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(next, 0));
        if (tree_.exists(next)) {
            active_ = next;
            zorder_.raise(next);
            tree_.send(next, WM_NCACTIVATE, TRUE, 0);
            if (Window* nw = tree_.get(next))
                nw->frameNeeded = true;
            tree_.send(next, WM_ACTIVATE, WA_ACTIVE, MAKELPARAM(old, 0));
            offerPalette(next);
        }
    } else {
        HWND old = active_;
        active_ = 0;
        tree_.send(old, WM_NCACTIVATE, FALSE, 0);
        tree_.send(old, WM_ACTIVATE, WA_INACTIVE, 0);
        // The task is no longer active.
        tree_.sendToTopLevels(WM_ACTIVATEAPP, FALSE, 0);
    }
}

void Activation::deactivateTask()
{
    HWND old = std::exchange(active_, 0);
    if (!old)
        return;
    // The keyboard has gone already: the window cannot refuse.
    tree_.send(old, WM_NCACTIVATE, FALSE, 0);
    if (Window* w = tree_.get(old))
        w->frameNeeded = true;
    tree_.send(old, WM_ACTIVATE, WA_INACTIVE, 0);
    tree_.sendToTopLevels(WM_ACTIVATEAPP, FALSE, 0);
    // The window losing the focus still has it while it hears so.
    if (HWND focus = focus_; focus && !active_) {
        tree_.send(focus, WM_KILLFOCUS, 0, 0);
        if (focus_ == focus) {
            focus_ = 0;
            if (onFocusMoved)
                onFocusMoved(0);
        }
    }
    tree_.stackChanged();
}

HWND Activation::setFocus(HWND hwnd)
{
    HWND before = focus_;
    if (hwnd == before)
        return before;
    if (hwnd && !tree_.exists(hwnd))
        return 0;
    if (hwnd && tree_.topLevelOf(hwnd) != active_)
        activate(hwnd);
    // Activating may have moved the focus already.
    HWND old = focus_;
    if (hwnd == old)
        return before;
    if (old && tree_.exists(old))
        tree_.send(old, WM_KILLFOCUS, hwnd, 0);
    // The focus may have been moved again by the message.
    if (hwnd && !tree_.exists(hwnd))
        return before;
    focus_ = hwnd;
    if (hwnd)
        tree_.send(hwnd, WM_SETFOCUS, old, 0);
    if (onFocusMoved && focus_ == hwnd)
        onFocusMoved(hwnd);
    return before;
}

bool Activation::enable(HWND hwnd, bool enabled)
{
    Window* w = tree_.get(hwnd);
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
    tree_.send(hwnd, WM_ENABLE, enabled, 0);
    if (tree_.exists(hwnd))
        painting_.invalidate(hwnd, std::nullopt, true);
    return wasDisabled;
}

void Activation::hiding(HWND hwnd)
{
    if (active_ == hwnd)
        activateNext(hwnd);
    // A window going away takes the focus with it when it, or a window
    // within it, has the focus.
    if (focus_ && tree_.isWithin(focus_, hwnd))
        focus_ = 0;
}

void Activation::forget(HWND hwnd)
{
    if (focus_ && tree_.isWithin(focus_, hwnd))
        focus_ = 0;
    if (active_ == hwnd)
        active_ = 0;
}

} // namespace lumen::user
