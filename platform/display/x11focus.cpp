#include "display/x11focus.h"

#include "display/x11reply.h"

#include <algorithm>
#include <utility>

namespace lumen::display {

namespace {

// Sequence numbers wrap round: `a` came before `b` when it lies less than
// half the range behind it.
bool before(std::uint32_t a, std::uint32_t b) { return std::int32_t(a - b) < 0; }

xcb_window_t windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return XCB_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

} // namespace

DesktopFocus::DesktopFocus(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms, Clock& clock,
                           std::function<bool(xcb_window_t)> own)
    : c_(c), root_(root), atoms_(atoms), clock_(clock), own_(std::move(own))
{
}

// A window manager is the client that redirects the root's children; it
// takes _NET_ACTIVE_WINDOW when its check window names itself and it lists
// the message among those it supports.
void DesktopFocus::readWindowManager()
{
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, root_), nullptr));
    windowManager_ = attributes && (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    askWindowManager_ = false;
    if (!windowManager_)
        return;
    xcb_window_t check = windowProperty(c_, root_, atoms_.netSupportingWmCheck);
    if (check == XCB_NONE || windowProperty(c_, check, atoms_.netSupportingWmCheck) != check)
        return;
    Reply<xcb_get_property_reply_t> supported(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, atoms_.netSupported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!supported || supported->format != 32)
        return;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    const auto count = std::size_t(xcb_get_property_value_length(supported.get())) / sizeof(xcb_atom_t);
    askWindowManager_ = std::find(atoms, atoms + count, atoms_.netActiveWindow) != atoms + count;
}

// ------------------------------------------------------------- following

void DesktopFocus::follow(const Target& target)
{
    forgetRefused();
    reported_ = XCB_NONE;
    bool changed = target.window != wanted_.window;
    wanted_ = target;
    bool again = std::exchange(answer_, false) || offered_;
    std::optional<xcb_timestamp_t> press = std::exchange(pressTime_, std::nullopt);
    if (target.window == XCB_NONE) {
        waitingToShow_ = XCB_NONE;
        offered_.reset();
        return;
    }
    if (!changed && !again)
        return;
    // Where the focus is already, and no request still with the window
    // manager is to take it elsewhere, nothing needs asking.
    bool takenElsewhere = std::any_of(withWindowManager_.begin(), withWindowManager_.end(),
                                      [&](const Request& r) { return r.window != target.window; });
    if (focused_ == target.window && !takenElsewhere && !offered_)
        return;
    // The window manager gives the keyboard only to a window it shows.
    if (target.managed && windowManager_ && !target.viewable) {
        waitingToShow_ = target.window;
        return;
    }
    // The window manager's offer of this very window is answered by taking
    // the focus, with the offer's time; any other window is asked for.
    bool answersOffer = offered_ && offeredWindow_ == target.window;
    request(target.window, target.managed && askWindowManager_ && !answersOffer, press.value_or(XCB_CURRENT_TIME));
}

void DesktopFocus::shown(xcb_window_t window)
{
    if (window != waitingToShow_ || window != wanted_.window)
        return;
    waitingToShow_ = XCB_NONE;
    if (focused_ != window)
        request(window, wanted_.managed && askWindowManager_);
}

void DesktopFocus::gone(xcb_window_t window)
{
    if (focused_ == window)
        focused_ = XCB_NONE;
    if (waitingToShow_ == window)
        waitingToShow_ = XCB_NONE;
    if (ownDoing_ == window)
        ownDoing_ = XCB_NONE;
    if (reported_ == window)
        reported_ = XCB_NONE;
    std::erase_if(withWindowManager_, [window](const Request& r) { return r.window == window; });
}

