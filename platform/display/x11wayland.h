// An X server inside a Wayland session, and what a lock means there.
//
// In a Wayland session the X server is Xwayland, which the compositor runs
// for its X clients beside its own: a keyboard and pointer grab there holds
// only what reaches the X server, and the compositor still shows and hands
// input to every other window of the session. So the X11 screen refuses a
// lock in such a session, as it refuses one it cannot grab, unless the user
// chose the X11 display: then it locks the X server as anywhere else and
// says once that the session is not locked.
//
// The runtime tells the screen what the environment says of the session;
// the screen also knows a Wayland session by its X server being Xwayland.
#pragma once

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

namespace lumen::display {

// Asks the X server whether it is Xwayland: it is when it has the XWAYLAND
// extension (Xwayland 23.1 and later), or when its RandR outputs are named
// XWAYLAND0, XWAYLAND1, ... (as in every Xwayland). Each step only sends
// its questions, and the next takes the answers, which by then have come
// with those of the requests sent in between; so the check costs no round
// trip of its own:
//   made        asks for the XWAYLAND extension (and RandR's);
//   askOutputs  once the extensions are known: without XWAYLAND, asks for
//               the screen's RandR outputs;
//   askNames    asks for each output's name;
//   isXwayland  takes the answers.
class XwaylandQuery {
public:
    // `root`: the root window of the screen the program shows on.
    XwaylandQuery(xcb_connection_t* c, xcb_window_t root);
    XwaylandQuery(const XwaylandQuery&) = delete;
    XwaylandQuery& operator=(const XwaylandQuery&) = delete;

    void askOutputs();
    void askNames();
    bool isXwayland();

private:
    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_query_extension_cookie_t extension_;
    std::optional<bool> extensionPresent_;
    std::optional<xcb_randr_get_screen_resources_current_cookie_t> resources_;
    std::vector<xcb_randr_get_output_info_cookie_t> names_;
    std::optional<bool> answer_;
};

struct WaylandSession {
    bool inEnvironment = false; // the runtime says the session is a Wayland one
    bool xwayland = false;      // the X server is Xwayland
    bool lockAnyway = false;    // the user chose the X11 display

    bool active() const { return inEnvironment || xwayland; }
    // Why a lock is refused here, if it is.
    std::optional<std::string> lockRefusal() const;
    // The line to say when the X server is locked here anyway, if any.
    // `where` names the display ("the X display :0").
    std::optional<std::string> lockWarning(const std::string& where) const;
};

} // namespace lumen::display
