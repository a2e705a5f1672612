/*
 * Opens a separate XCB connection and uses it to show a window, take input grabs, and read or
 * alter the windows of other clients. Connecting comes first, because the root window and screen
 * size that later calls use are read from the setup data there. Replies whose fields are read sit
 * in a Freed holder, while requests without a reply are flushed so that they leave at once. Key
 * presses wait in XCB's queue until keysReceived makes a round trip and counts them.
 * showFocusedWindow sets own_, which the listing and stacking checks compare against and which
 * reparenting uses as the new parent.
 */
#include "xprobe.h"

#include <algorithm>
#include <cstdlib>

namespace lumen::test {

namespace {

// XCB hands out replies from malloc, so the holder frees them on each return path. A null reply is
// allowed: it tests false, and freeing it does nothing.
template <class T>
struct Freed {
    T* p;
    explicit Freed(T* reply) : p(reply) {}
    ~Freed() { std::free(p); }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

} // namespace

std::unique_ptr<XProbe> XProbe::connect(const std::string& display)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    // xcb_connect reports failure through the connection's error state, not by a null pointer, and
    // even a failed connection has to be disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    return std::unique_ptr<XProbe>(new XProbe(c));
}

XProbe::XProbe(xcb_connection_t* c) : c_(c)
{
    // The screen pointer leads into data owned by the connection, so the needed values are copied.
    // The iterator starts at the first screen.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = screen->root;
    width_ = screen->width_in_pixels;
    height_ = screen->height_in_pixels;
}

XProbe::~XProbe() { xcb_disconnect(c_); }

void XProbe::showFocusedWindow()
{
    own_ = xcb_generate_id(c_);
    const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, own_, root_, 10, 10, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    // The order matters: the server refuses the input focus to a window that is not viewable.
    xcb_map_window(c_, own_);
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, own_, XCB_CURRENT_TIME);
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); // a round trip: all is done
}

void XProbe::drain()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        // The top bit marks an event sent by another client, so 0x82 and 0x02 both count as a key
        // press. Anything else is freed uncounted.
        if ((event->response_type & 0x7F) == XCB_KEY_PRESS)
            ++keys_;
        std::free(event);
    }
}

int XProbe::keysReceived()
{
    // The server sends events and replies in order, so once this reply is in, earlier key presses
    // are already queued for drain.
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    drain();
    return keys_;
}

bool XProbe::grabKeyboard()
{
    Freed reply(xcb_grab_keyboard_reply(
        c_, xcb_grab_keyboard(c_, 1, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

bool XProbe::grabPointer()
{
    Freed reply(xcb_grab_pointer_reply(c_,
                                       xcb_grab_pointer(c_, 1, root_, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                                        XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                       nullptr));
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

bool XProbe::canGrabKeyboard()
{
    bool grabbed = grabKeyboard();
    // This also ends a grab held since an earlier grabKeyboard, as the same client may grab again.
    if (grabbed)
        xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
    xcb_flush(c_);
    return grabbed;
}

bool XProbe::canGrabPointer()
{
    bool grabbed = grabPointer();
    if (grabbed)
        xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    xcb_flush(c_);
    return grabbed;
}

std::optional<XProbe::WindowInfo> XProbe::info(xcb_window_t window)
{
    // Both requests go out before either reply is awaited, which costs one round trip instead of
    // two. A window that is already gone gives null replies and so nullopt.
    auto attributesCookie = xcb_get_window_attributes(c_, window);
    auto geometryCookie = xcb_get_geometry(c_, window);
    Freed attributes(xcb_get_window_attributes_reply(c_, attributesCookie, nullptr));
    Freed geometry(xcb_get_geometry_reply(c_, geometryCookie, nullptr));
    if (!attributes || !geometry)
        return std::nullopt;
    WindowInfo w;
    w.id = window;
    w.geometry = {geometry->x, geometry->y, geometry->width, geometry->height};
    w.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    w.overrideRedirect = attributes->override_redirect != 0;
    return w;
}

std::vector<XProbe::WindowInfo> XProbe::otherWindows()
{
    std::vector<WindowInfo> windows;
    Freed tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.p);
    for (int i = 0; i < xcb_query_tree_children_length(tree.p); ++i)
        if (children[i] != own_)
            if (std::optional<WindowInfo> w = info(children[i]))
                windows.push_back(*w);
    return windows;
}

std::vector<XProbe::WindowInfo> XProbe::overrideRedirectShown()
{
    std::vector<WindowInfo> shown;
    // otherWindows runs from the bottom up, so inserting at the front reverses it: A below B comes
    // out as B, A.
    for (const WindowInfo& w : otherWindows())
        if (w.viewable && w.overrideRedirect)
            shown.insert(shown.begin(), w);
    return shown;
}

bool XProbe::onTop(xcb_window_t window)
{
    Freed tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.p);
    const xcb_window_t* end = children + xcb_query_tree_children_length(tree.p);
    const xcb_window_t* at = std::find(children, end, window);
    // Above it may lie only windows that are not viewable, or that are not
    // the probe's own and are override-redirect (the same program's others).
    for (const xcb_window_t* above = at + (at != end); above < end; ++above) {
        if (*above == own_)
            return false;
        std::optional<WindowInfo> w = info(*above);
        if (w && w->viewable && !w->overrideRedirect)
            return false;
    }
    return at != end;
}

void XProbe::unmap(xcb_window_t window)
{
    xcb_unmap_window(c_, window);
    xcb_flush(c_);
}

void XProbe::move(xcb_window_t window, int x, int y)
{
    // The values must follow the order of the mask bits, x before y. A negative coordinate keeps
    // its two's complement bits through the cast.
    const std::uint32_t values[] = {std::uint32_t(x), std::uint32_t(y)};
    xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c_);
}

void XProbe::resize(xcb_window_t window, int width, int height)
{
    const std::uint32_t values[] = {std::uint32_t(width), std::uint32_t(height)};
    xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(c_);
}

void XProbe::lower(xcb_window_t window)
{
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_flush(c_);
}

void XProbe::raiseOwnWindow()
{
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, own_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c_);
}

void XProbe::reparentIntoOwnWindow(xcb_window_t window)
{
    // Needs showFocusedWindow first, for own_ to name a window. Afterwards the window is no longer
    // a child of the root, so otherWindows stops listing it.
    xcb_reparent_window(c_, window, own_, 0, 0);
    xcb_flush(c_);
}

void XProbe::destroy(xcb_window_t window)
{
    xcb_destroy_window(c_, window);
    xcb_flush(c_);
}

} // namespace lumen::test
