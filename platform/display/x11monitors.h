// The monitors of the X screen, and the windows that cover those the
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
// While the screen is locked, every other monitor is hidden under a black
// topmost window of the program's own, which defends itself as the
// platform's topmost windows do.
#pragma once

#include "base/geometry.h"
#include "display/screen.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace lumen::display {

class Monitors {
public:
    // Reads the monitors and asks the server to tell when they change.
    Monitors(xcb_connection_t* c, xcb_window_t root);

    // Reads the monitors again, after the server said they changed; whether
    // any of them did.
    bool reread();
    // Whether `event` is one of RandR's, saying the monitors may have
    // changed. (The root's ConfigureNotify may say so too.)
    bool owns(const xcb_generic_event_t& event) const;

    // The platform's monitor, in root coordinates.
    const Rect& primary() const { return primary_; }
    // The other monitors, in root coordinates, save those that lie within
    // the primary one (the same picture twice needs no cover).
    const std::vector<Rect>& others() const { return others_; }

    // The windows that cover the other monitors: black (no surface),
    // topmost, with frames in root coordinates. Their ids lie at the top of
    // the id range, which the platform's windows, counted up from 1, never
    // reach; each monitor keeps its cover's id while it is there.
    std::vector<ScreenWindow> covers() const;

private:
    std::vector<Rect> readAll() const;

    xcb_connection_t* c_;
    xcb_window_t root_;
    bool randr_ = false;        // the server has RandR 1.5
    std::uint8_t firstEvent_ = 0;
    Rect primary_;
    std::vector<Rect> others_;
};

} // namespace lumen::display
