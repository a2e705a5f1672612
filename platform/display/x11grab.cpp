/*
 * Takes, keeps and gives up the keyboard and pointer grabs on the root window. Two flags record
 * which grabs are held, and the asking step requests only those that are not, so a first attempt
 * and a later recovery share one path. A separate lock flag outlives the loss of a grab: a focus
 * event clears the two grab flags, and the next retake wins the grabs back.
 */
#include "display/x11grab.h"

#include "display/x11reply.h"

#include <thread>

namespace lumen::display {

namespace {

// Shared with setCursor, because changing an active pointer grab replaces its event mask as well
// as its cursor.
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

// Both grabs that are not held are asked for together, and their answers
// collected after, so that taking both costs one round trip.
std::optional<InputGrab::Statuses> InputGrab::grab(xcb_cursor_t cursor)
{
    std::optional<xcb_grab_keyboard_cookie_t> keyboard;
    std::optional<xcb_grab_pointer_cookie_t> pointer;
    if (!keyboard_)
        keyboard = xcb_grab_keyboard(c_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (!pointer_)
        pointer = xcb_grab_pointer(c_, 0, root_, pointerGrabEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                   XCB_NONE, cursor, XCB_CURRENT_TIME);
    // A grab already held sends no request and so keeps this success status.
    std::uint8_t keyboardStatus = XCB_GRAB_STATUS_SUCCESS;
    std::uint8_t pointerStatus = XCB_GRAB_STATUS_SUCCESS;
    bool answered = true;
    if (keyboard) {
        Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(c_, *keyboard, nullptr));
        answered = answered && reply;
        keyboardStatus = reply ? reply->status : keyboardStatus;
    }
    if (pointer) {
        Reply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(c_, *pointer, nullptr));
        answered = answered && reply;
        pointerStatus = reply ? reply->status : pointerStatus;
    }
    if (!answered)
        return {};
    return Statuses{keyboardStatus, pointerStatus};
}

std::optional<std::string> InputGrab::take(xcb_cursor_t cursor)
{
    auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        std::optional<Statuses> statuses = grab(cursor);
        // A grab won in one round stays held through the next: with the keyboard won and the
        // pointer refused, only the pointer is asked for again.
        keyboard_ = statuses && statuses->keyboard == XCB_GRAB_STATUS_SUCCESS;
        pointer_ = statuses && statuses->pointer == XCB_GRAB_STATUS_SUCCESS;
        if (keyboard_ && pointer_) {
            locked_ = true;
            return std::nullopt;
        }
        std::optional<std::string> reason;
        // Checked after the attempt, so at least one is made; a broken connection ends the loop
        // without waiting for the deadline.
        if (!statuses)
            reason = "the connection to the X server is broken";
        else if (std::chrono::steady_clock::now() >= deadline)
            reason = !keyboard_ ? std::string("could not grab the keyboard: ") + grabFailure(statuses->keyboard)
                                : std::string("could not grab the pointer: ") + grabFailure(statuses->pointer);
        if (reason) {
            // Lets go of a grab won alone. The reason is built before this, since it reads
            // keyboard_, which release() clears.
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
    // A refusal leaves locked_ set, so a later call tries again; without an answer the flags stay
    // as they were.
    if (std::optional<Statuses> statuses = grab(cursor)) {
        keyboard_ = statuses->keyboard == XCB_GRAB_STATUS_SUCCESS;
        pointer_ = statuses->pointer == XCB_GRAB_STATUS_SUCCESS;
    }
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
    // The ungrab that release() causes finds locked_ already false and is ignored.
    if (locked_ && mode == XCB_NOTIFY_MODE_UNGRAB)
        keyboard_ = pointer_ = false;
}

} // namespace lumen::display
