/*
 * Switches the X server's screen saver off and on over one connection. ask() sends the version
 * request, the constructor collects its reply, and suspend() and resume() work as a pair guarded
 * by suspended_.
 */
#include "display/x11blanking.h"

#include "display/x11reply.h"

#include <xcb/screensaver.h>

namespace lumen::display {

ServerBlanking::Question ServerBlanking::ask(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_screensaver_id);
    if (!extension || !extension->present)
        return std::nullopt;
    return xcb_screensaver_query_version(c, 1, 1);
}

ServerBlanking::ServerBlanking(xcb_connection_t* c, Question asked) : c_(c)
{
    // Suspending needs version 1.1 of the extension.
    if (!asked)
        return;
    // This waits for the answer; a null reply leaves available_ false.
    Reply<xcb_screensaver_query_version_reply_t> version(xcb_screensaver_query_version_reply(c_, *asked, nullptr));
    available_ = version && (version->server_major_version > 1 ||
                             (version->server_major_version == 1 && version->server_minor_version >= 1));
}

ServerBlanking::~ServerBlanking() { resume(); }

void ServerBlanking::suspend()
{
    // The server counts a client's suspensions, so a second one would need a second resume to
    // undo.
    if (suspended_)
        return;
    if (available_)
        xcb_screensaver_suspend(c_, 1);
    // Without the extension this at least ends a blanking already on.
    xcb_force_screen_saver(c_, XCB_SCREEN_SAVER_RESET);
    suspended_ = true;
}

void ServerBlanking::resume()
{
    // The destructor also comes here, perhaps after an explicit resume().
    if (!suspended_)
        return;
    if (available_)
        xcb_screensaver_suspend(c_, 0);
    suspended_ = false;
}

} // namespace lumen::display
