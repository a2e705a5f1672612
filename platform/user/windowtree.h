// The windows of the task as a tree: the table of windows by handle, each
// child under its parent, each top-level window with its owner, and the
// top-level windows in their stacking order. It answers how windows are
// related and where they lie, carries a message to a window's procedure,
// and keeps the books as windows come and go.
#pragma once

#include "user/window.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace lumen::user {

class WindowTree {
public:
    Window* get(HWND hwnd);
    const Window* get(HWND hwnd) const;
    bool exists(HWND hwnd) const { return windows_.contains(hwnd); }
    LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Sends a message to every top-level window, topmost first.
    void sendToTopLevels(UINT message, WPARAM wParam, LPARAM lParam);

    // --- relations -------------------------------------------------------
    HWND topLevelOf(HWND hwnd);
    // Whether `hwnd` is `ancestor` or lies within it.
    bool isWithin(HWND hwnd, HWND ancestor);
    // The top-level window at the end of the chain of owners of `top`.
    HWND rootOwner(HWND top);
    // Whether top-level window `hwnd` is owned by `owner`, directly or
    // through other windows.
    bool isOwnedBy(HWND hwnd, HWND owner);
    // The windows `owner` owns directly, in the order of their handles.
    std::vector<HWND> ownedBy(HWND owner) const;
    // The top-level window the screen knows by `screenId`, or 0.
    HWND topLevelOfScreenId(std::uint32_t screenId);
    bool isVisible(HWND hwnd); // the window and every ancestor visible
    bool isEnabled(HWND hwnd); // the window and every ancestor enabled
    bool inTopmostBand(HWND hwnd);
    bool anyTopmostShown();

    // --- coordinates -----------------------------------------------------
    Rect screenRect(HWND hwnd); // window rectangle, screen coordinates
    Rect clientScreenRect(HWND hwnd);
    Size clientSize(HWND hwnd);

    // --- the stack of top-level windows ------------------------------------
    // Top-level windows, topmost first.
    const std::vector<HWND>& stack() const { return stack_; }
    // Puts the top-level windows in a new order: `order` holds the same
    // windows as the stack.
    void restack(std::vector<HWND> order) { stack_ = std::move(order); }

    // --- windows coming and going ------------------------------------------
    // Gives a new window a handle (and a top-level window the id the screen
    // knows it by) and puts it in the tables: a child last among its
    // parent's children, a top-level window at the bottom of the stack.
    // 0 when no handle is free.
    HWND insert(std::unique_ptr<Window> window);
    // WM_DESTROY to `hwnd`, then the same to each of its children, then
    // WM_NCDESTROY: the window hears of its destruction before its
    // children do, and last of all.
    void sendDestroy(HWND hwnd);
    // Takes `hwnd` and every window within it out of the tables, and hands
    // back the surfaces of the top-level windows among them.
    std::vector<std::unique_ptr<Surface>> remove(HWND hwnd);

    // Tells onStackChanged, when it is set.
    void stackChanged()
    {
        if (onStackChanged)
            onStackChanged();
    }

    // Called whenever the top-level stack changes; input uses it to tell the
    // window under the cursor that it is there.
    std::function<void()> onStackChanged;
    // Called for each window as it leaves the tables, however it came to be
    // destroyed (DestroyWindow, its owner's or parent's destruction, a
    // refused creation), so what refers to it elsewhere goes with it.
    std::function<void(HWND)> onWindowGone;

private:
    std::map<HWND, std::unique_ptr<Window>> windows_;
    std::vector<HWND> stack_;
    HWND next_ = 0x0100;
    std::uint32_t nextScreenId_ = 1;

    HWND allocate();
    void unlink(HWND hwnd);
};

} // namespace lumen::user
