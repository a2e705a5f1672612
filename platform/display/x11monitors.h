// The monitors of the X screen, and the windows that cover what the
// platform does not show on.
//
// The platform's screen is one monitor of the X screen, the primary one:
// its size is the platform's screen size and its top-left corner the origin
// of the platform's coordinates, so that a window centred on the platform's
// screen lies whole on one monitor, never across a bezel. The monitors are
// those RandR 1.5 reports (the one it marks primary, else the first, is
// the platform's); without RandR 1.5, or when it reports none, the whole
// root window is the one monitor.
//
// While the screen is locked, every part of the root window that the
// locking window does not show (the other monitors, and any part of the
// root that no monitor shows, as when the screen has grown beside its
// monitors) is hidden under black topmost windows of the program's own,
// which defend themselves as the platform's topmost windows do.
#pragma once

#include "base/geometry.h"
#include "display/screen.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace lumen::display {

class Monitors {
public:
    // The questions the monitors are first read with, sent by ask() ahead
    // of the making, so that their answers come with those of the requests
    // sent in between.
    struct Questions {
        std::optional<xcb_randr_query_version_cookie_t> version;
        std::optional<xcb_randr_get_monitors_cookie_t> monitors;
        xcb_get_geometry_cookie_t root;
    };
    static Questions ask(xcb_connection_t* c, xcb_window_t root);

    // Reads the monitors and asks the server to tell when they change.
    Monitors(xcb_connection_t* c, xcb_window_t root) : Monitors(c, root, ask(c, root)) {}
    Monitors(xcb_connection_t* c, xcb_window_t root, const Questions& asked);

    // Reads the monitors and the root window's size again, after the server
    // said they may have changed; whether either did.
    bool reread();
    // Whether `event` is one of RandR's, saying the monitors may have
    // changed. (The root's ConfigureNotify may say so too.)
    bool owns(const xcb_generic_event_t& event) const;

    // The platform's monitor, in root coordinates.
    const Rect& primary() const { return primary_; }
    // The whole root window.
    const Rect& root() const { return rootArea_; }

    // The windows that cover every part of the root outside `shown` (root
    // coordinates): black (no surface), topmost, at most four bands (above,
    // below, left and right of it). Their ids lie at the top of the id
    // range, which the platform's windows, counted up from 1, never reach;
    // each band keeps its id, so that a cover that only changes its size
    // stays the same window.
    std::vector<ScreenWindow> covers(const Rect& shown) const;

private:
    // Takes the answers to GetGeometry and GetMonitors (asked when RandR
    // 1.5 is there); whether the primary monitor or the root changed.
    bool update(xcb_get_geometry_cookie_t root, std::optional<xcb_randr_get_monitors_cookie_t> monitors);
    std::vector<Rect> readMonitors(xcb_randr_get_monitors_cookie_t asked) const;

    xcb_connection_t* c_;
    xcb_window_t root_;
    bool randr_ = false;        // the server has RandR 1.5
    std::uint8_t firstEvent_ = 0;
    Rect primary_;
    Rect rootArea_;
};

} // namespace lumen::display
