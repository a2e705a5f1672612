// A second client of a test's X server, standing for every other program on
// the desktop: it reads back what the screen shows and what the windows of
// other clients say of themselves, tries to take the keyboard and the
// pointer, keeps a focused window of its own and counts the keys that reach
// it, and does to other clients' windows what any client may do (unmap,
// move, resize, lower, reparent, destroy, ask to close).
#pragma once

#include "base/cursorimage.h"
#include "base/geometry.h"
#include "base/surface.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumen::test {

class Probe {
public:
    struct WindowInfo {
        xcb_window_t id = XCB_NONE;
        Rect frame;
        bool viewable = false;
        bool overrideRedirect = false;
    };

    explicit Probe(const std::string& display);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    Size screenSize() const { return screenSize_; }

    // --- what the screen shows -----------------------------------------
    // The colours (0x00RRGGBB) the screen shows in `area`. On a screen of
    // 8 bits per pixel the pixels are looked up in the colormap installed,
    // read together with them while the server serves no one else: a
    // picture of one moment, as the user sees it. On one of 15 or 16 bits
    // each channel is read from its bits as the visual's masks say.
    Surface read(Rect area) const;
    Pixel at(Point p) const { return read(Rect::fromSize(p, {1, 1})).at(0, 0); }
    // Whether the screen shows nothing but black in `area`.
    bool allBlack(Rect area) const;
    Point pointer() const;
    // The pointer's cursor as the server shows it: 0xAARRGGBB pixels, the
    // hot spot, and the server's serial number of the cursor (a cursor keeps
    // its number; another cursor has another).
    struct CursorShape {
        Size size;
        Point hotSpot;
        std::uint32_t serial = 0;
        std::vector<std::uint32_t> argb;
        std::uint32_t at(int x, int y) const { return argb[std::size_t(y * size.width + x)]; }
    };
    CursorShape cursor() const;
    // How the pointer's cursor differs from `image` as the server shows a
    // cursor made of its masks (inverted pixels show black, since the core
    // protocol has no inverting cursor); empty when it shows `image`.
    std::string cursorDifference(const CursorImage& image) const;
    // Whether the pointer's cursor shows nothing at all.
    bool cursorInvisible() const;

    // --- windows -------------------------------------------------------
    // The children of `parent` (XCB_NONE: the root), bottom first.
    std::vector<xcb_window_t> windows(xcb_window_t parent = XCB_NONE) const;
    bool overrideRedirect(xcb_window_t w) const;
    bool viewable(xcb_window_t w) const;
    Rect frame(xcb_window_t w) const;
    // The viewable override-redirect children of the root that are not the
    // probe's own, topmost first.
    std::vector<WindowInfo> overrideRedirectShown() const;
    // Whether `w` lies above every other viewable window that is not
    // override-redirect, the probe's own window included.
    bool onTop(xcb_window_t w) const;

    // A pixmap's depth and pixels: 0x00RRGGBB at 24 and 32 bits, the
    // pixel values themselves at 8 bits, 0 or 1 for a bitmap; depth 0 for a
    // pixmap that does not exist.
    struct PixmapImage {
        int depth = 0;
        Surface pixels;
    };
    PixmapImage pixmap(xcb_pixmap_t p) const;

    xcb_atom_t atom(const std::string& name) const;
    std::string atomName(xcb_atom_t atom) const;
    // A property's value as bytes (up to 256 KiB), and the name of its type.
    std::pair<std::string, std::string> property(xcb_window_t w, const std::string& name) const;
    std::vector<std::uint32_t> words(xcb_window_t w, const std::string& name) const;

