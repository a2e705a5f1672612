// The screen of the user's X11 desktop.
//
// Every top-level window of the platform becomes an X window of its own:
// a topmost window is an override-redirect window that lies exactly where
// its frame says, above everything else on the desktop; any other window is
// an undecorated window that the desktop's window manager lists and stacks.
// The surfaces reach the X server through shared memory where the server
// offers it, else through the connection itself.
//
// While a topmost window covers the whole screen, the screen is locked: the
// keyboard and the pointer are grabbed before it is shown, so that nothing
// else on the desktop sees what the user does, and a lock that cannot be had
// is refused (failure() says why) rather than shown half-held. Topmost
// windows defend themselves: when another client unmaps, moves, resizes,
// lowers, reparents or destroys one, it is put back at once.
#pragma once

#include "display/screen.h"

#include <memory>
#include <string>

namespace lumen::display {

class X11Screen final : public Screen {
public:
    // Connects to the display (nullptr: $DISPLAY). nullptr, and a one-line
    // reason in `error`, when there is no display or its screen is not a
    // 24- or 32-bit TrueColor one.
    static std::unique_ptr<X11Screen> open(const char* displayName, Clock& clock, std::string* error);

    ~X11Screen() override;
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    ScreenFormat format() const override;
    // Window titles are ANSI (code page 1252) text.
    void present(std::span<const ScreenWindow> stack, std::span<const Damage> damage) override;
    std::optional<InputEvent> waitForInput(std::optional<Tick> deadline) override;
    void setCursorVisible(bool visible) override;
    void movePointer(Point to) override;

    // True once the X server has gone away; from then on waitForInput
    // returns at once with nothing, and the program should end.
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
