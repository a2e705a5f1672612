// What the screen shows of the windows: at each present it is handed the
// stack of shown top-level windows, what was drawn in them since the last
// present, and the system palette's colours when they changed.
#pragma once

#include "display/screen.h"
#include "gdi/gdi.h"
#include "user/windowtree.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumen::user {

class Presenter {
public:
    // `palette`: the system palette, whose colours the screen is given
    // with the pixels that show them.
    Presenter(display::Screen& screen, const gdi::SystemPalette& palette, WindowTree& tree);

    // Shows every change on the screen; `active` is drawn as the active
    // window. True when a present went to the screen with a window in it.
    bool present(HWND active);
    // The next present tells the screen the whole stack again, changed or
    // not: after the stack, a window's place or its title changed, or after
    // the desktop gave the keyboard to a window, so that the screen gives it
    // back to the window the platform made active.
    void presentAgain() { stackChanged_ = true; }
    // Surfaces of windows that have gone, which the screen may still hold
    // until it has been told.
    void retire(std::vector<std::unique_ptr<Surface>> surfaces);

private:
    display::Screen& screen_;
    const gdi::SystemPalette& palette_;
    WindowTree& tree_;
    std::uint64_t presentedColors_ = ~std::uint64_t(0); // the palette's change count last shown
    std::vector<std::unique_ptr<Surface>> retired_;     // kept until the screen has been told
    HWND presentedActive_ = 0;
    bool stackChanged_ = false;
};

} // namespace lumen::user
