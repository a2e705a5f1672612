// The X server's own screen saver, kept off while the saver locks the screen.
//
// The server blanks the screen (and powers the monitor down) after the idle
// time set with `xset s` and `xset dpms`; the saver, which reads no input
// while it shows its photos, would be blanked with the rest. While the lock
// is on, the server's screen saver is deactivated and suspended; the server
// ends the suspension itself when this client disconnects, however the
// program ends, so the user's settings are never left changed.
#pragma once

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <optional>

namespace lumen::display {

class ServerBlanking {
public:
    // The extension's version, asked by ask() ahead of the making, so that
    // the answer comes with those of the requests sent in between; nothing
    // when the server has no such extension.
    using Question = std::optional<xcb_screensaver_query_version_cookie_t>;
    static Question ask(xcb_connection_t* c);

    explicit ServerBlanking(xcb_connection_t* c) : ServerBlanking(c, ask(c)) {}
    ServerBlanking(xcb_connection_t* c, Question asked);
    ~ServerBlanking();
    ServerBlanking(const ServerBlanking&) = delete;
    ServerBlanking& operator=(const ServerBlanking&) = delete;

    // Deactivates the server's screen saver, if it is on, and keeps it off.
    void suspend();
    // Lets the server's screen saver run again, counting idle time afresh.
    void resume();

private:
    xcb_connection_t* c_;
    bool available_ = false;
    bool suspended_ = false;
};

} // namespace lumen::display