    // --- input ---------------------------------------------------------
    // Takes the grab and keeps it; the server's status.
    std::uint8_t grabKeyboard() const;
    std::uint8_t grabPointer() const;
    void ungrab() const;
    // Whether the grab could be had now; one that was is let go at once.
    bool canGrabKeyboard() const;
    bool canGrabPointer() const;
    // Maps a small window of the probe's own and gives it the input focus.
    void showFocusedWindow();
    // That window, XCB_NONE before it is shown.
    xcb_window_t ownWindow() const { return own_; }
    // The key presses that reached the probe's window so far.
    int keysReceived();
    // The window that has the input focus now (XCB_NONE, or PointerRoot's 1,
    // when none has).
    xcb_window_t focus() const;
    // Gives `w` the input focus, as any client may.
    void focus(xcb_window_t w) const;

    // --- what another client may do ------------------------------------
    // A window of the probe's, override-redirect, filled with `colour`.
    xcb_window_t cover(Rect frame, Pixel colour) const;
    // Asks a window to close as a window manager does: WM_DELETE_WINDOW.
    void askToClose(xcb_window_t window) const;
    void destroy(xcb_window_t w) const;
    void unmap(xcb_window_t w) const;
    void move(xcb_window_t w, Point to) const;
    void resize(xcb_window_t w, Size to) const;
    void lower(xcb_window_t w) const;
    void raiseOwnWindow() const;
    void reparentIntoOwnWindow(xcb_window_t w) const;

    // --- input another client makes up -----------------------------------
    // Events the probe sends to window `to` (SendEvent, to the client that
    // made the window), as a program that fakes the user's input does:
    // a press and a release of the key of each character of `keys` ('\n' is
    // Return), a click of button 1 at `at`, the pointer moved to `at`
    // (root coordinates).
    void sendKeys(xcb_window_t to, const std::string& keys) const;
    void sendClick(xcb_window_t to, Point at) const;
    void sendMotion(xcb_window_t to, Point at) const;

    // --- the server's own screen saver ------------------------------------
    struct ServerSaver {
        bool on = false;         // blanking now
        unsigned idleMs = 0;     // since the last input
    };
    ServerSaver serverSaver() const;

    xcb_window_t root() const { return root_; }
    // The root windows of every screen of the display, in screen order.
    std::vector<xcb_window_t> roots() const;

    // --- the server's monitors (RandR 1.5) ----------------------------
    struct Monitor {
        std::string name;
        Rect area; // root coordinates
        bool primary = false;
    };
    // Adds a monitor, or changes the one of that name (with xrandr, which
    // has to be installed). One that `takesOutput` stands for the server's
    // first output, in place of the monitor the server made for it.
    void setMonitor(const Monitor& monitor, bool takesOutput = false) const;
    void removeMonitor(const std::string& name) const;
    // Runs xrandr with `arguments` on the probe's display, its output
    // thrown away; whether it succeeded.
    bool xrandr(const std::vector<std::string>& arguments) const;

    // --- a host for display modules ------------------------------------
    // A window of the probe's at `frame`, neither override-redirect nor
    // focused, filled with `colour`: what a screen locker hands the
    // display modules it runs.
    xcb_window_t hostWindow(Rect frame, Pixel colour) const;

    // A round trip: the server has handled every request sent before.
    void sync() const;

private:
    // The first key that types `keysym` without modifiers, 0 for none.
    xcb_keycode_t keycodeOf(xcb_keysym_t keysym) const;
    void send(xcb_window_t to, const void* event) const;

    xcb_connection_t* c_;
    std::string display_;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t own_ = XCB_NONE;
    Size screenSize_;

    // The colours of the cells of the colormap installed, on a screen of
    // 8 bits per pixel.
    std::vector<Pixel> installedColors() const;
    // The colour a pixel value of a true-colour screen shows, and the pixel
    // value nearest below a colour.
    Pixel colourOf(std::uint32_t pixel) const;
    std::uint32_t serverPixel(Pixel colour) const;
    std::uint8_t depth_ = 0;
    std::array<std::uint32_t, 3> masks_{}; // red, green, blue of the root visual
    int keys_ = 0;
};

} // namespace lumen::test
