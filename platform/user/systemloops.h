// The system menu's pop-up and the window-moving loop, each a modal loop
// of its own.
#pragma once

#include "user/window.h"

#include "base/clock.h"
#include "base/geometry.h"

#include <optional>

namespace lumen::user {

// Opens the system menu of a window with WS_SYSMENU under its caption and
// runs it until the user chooses an item (whose command is then posted to
// the window) or leaves it. A menu opened by a press on the system-menu box
// (`opening`, at a screen point and a message time) is a double click's
// first half: a second press on the box within the double-click time and
// distance closes the menu and posts the window Close (SC_CLOSE).
struct MenuPress {
    Point at;
    Tick time = 0;
};
void runSystemMenu(HWND window, std::optional<MenuPress> opening = std::nullopt);

// Moves a window: with the mouse, following the cursor until the button
// is released; with the keyboard, by the arrow keys until Enter (Escape
// puts it back).
void runMoveLoop(HWND window, bool withMouse);

} // namespace lumen::user