// Asks the window manager, which raises the window and knows it active, or
// sets the focus itself. An offer of the keyboard is answered with its time;
// the window manager's request otherwise carries the time of the user's
// latest key or button, and a focus set carries `time` (a press's, or the
// current time).
void DesktopFocus::request(xcb_window_t window, bool viaWindowManager, xcb_timestamp_t time)
{
    std::optional<xcb_timestamp_t> offered = std::exchange(offered_, std::nullopt);
    waitingToShow_ = XCB_NONE;
    xcb_void_cookie_t cookie;
    if (viaWindowManager) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atoms_.netActiveWindow;
        message.data.data32[0] = 1; // from an application
        message.data.data32[1] = offered.value_or(userTime_);
        message.data.data32[2] = focused_;
        cookie = xcb_send_event(c_, 0, root_,
                                XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                                reinterpret_cast<const char*>(&message));
    } else {
        cookie = xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, window, offered.value_or(time));
        // The server moves the focus in the order of requests: it is there
        // for whatever comes after.
        focused_ = window;
    }
    latest_ = Request{window, cookie.sequence, clock_.now()};
    if (viaWindowManager) {
        withWindowManager_.push_back(*latest_);
        if (withWindowManager_.size() > requestsKept)
            withWindowManager_.erase(withWindowManager_.begin());
    }
}

void DesktopFocus::forgetRefused()
{
    Tick now = clock_.now();
    std::erase_if(withWindowManager_, [now](const Request& r) { return now - r.at > requestPatience; });
}

// ---------------------------------------------------------------- events

std::optional<xcb_window_t> DesktopFocus::focusEvent(const xcb_focus_in_event_t& e, std::uint32_t sequence, bool in)
{
    // A grab's own focus events, and the focus that follows the pointer,
    // move no keyboard focus.
    if (e.mode == XCB_NOTIFY_MODE_GRAB || e.mode == XCB_NOTIFY_MODE_UNGRAB)
        return std::nullopt;
    if (e.detail == XCB_NOTIFY_DETAIL_POINTER || e.detail == XCB_NOTIFY_DETAIL_POINTER_ROOT
        || e.detail == XCB_NOTIFY_DETAIL_NONE || e.detail == XCB_NOTIFY_DETAIL_INFERIOR)
        return std::nullopt;
    // Sent before the latest request reached the server: the focus has
    // moved on since, as that request says.
    bool stale = latest_ && before(sequence, latest_->sequence);
    if (in) {
        // The window manager carried out a request of the program's.
        forgetRefused();
        auto carried = std::find_if(withWindowManager_.rbegin(), withWindowManager_.rend(),
                                    [&](const Request& r) { return r.window == e.event; });
        if (carried != withWindowManager_.rend()) {
            withWindowManager_.erase(withWindowManager_.begin(), carried.base());
            if (!stale) {
                focused_ = ownDoing_ = e.event;
                left_ = false;
            }
            return std::nullopt;
        }
    }
    if (stale)
        return std::nullopt;
    if (!in) {
        if (focused_ == e.event)
            focused_ = XCB_NONE;
        // Gone to another client's window, not to one of the program's and
        // not on its way to one at the program's request: told once.
        forgetRefused();
        if (focused_ != XCB_NONE || left_ || !withWindowManager_.empty() || !focusElsewhere())
            return std::nullopt;
        left_ = true;
        reported_ = XCB_NONE;
        return XCB_NONE;
    }
    focused_ = e.event;
    // Caused by the latest request itself, which the server carried out
    // then and there.
    if (latest_ && e.event == latest_->window && sequence == latest_->sequence) {
        ownDoing_ = e.event;
        left_ = false;
        return std::nullopt;
    }
    ownDoing_ = XCB_NONE;
    // Back from another client's window: the platform activates a window
    // again, even the one it last had active, which it deactivated then.
    if (!std::exchange(left_, false) && e.event == wanted_.window)
        return std::nullopt;
    return chosen(e.event);
}

bool DesktopFocus::focusElsewhere()
{
    Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    return reply && !own_(reply->focus);
}

// A choice is told once, until the platform has answered it: a window
// manager both focuses a window and offers it the keyboard.
std::optional<xcb_window_t> DesktopFocus::chosen(xcb_window_t window)
{
    if (window == reported_)
        return std::nullopt;
    reported_ = window;
    return window;
}

std::optional<xcb_window_t> DesktopFocus::takeFocus(xcb_window_t window, xcb_timestamp_t time)
{
    offered_ = time;
    offeredWindow_ = window;
    if (window != wanted_.window) {
        // The window manager offers the window it has just focused for the
        // program: no choice of the desktop's, and a later request of the
        // program's is on its way.
        if (window == ownDoing_) {
            offered_.reset();
            return std::nullopt;
        }
        return chosen(window);
    }
    // Offered to the window the platform made active: taken at once.
    request(window, false);
    return std::nullopt;
}

} // namespace lumen::display
