// The system menu's pop-up and the window-moving loop, each a modal loop
// of its own.
#pragma once

#include "user/window.h"

namespace lumen::user {

// Opens the system menu of a window with WS_SYSMENU under its caption and
// runs it until the user chooses an item (whose command is then posted to
// the window) or leaves it.
void runSystemMenu(HWND window);

// Moves a window: with the mouse, following the cursor until the button
// is released; with the keyboard, by the arrow keys until Enter (Escape
// puts it back).
void runMoveLoop(HWND window, bool withMouse);

} // namespace lumen::user
