// Taking another program's window as the screen.
#include "display/x11host.h"

#include "display/x11reply.h"

#include <cstdio>

namespace lumen::display {

std::string windowName(xcb_window_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", unsigned(id));
    return text;
}

std::variant<HostWindow, std::string> adoptHostWindow(xcb_connection_t* c, xcb_window_t id)
{
    // A root window is no program's window: shown in, it would be the whole
    // screen with nothing grabbed and no prompt, a lock in looks only.
    int number = 0;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem; xcb_screen_next(&screens), ++number)
        if (screens.data->root == id)
            return "the window " + windowName(id) + " is the root window of screen " + std::to_string(number)
                + ", not another program's window to show in";
    // Its ConfigureNotify tells its size, its DestroyNotify its end, and
    // the structure events of its children when another client's window
    // may have come over one of the program's. Asked for first, so that a
    // window that still exists once asked will tell when it goes.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (Reply<xcb_generic_error_t> error{
            xcb_request_check(c, xcb_change_window_attributes_checked(c, id, XCB_CW_EVENT_MASK, &events))})
        return "there is no window " + windowName(id) + " to show in";
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
    if (!geometry || !attributes)
        return "the window " + windowName(id) + " to show in went away";
    HostWindow host{id, {geometry->width, geometry->height}, nullptr};
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem; xcb_screen_next(&screens))
        if (screens.data->root == geometry->root)
            host.screen = screens.data;
    if (!host.screen || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT
        || geometry->depth != host.screen->root_depth || attributes->visual != host.screen->root_visual)
        return "the window " + windowName(id) + " to show in is not a window of the screen's own depth and colours";
    return host;
}

} // namespace lumen::display
