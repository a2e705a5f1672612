// The non-client area: the frame and caption the platform draws around a
// window's client area.
#pragma once

#include "gdi/gdi.h"
#include "user/window.h"

namespace lumen::user {

constexpr int captionHeight = 19; // the caption bar, without the line beneath it
constexpr int dialogFrame = 4;
constexpr int thinBorder = 1;

int frameThickness(DWORD style, DWORD exStyle);
bool hasCaption(DWORD style);
// The client area of a window of `size`, in window coordinates.
Rect clientArea(DWORD style, DWORD exStyle, Size size);
// The caption bar, window coordinates (empty when the window has none).
Rect captionArea(DWORD style, DWORD exStyle, Size size);

// Draws the frame and caption through a device context whose origin is the
// window's top-left corner.
void paintFrame(gdi::DeviceContext& dc, gdi::Gdi& gdi, const Window& window, bool active);

} // namespace lumen::user
