/*
 * Joins two X11 active grabs, keyboard and pointer, into one lock. locked_ records that take()
 * succeeded, while keyboard_ and pointer_ record which grabs are believed held, as learned from
 * grab replies and focus events. take() ends with all three set or all clear. noticeFocusEvent()
 * may later clear the two grab flags and leave locked_ set, and retake() works from that gap.
 */
#include "display/x11grab.h"

#include "display/x11reply.h"

#include <thread>

namespace lumen::display {

namespace {

// Changing an active grab replaces its event mask along with its cursor, so setCursor() has to
// pass the same mask that grabPointer() asked for.
constexpr std::uint16_t pointerGrabEvents =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;

const char* grabFailure(std::uint8_t status)
{
    switch (status) {
    case XCB_GRAB_STATUS_ALREADY_GRABBED: return "another client holds it";
    case XCB_GRAB_STATUS_FROZEN: return "another client's grab has frozen it";
    case XCB_GRAB_STATUS_NOT_VIEWABLE: return "the window is not shown";
    case XCB_GRAB_STATUS_INVALID_TIME: return "the server refused the time of the request";
    default: return "the server refused";
    }
}

} // namespace

InputGrab::InputGrab(xcb_connection_t* c, xcb_window_t root) : c_(c), root_(root) {}

InputGrab::~InputGrab() { release(); }

std::optional<std::uint8_t> InputGrab::grabKeyboard()
{
    Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        c_, xcb_grab_keyboard(c_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    if (!reply)
        return std::nullopt;
    return reply->status;
}

std::optional<std::uint8_t> InputGrab::grabPointer(xcb_cursor_t cursor)
{
    Reply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(
        c_,
        xcb_grab_pointer(c_, 0, root_, pointerGrabEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor,
                         XCB_CURRENT_TIME),
        nullptr));
    if (!reply)
        return std::nullopt;
    return reply->status;
}

std::optional<std::string> InputGrab::take(xcb_cursor_t cursor)
{
    auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // A grab won in an earlier round is kept, and only the missing one is asked for again.
        std::optional<std::uint8_t> keyboard = keyboard_ ? XCB_GRAB_STATUS_SUCCESS : grabKeyboard();
        keyboard_ = keyboard == XCB_GRAB_STATUS_SUCCESS;
        std::optional<std::uint8_t> pointer = pointer_ ? XCB_GRAB_STATUS_SUCCESS : grabPointer(cursor);
        pointer_ = pointer == XCB_GRAB_STATUS_SUCCESS;
        if (keyboard_ && pointer_) {
            locked_ = true;
            return std::nullopt;
        }
        std::optional<std::string> reason;
        // A missing reply ends the attempt at once, a refusal only after the deadline. The clock
        // is read after trying, so even a late start gets one full attempt.
        if (!keyboard || !pointer)
            reason = "the connection to the X server is broken";
        else if (std::chrono::steady_clock::now() >= deadline)
            reason = !keyboard_ ? std::string("could not grab the keyboard: ") + grabFailure(*keyboard)
                                : std::string("could not grab the pointer: ") + grabFailure(*pointer);
        if (reason) {
            release();
            return reason;
        }
        std::this_thread::sleep_for(interval);
    }
}

void InputGrab::retake(xcb_cursor_t cursor)
{
    if (!locked_)
        return;
    keyboard_ = keyboard_ || grabKeyboard() == XCB_GRAB_STATUS_SUCCESS;
    pointer_ = pointer_ || grabPointer(cursor) == XCB_GRAB_STATUS_SUCCESS;
}

void InputGrab::release()
{
    if (keyboard_)
        xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
    if (pointer_)
        xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    keyboard_ = pointer_ = locked_ = false;
}

void InputGrab::setCursor(xcb_cursor_t cursor)
{
    if (pointer_)
        xcb_change_active_pointer_grab(c_, cursor, XCB_CURRENT_TIME, pointerGrabEvents);
}

void InputGrab::noticeFocusEvent(std::uint8_t mode)
{
    // The event says nothing of the pointer grab, so that one is presumed lost too; asking again
    // for a grab this client still holds is no conflict. Once release() has cleared locked_, such
    // an event changes nothing.
    if (locked_ && mode == XCB_NOTIFY_MODE_UNGRAB)
        keyboard_ = pointer_ = false;
}

} // namespace lumen::display
