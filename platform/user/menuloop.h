// The system menu's pop-up and its modal loop.
#pragma once

#include "user/window.h"

namespace lumen::user {

// Opens the system menu of a window with WS_SYSMENU under its caption and
// runs it until the user chooses an item (whose command is then posted to
// the window) or leaves it.
void runSystemMenu(HWND window);

} // namespace lumen::user
