// Another client on the same X display, as a test's stand-in for every other
// program on the desktop: it keeps a focused window of its own and counts
// the keys that reach it, tries to take the keyboard and the pointer, looks
// at the windows of other clients, and does to them what any client may do
// (unmap, move, resize, lower, reparent, destroy).
#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumen::test {

class XProbe {
public:
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Geometry&) const = default;
    };
    struct WindowInfo {
        xcb_window_t id = XCB_NONE;
        Geometry geometry;
        bool viewable = false;
        bool overrideRedirect = false;
    };

    // nullptr when the display cannot be reached.
    static std::unique_ptr<XProbe> connect(const std::string& display);
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    int screenWidth() const { return width_; }
    int screenHeight() const { return height_; }

    // Maps a small window of the probe's own and gives it the input focus.
    void showFocusedWindow();
    // The key presses that reached the probe's window or grab so far.
    int keysReceived();

    // Whether the keyboard (pointer) could be grabbed now; a grab that
    // succeeds is let go at once.
    bool canGrabKeyboard();
    bool canGrabPointer();
    // Holds the keyboard (pointer) grab until released or disconnected.
    bool grabKeyboard();
    bool grabPointer();

    // The root's children of other clients, bottom of the stack first.
    std::vector<WindowInfo> otherWindows();
    // Of those, the viewable override-redirect ones, topmost first.
    std::vector<WindowInfo> overrideRedirectShown();
    std::optional<WindowInfo> info(xcb_window_t window);
    // Whether `window` lies above every window of another client, the
    // probe's own included.
    bool onTop(xcb_window_t window);

    void unmap(xcb_window_t window);
    void move(xcb_window_t window, int x, int y);
    void resize(xcb_window_t window, int width, int height);
    void lower(xcb_window_t window);
    void raiseOwnWindow();
    void reparentIntoOwnWindow(xcb_window_t window);
    void destroy(xcb_window_t window);

private:
    explicit XProbe(xcb_connection_t* c);
    void drain();

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t own_ = XCB_NONE;
    int width_ = 0;
    int height_ = 0;
    int keys_ = 0;
};

} // namespace lumen::test
