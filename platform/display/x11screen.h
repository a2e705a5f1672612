// The screen of the user's X11 desktop.
//
// Every top-level window of the platform becomes an X window of its own:
// a topmost window is an override-redirect window that lies exactly where
// its frame says, above everything else on the desktop; any other window is
// an undecorated window that the desktop's window manager lists and stacks,
// an owned one above its owner and out of the taskbar (x11wmhints.h).
// The surfaces reach the X server through shared memory where the server
// offers it, else through the connection itself. On a screen of 8 bits per
// pixel the windows show the system palette through a colormap of their
// own (x11colormap.h); on a true-colour screen of 15 or 16 bits the
// surfaces' colours are converted to the screen's pixels as they go
// (x11pixelformat.h).
//
// The X input focus follows the platform's active window, and when the
// desktop gives the keyboard to one of the program's windows, input says so
// (InputEvent Activate) for the platform to answer (x11focus.h).
//
// While a topmost window covers the whole screen, the screen is locked: the
// keyboard and the pointer are grabbed before it is shown, so that nothing
// else on the desktop sees what the user does, and a lock that cannot be had
// is refused (failure() says why) rather than shown half-held. The lock then
// lasts for as long as that window is shown, whatever becomes of the
// screen's size. Topmost windows defend themselves: when another client
// unmaps, moves, resizes, lowers, reparents or destroys one, it is put back
// at once.
//
// Input is what the server reports: keys, buttons and motion that another
// client makes up and sends to the program's windows (SendEvent) are not
// the user's, and are dropped.
//
// With several monitors, the platform's screen is the primary one (see
// x11monitors.h): the platform's coordinates start at its top-left corner,
// and while the screen is locked every part of the root window that the
// locking window does not show is covered in black: the other monitors, and
// any part that no monitor shows. When the screen or its monitors change,
// the windows follow the primary monitor and the covers the new root at
// once, and input tells the platform the screen's new size
// (InputEvent::Kind::ScreenResized), as it does when a host window is
// resized.
//
// In a Wayland session (the runtime says so, or the X server is Xwayland) a
// lock is refused the same way, since an X grab there locks nothing else of
// the session, unless the user chose the X11 display (x11wayland.h).
//
// Inside a host window (another program's window that it hands to display
// modules, such as a screen locker's), that window is the screen: the
// program's windows are its children, nothing is grabbed, covered or read,
// and nothing is ever a lock.
#pragma once

#include "display/screen.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumen::display {

class X11Screen final : public Screen {
public:
    struct Options {
        const char* displayName = nullptr; // nullptr: $DISPLAY
        // The X window id of a host window to show in, if any.
        std::optional<std::uint32_t> hostWindow = std::nullopt;
        // The names the window manager knows the program's windows by
        // (WM_CLASS): their instance's and their class's.
        std::string windowInstance = {};
        std::string windowClass = {};
        // Whether the environment says the session is a Wayland one, and
        // whether the user chose the X11 display, so that it locks even
        // there; `warn` then hears once, in one line, that the session is
        // not locked.
        bool waylandSession = false;
        bool lockInWaylandSession = false;
        std::function<void(const std::string&)> warn = {};
    };

    // Connects to the display. nullptr, and a one-line reason in `error`,
    // when there is no display, its screen is neither an 8-bit PseudoColor
    // one nor a 15-, 16-, 24- or 32-bit TrueColor one, or the host window does not
    // exist, cannot hold the program's windows or is a root window.
    static std::unique_ptr<X11Screen> open(const Options& options, Clock& clock, std::string* error);

    ~X11Screen() override;
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    ScreenFormat format() const override;
    void setPalette(const std::array<Pixel, 256>& colors) override;
    // Window titles are ANSI (code page 1252) text.
    void present(std::span<const ScreenWindow> stack, std::span<const Damage> damage) override;
    std::optional<InputEvent> waitForInput(std::optional<Tick> deadline) override;
    // The cursor shows on every window of the program and, while the screen
    // is locked, wherever the pointer is.
    void setCursor(const CursorImage* image) override;
    void movePointer(Point to) override;

    // True once the X server (or the host window) has gone away; from then
    // on waitForInput returns at once with nothing, and the program should
    // end.
    bool connectionLost() const;
    std::optional<ScreenFailure> failure() const override;
    // Whether surfaces reach the server through shared memory.
    bool usesSharedMemory() const;

private:
    class Impl;
    explicit X11Screen(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace lumen::display
