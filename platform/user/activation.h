// Which top-level window is active and which window has the keyboard
// focus: activation moving between windows, the task becoming active or
// no longer, and a window given or refused the input by being enabled or
// disabled.
#pragma once

#include "gdi/gdi.h"
#include "user/painting.h"
#include "user/windowtree.h"
#include "user/zorder.h"

#include <functional>

namespace lumen::user {

class Activation {
public:
    // `palette`: on a screen with a system palette, a window just activated
    // is asked to realise its own palette in the foreground.
    Activation(WindowTree& tree, ZOrder& zorder, Painting& painting, const gdi::SystemPalette& palette);

    HWND active() const { return active_; }
    HWND focus() const { return focus_; }
    bool activate(HWND hwnd);
    // The window that activation of top-level window `top` goes to, when the
    // user chooses it with the mouse or the desktop gives it the keyboard:
    // `top` itself while it is enabled; while a modal window it owns has
    // disabled it, that window: the topmost of the visible, enabled windows
    // that `top` owns, directly or through windows disabled as well (a
    // modal window's own modal window); else none (0).
    HWND activationTarget(HWND top);
    // The keyboard went to another program's window: the active window is
    // deactivated as when a window of another task is activated
    // (WM_NCACTIVATE FALSE, so that it is drawn inactive, WM_ACTIVATE
    // WA_INACTIVE, WM_ACTIVATEAPP FALSE to every top-level window, then
    // WM_KILLFOCUS to the focus window), and none is active until one is
    // activated again.
    void deactivateTask();
    HWND setFocus(HWND hwnd);
    // Enables or disables the window; a window disabled gives up the focus.
    // Returns whether it was disabled before.
    bool enable(HWND hwnd, bool enabled);

    // Top-level window `hwnd` is hidden or is being destroyed: when it is
    // active, activation passes to its owner or the next shown window (or
    // the task is no longer active); the focus leaves it.
    void hiding(HWND hwnd);
    // `hwnd` leaves the tables: neither it nor a window within it keeps
    // the activation or the focus.
    void forget(HWND hwnd);

    // Called after the focus has moved to `now` (0 for none).
    std::function<void(HWND now)> onFocusMoved;

private:
    WindowTree& tree_;
    ZOrder& zorder_;
    Painting& painting_;
    const gdi::SystemPalette& palette_;
    HWND active_ = 0;
    HWND focus_ = 0;

    void activateNext(HWND leaving);
    void offerPalette(HWND hwnd);
};

} // namespace lumen::user
