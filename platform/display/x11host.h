// A host window: a window of another program's in which the program shows
// itself as a display module, the way screen lockers hand one to the
// modules they run.
//
// The host window is the program's screen: its size is the screen's size,
// and the program's windows become its children. The program only listens
// to it (its size, windows of others inside it, its end); it never changes
// it, and the events it asks for leave every other client's as they were.
#pragma once

#include "base/geometry.h"

#include <xcb/xcb.h>

#include <string>
#include <variant>

namespace lumen::display {

struct HostWindow {
    xcb_window_t id = XCB_NONE;
    Size size;
    const xcb_screen_t* screen = nullptr; // the screen it lies on
};

// Starts listening to window `id` and checks that it can hold the program's
// windows: an InputOutput window of the screen's own depth and visual, and
// not the root window of any of the display's screens. The one-line reason
// (naming the window, not the display) when it cannot.
std::variant<HostWindow, std::string> adoptHostWindow(xcb_connection_t* c, xcb_window_t id);

// Window `id` as the X server's tools write it: 0x and hex digits.
std::string windowName(xcb_window_t id);

} // namespace lumen::display
