// What the desktop's window manager is told about the program's windows.
//
// A window that is not topmost is managed: the window manager lists it,
// stacks it and may offer to close it. So that it still lies exactly where
// the platform put it, looking as the platform drew it, it is described as
// an undecorated dialog whose position and size the program chose. Titles
// are the platform's ANSI (code page 1252) text, handed on as Latin-1 for
// WM_NAME and as UTF-8 for _NET_WM_NAME.
#pragma once

#include "base/geometry.h"

#include <xcb/xcb.h>

#include <string_view>

namespace lumen::display {

// The atoms of the window-manager properties and messages used here.
struct Atoms {
    xcb_atom_t motifWmHints = XCB_ATOM_NONE;
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowType = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeDialog = XCB_ATOM_NONE;
    xcb_atom_t wmProtocols = XCB_ATOM_NONE;
    xcb_atom_t wmDeleteWindow = XCB_ATOM_NONE;
};

Atoms internAtoms(xcb_connection_t* c);

// The window manager takes the window at its word: an undecorated dialog
// exactly at its frame.
void describeToWindowManager(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window);

// The window's position and size, as chosen by the program.
void setNormalHints(xcb_connection_t* c, xcb_window_t window, Rect frame);

// `title` is ANSI text.
void setTitle(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, std::string_view title);

} // namespace lumen::display
