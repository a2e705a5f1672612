// The windows of the task, as the rest of the window system reaches them.
// Each concern is a part of its own, and each call here is answered by the
// part that owns it:
//   WindowTree  (user/windowtree.h)  the windows, their parents, owners and
//                                    stacking order, and their coordinates
//   ZOrder      (user/zorder.h)      raising and lowering top-level windows
//   WindowPos   (user/windowpos.h)   moving, sizing, showing and hiding them
//   Activation  (user/activation.h)  the active window and the focus
//   Painting    (user/painting.h)    what needs painting, where windows draw
//   Presenter   (user/present.h)     what the screen is shown
// Creating and destroying a window reach every part, so they are here.
#pragma once

#include "display/screen.h"
#include "gdi/gdi.h"
#include "user/activation.h"
#include "user/classes.h"
#include "user/painting.h"
#include "user/present.h"
#include "user/window.h"
#include "user/windowpos.h"
#include "user/windowtree.h"
#include "user/zorder.h"

#include <optional>
#include <string>
#include <vector>

namespace lumen::user {

class WindowManager {
public:
    // `palette`: the system palette, whose colours the screen is given
    // with the pixels that show them.
    WindowManager(display::Screen& screen, ClassRegistry& classes, const gdi::SystemPalette& palette);
    ~WindowManager();

    // The parts, for what belongs to one of them alone (the callbacks
    // through which they tell the rest of the window system).
    WindowTree& tree() { return tree_; }
    Activation& activation() { return activation_; }

    // --- windows ---------------------------------------------------------
    HWND create(DWORD exStyle, const std::string& className, const char* text, DWORD style, int x, int y, int width,
                int height, HWND parentOrOwner, WORD id, HINSTANCE instance, void* createParams);
    bool destroy(HWND hwnd);
    Window* get(HWND hwnd) { return tree_.get(hwnd); }
    bool exists(HWND hwnd) const { return tree_.exists(hwnd); }
    LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return tree_.send(hwnd, message, wParam, lParam);
    }
    void sendToTopLevels(UINT message, WPARAM wParam, LPARAM lParam)
    {
        tree_.sendToTopLevels(message, wParam, lParam);
    }
    // A window with a caption shows its text there and on the desktop.
    void setText(HWND hwnd, const std::string& text);

    HWND topLevelOf(HWND hwnd) { return tree_.topLevelOf(hwnd); }
    bool isWithin(HWND hwnd, HWND ancestor) { return tree_.isWithin(hwnd, ancestor); }
    const std::vector<HWND>& stack() const { return tree_.stack(); }
    HWND topLevelOfScreenId(std::uint32_t screenId) { return tree_.topLevelOfScreenId(screenId); }
    bool isVisible(HWND hwnd) { return tree_.isVisible(hwnd); }
    bool isEnabled(HWND hwnd) { return tree_.isEnabled(hwnd); }
    bool inTopmostBand(HWND hwnd) { return tree_.inTopmostBand(hwnd); }
    bool anyTopmostShown() { return tree_.anyTopmostShown(); }

    // --- geometry and stacking ---------------------------------------------
    Rect screenRect(HWND hwnd) { return tree_.screenRect(hwnd); }
    Rect clientScreenRect(HWND hwnd) { return tree_.clientScreenRect(hwnd); }
    Size clientSize(HWND hwnd) { return tree_.clientSize(hwnd); }
    void move(HWND hwnd, const Rect& rectInParent, bool repaint) { positions_.move(hwnd, rectInParent, repaint); }
    bool show(HWND hwnd, int command) { return positions_.show(hwnd, command); }
    void screenResized() { positions_.screenResized(); }
    HWND windowFromPoint(Point screen) { return positions_.windowFromPoint(screen); }
    void sendToBottom(HWND hwnd) { zorder_.sendToBottom(hwnd); }

    // --- activation and focus ----------------------------------------------
    HWND active() const { return activation_.active(); }
    HWND focus() const { return activation_.focus(); }
    bool activate(HWND hwnd) { return activation_.activate(hwnd); }
    HWND activationTarget(HWND top) { return activation_.activationTarget(top); }
    void deactivateTask() { activation_.deactivateTask(); }
    HWND setFocus(HWND hwnd) { return activation_.setFocus(hwnd); }
    bool enable(HWND hwnd, bool enabled) { return activation_.enable(hwnd, enabled); }

    // --- painting and presenting -------------------------------------------
    void invalidate(HWND hwnd, std::optional<Rect> clientArea, bool erase)
    {
        painting_.invalidate(hwnd, clientArea, erase);
    }
    void validate(HWND hwnd, std::optional<Rect> clientArea) { painting_.validate(hwnd, clientArea); }
    HWND nextToPaint() { return painting_.nextToPaint(); }
    gdi::DrawTarget drawTarget(HWND hwnd, bool wholeWindow, std::optional<Rect> clientClip = std::nullopt)
    {
        return painting_.drawTarget(hwnd, wholeWindow, clientClip);
    }
    // True when what changed went to the screen with a window in it.
    bool present() { return presenter_.present(activation_.active()); }
    void presentAgain() { presenter_.presentAgain(); }

private:
    ClassRegistry& classes_;
    WindowTree tree_;
    Presenter presenter_;
    Painting painting_;
    ZOrder zorder_;
    Activation activation_;
    WindowPos positions_;
};

} // namespace lumen::user
