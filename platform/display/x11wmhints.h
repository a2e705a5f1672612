// What the desktop's window manager is told about the program's windows.
//
// A window that is not topmost is managed: the window manager lists it,
// stacks it, may offer to close it and gives it the keyboard. So that it
// still lies exactly where the platform put it, looking as the platform drew
// it, it is described as an undecorated window whose position and size the
// program chose. A window that the platform's window owns says so: it is a
// dialog, transient for its owner's X window, which the window manager keeps
// above its owner and leaves out of its taskbar; a window nobody owns is a
// normal one, with a taskbar entry of its own. Titles are the platform's
// ANSI (code page 1252) text, handed on as Latin-1 for WM_NAME and as UTF-8
// for _NET_WM_NAME. A window's icon, which the window manager shows in its
// taskbar and window list, goes both ways desktops read it: every size as
// _NET_WM_ICON, and one size as the pixmap and mask of WM_HINTS.
#pragma once

#include "base/geometry.h"
#include "base/iconimage.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::display {

// The atoms of the window-manager properties and messages used here.
struct Atoms {
    xcb_atom_t motifWmHints = XCB_ATOM_NONE;
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowType = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeDialog = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeNormal = XCB_ATOM_NONE;
    xcb_atom_t netWmState = XCB_ATOM_NONE;
    xcb_atom_t netWmStateSkipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t wmProtocols = XCB_ATOM_NONE;
    xcb_atom_t wmDeleteWindow = XCB_ATOM_NONE;
    xcb_atom_t wmTakeFocus = XCB_ATOM_NONE;
    xcb_atom_t netActiveWindow = XCB_ATOM_NONE;
    xcb_atom_t netSupported = XCB_ATOM_NONE;
    xcb_atom_t netSupportingWmCheck = XCB_ATOM_NONE;
    xcb_atom_t netWmIcon = XCB_ATOM_NONE;
};

Atoms internAtoms(xcb_connection_t* c);

// The value of WM_CLASS: the instance's name and the class's, each ended by
// a zero byte.
std::string windowClassValue(std::string_view instance, std::string_view windowClass);

// The icon of WM_HINTS: a pixmap of the window's depth and a mask of depth
// 1, set where the icon shows. XCB_NONE for none.
struct IconPixmaps {
    xcb_pixmap_t pixmap = XCB_NONE;
    xcb_pixmap_t mask = XCB_NONE;
};

// The window manager takes the window at its word: undecorated, exactly at
// its frame; a dialog without a taskbar entry when `owned`, else a normal
// window; known by `windowClass`, a value of WM_CLASS; showing `icon`. Set
// before the window is first mapped.
void describeToWindowManager(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window,
                             std::string_view windowClass, bool owned, IconPixmaps icon);

// The X window of the window's owner (WM_TRANSIENT_FOR); XCB_NONE for none.
void setTransientFor(xcb_connection_t* c, xcb_window_t window, xcb_window_t owner);

// Whether the window takes the keyboard from the window manager (the input
// hint, WM_TAKE_FOCUS), as it does unless it is being shown without being
// activated: until it shows, it then says it takes none, so that the window
// manager neither gives it the keyboard when it maps it nor flags it as
// wanting attention for want of that.
// WM_HINTS also names the window's icon pixmaps, `icon`.
void setTakesFocus(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, bool takes, IconPixmaps icon);

// The value of _NET_WM_ICON for `images`: for each, its width, its height
// and its pixels, rows top to bottom, as 0xAARRGGBB (not premultiplied); a
// pixel its mask leaves out is 0, transparent black.
std::vector<std::uint32_t> netWmIconValue(const IconImages& images);
// Sets _NET_WM_ICON, or deletes it for no images.
void setNetWmIcon(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, const IconImages& images);

// The image WM_HINTS shows of `images`: 32 by 32 pixels where there is one,
// else the one nearest that size; nullptr for none.
const IconImage* hintsIconImage(const IconImages& images);

// The rows of a bitmap (depth 1) image as the server takes them, by its
// bit order and scan-line padding: a bit set where `image` shows.
std::vector<std::uint8_t> iconMaskBits(const IconImage& image, const xcb_setup_t& setup);

// The window's position and size, as chosen by the program.
void setNormalHints(xcb_connection_t* c, xcb_window_t window, Rect frame);

// `title` is ANSI text.
void setTitle(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, std::string_view title);

} // namespace lumen::display
