// The keyboard and pointer grab that locks the desktop while a topmost
// window covers the whole screen.
//
// Both grabs are taken on the root window, as screen lockers take them: the
// root is always viewable, so another client that unmaps, moves, reparents
// or destroys one of the saver's windows cannot end the grab, and every key
// and pointer event comes to this client whatever window lies under the
// pointer. Without both grabs there is no lock: take() tries for a stated
// time and then says why it could not, holding neither.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <optional>
#include <string>

namespace lumen::display {

class InputGrab {
public:
    // How long take() keeps trying while another client holds a grab, and
    // how often it tries meanwhile.
    static constexpr std::chrono::milliseconds patience{1000};
    static constexpr std::chrono::milliseconds interval{10};

    InputGrab(xcb_connection_t* c, xcb_window_t root);
    ~InputGrab();
    InputGrab(const InputGrab&) = delete;
    InputGrab& operator=(const InputGrab&) = delete;

    // Takes both grabs, trying every `interval` for up to `patience`. On
    // failure, the reason; neither grab is then held and the lock is off.
    std::optional<std::string> take(xcb_cursor_t cursor);
    // Once, without waiting, takes again whatever grab the lock has lost.
    void retake(xcb_cursor_t cursor);
    // Lets both grabs go; the lock is off.
    void release();

    // Whether the lock is on: take() succeeded and release() has not come.
    bool locked() const { return locked_; }
    // Whether the lock holds both grabs right now.
    bool held() const { return locked_ && keyboard_ && pointer_; }

    void setCursor(xcb_cursor_t cursor);
    // A focus event on the root window. Mode Ungrab means the server ended
    // the keyboard grab; the pointer grab is then checked again with it.
    void noticeFocusEvent(std::uint8_t mode);

private:
    // The status of each grab not held after asking for it (success for
    // one held already); nothing when the connection broke.
    struct Statuses {
        std::uint8_t keyboard;
        std::uint8_t pointer;
    };
    std::optional<Statuses> grab(xcb_cursor_t cursor);

    xcb_connection_t* c_;
    xcb_window_t root_;
    bool locked_ = false;
    bool keyboard_ = false;
    bool pointer_ = false;
};

} // namespace lumen::display
