// The screen of a Wayland session, for the saver: on Wayland only the
// compositor can lock the session, so the program's windows are never
// windows of the compositor's own. As soon as the program shows any window
// the session is locked (waylandlock.h: ext-session-lock-v1 where the
// compositor offers it, else the wlr layer shell with an input inhibitor)
// and every output is covered; the lock holds while the program shows any
// window, and ends when it shows none. A compositor that offers neither
// way refuses the lock at the first present: nothing is shown, and
// failure() says why.
//
// The platform's screen is one output (the one named in the options, else
// the first), in buffer pixels: the output's mode, at its integer scale.
// The program's windows are composed into that output's cover, as the
// headless screen composes its framebuffer, and only the damaged parts are
// drawn and sent again; every other output is black. On a screen of 8 bits
// per pixel the windows' pixels are entries of the system palette, shown
// through it.
//
// Input is what the compositor sends the covers: keys through the
// compositor's keymap (xkbcommon), repeated by the program as the
// compositor asks (waylandseat.h), the pointer's motion and buttons.
// Nothing can move the pointer.
#pragma once

#include "display/screen.h"

#include <memory>
#include <optional>
#include <string>

namespace lumen::display {

class WaylandScreen final : public Screen {
public:
    struct Options {
        const char* displayName = nullptr;      // nullptr: $WAYLAND_DISPLAY
        std::optional<std::string> output = {}; // the output that is the platform's screen
        int bitsPerPixel = 24;                  // 8: the system palette; 24 or 32: true colour
        // The program's name, which the compositor knows its lock surfaces
        // by: the layer shell's namespace "<name>-lock".
        std::string name = {};
    };

    // Connects to the compositor. nullptr, and a one-line reason in
    // `error`, when there is none, it lacks what every screen needs
    // (wl_compositor 4, wl_shm), or has no output (of that name).
    static std::unique_ptr<WaylandScreen> open(const Options& options, Clock& clock, std::string* error);

    ~WaylandScreen() override;
    WaylandScreen(const WaylandScreen&) = delete;
    WaylandScreen& operator=(const WaylandScreen&) = delete;

    ScreenFormat format() const override;
    void setPalette(const std::array<Pixel, 256>& colors) override;
    void present(std::span<const ScreenWindow> stack, std::span<const Damage> damage) override;
    std::optional<InputEvent> waitForInput(std::optional<Tick> deadline) override;
    // Over the covers the pointer shows the compositor's cursor, or none
    // for nullptr.
    void setCursor(const CursorImage* image) override;
    // A Wayland client cannot move the pointer: this does nothing.
    void movePointer(Point to) override;
    std::optional<ScreenFailure> failure() const override;

private:
    class Impl;
    explicit WaylandScreen(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace lumen::display
