// Stacking the program's windows into one picture of the screen, as a
// screen that owns a framebuffer shows them (the headless screen, and the
// Wayland screen's output).
#pragma once

#include "display/screen.h"

#include <span>

namespace lumen::display {

// Composes the part `area` of `out` from `stack` (topmost first): each
// pixel is the topmost window's there, or `background` where no window is.
// Windows lie where their frames say, in `out`'s coordinates.
void composeStack(std::span<const ScreenWindow> stack, const Rect& area, Pixel background, Surface& out);

} // namespace lumen::display
