// The windows of the task: their hierarchy, rectangles, stacking, visibility,
// activation and focus, what needs painting, and what the screen shows.
#pragma once

#include "display/screen.h"
#include "gdi/gdi.h"
#include "user/classes.h"
#include "user/window.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace lumen::user {

class WindowManager {
public:
    // `palette`: the system palette, whose colours the screen is given
    // with the pixels that show them.
    WindowManager(display::Screen& screen, ClassRegistry& classes, const gdi::SystemPalette& palette);
    ~WindowManager();

    // --- windows ---------------------------------------------------------
    HWND create(DWORD exStyle, const std::string& className, const char* text, DWORD style, int x, int y, int width,
                int height, HWND parentOrOwner, WORD id, HINSTANCE instance, void* createParams);
    bool destroy(HWND hwnd);
    Window* get(HWND hwnd);
    bool exists(HWND hwnd) const { return windows_.contains(hwnd); }
    LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Sends a message to every top-level window, topmost first.
    void sendToTopLevels(UINT message, WPARAM wParam, LPARAM lParam);

    HWND topLevelOf(HWND hwnd);
    // Whether `hwnd` is `ancestor` or lies within it.
    bool isWithin(HWND hwnd, HWND ancestor);
    // Top-level windows, topmost first.
    const std::vector<HWND>& stack() const { return stack_; }
    // The top-level window the screen knows by `screenId`, or 0.
    HWND topLevelOfScreenId(std::uint32_t screenId);
    bool isVisible(HWND hwnd);   // the window and every ancestor visible
    bool isEnabled(HWND hwnd);   // the window and every ancestor enabled
    bool inTopmostBand(HWND hwnd);
    bool anyTopmostShown();

    // --- geometry --------------------------------------------------------
    Rect screenRect(HWND hwnd);  // window rectangle, screen coordinates
    Rect clientScreenRect(HWND hwnd);
    Size clientSize(HWND hwnd);
    void move(HWND hwnd, const Rect& rectInParent, bool repaint);
    // The screen has taken another size (format() tells it): every
    // top-level window that covered the whole of the screen before is
    // stretched by as much as the screen grew or shrank, so that it covers
    // the new one (and is painted again whole), then every top-level window
    // hears WM_DISPLAYCHANGE with the bits per pixel and the new size.
    void screenResized();
    // The deepest visible, enabled window under a screen point.
    HWND windowFromPoint(Point screen);

    // --- visibility, activation and focus --------------------------------
    bool show(HWND hwnd, int command);
    bool enable(HWND hwnd, bool enabled);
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
    // Whether top-level window `hwnd` is owned by `owner`, directly or
    // through other windows.
    bool isOwnedBy(HWND hwnd, HWND owner);
    // The keyboard went to another program's window: the active window is
    // deactivated as when a window of another task is activated
    // (WM_NCACTIVATE FALSE, so that it is drawn inactive, WM_ACTIVATE
    // WA_INACTIVE, WM_ACTIVATEAPP FALSE to every top-level window, then
    // WM_KILLFOCUS to the focus window), and none is active until one is
    // activated again.
    void deactivateTask();
    HWND setFocus(HWND hwnd);
    void sendToBottom(HWND hwnd);
    void setText(HWND hwnd, const std::string& text);

    // --- painting ----------------------------------------------------------
    void invalidate(HWND hwnd, std::optional<Rect> clientArea, bool erase);
    void validate(HWND hwnd, std::optional<Rect> clientArea);
    // The next window that wants WM_NCPAINT or WM_PAINT, or 0.
    HWND nextToPaint();
    gdi::DrawTarget drawTarget(HWND hwnd, bool wholeWindow, std::optional<Rect> clientClip = std::nullopt);
    // Shows every change on the screen.
    void present();
    // The next present tells the screen the whole stack again, changed or
    // not: after the desktop gave the keyboard to a window, so that the
    // screen gives it back to the window the platform made active.
    void presentAgain() { stackChanged_ = true; }

    // Called whenever the top-level stack changes; input uses it to tell the
    // window under the cursor that it is there.
    std::function<void()> onStackChanged;
    // Called for each window as it leaves the tables, however it came to be
    // destroyed (DestroyWindow, its owner's or parent's destruction, a
    // refused creation), so what refers to it elsewhere goes with it.
    std::function<void(HWND)> onWindowGone;
    // Called after the focus has moved to `now` (0 for none).
    std::function<void(HWND now)> onFocusMoved;

private:
    Size topLevelSize(int width, int height) const;

    display::Screen& screen_;
    Size screenSize_; // as the windows were last fitted to it
    ClassRegistry& classes_;
    const gdi::SystemPalette& palette_;
    std::uint64_t presentedColors_ = ~std::uint64_t(0); // the palette's change count last shown
    std::map<HWND, std::unique_ptr<Window>> windows_;
    std::vector<HWND> stack_;
    std::vector<std::unique_ptr<Surface>> retired_; // kept until the screen has been told
    HWND active_ = 0;
    HWND focus_ = 0;
    HWND presentedActive_ = 0;
    HWND next_ = 0x0100;
    std::uint32_t nextScreenId_ = 1;
    bool stackChanged_ = false;

    HWND allocate();
    void offerPalette(HWND hwnd);
    HWND rootOwner(HWND top);
    void computeClient(Window& w);
    void raise(HWND hwnd);
    void unlink(HWND hwnd);
    void destroyTree(HWND hwnd);
    void activateNext(HWND leaving);
    // WM_ACTIVATEAPP to every top-level window of the task: it becomes the
    // active task, or no longer is.
    void tellTask(bool active);
    void invalidateTree(Window& w, const Rect& clientArea, bool erase);
    HWND paintCandidate(HWND hwnd);
    Rect visibleClip(HWND hwnd, bool wholeWindow);
};

} // namespace lumen::user
