// Who has the keyboard: the platform's active window and the X input focus
// kept in agreement.
//
// The platform decides which of its windows is active; the focus follows it.
// For a window the window manager manages, the focus is asked of the window
// manager with _NET_ACTIVE_WINDOW where it supports that (and once the
// window shows), so that it raises the window and knows it active; for a
// topmost window, or without such a window manager, the focus is set. A
// window manager's offer of the keyboard (WM_TAKE_FOCUS) is answered with
// its time: by taking the focus when it offers the platform's active window,
// else by telling the platform of the choice and then asking for the window
// the platform activates.
//
// The desktop may move the focus too: a window manager's click, Alt+Tab or
// taskbar, another client. A focus event that puts the keyboard on one of
// the program's windows other than the one the platform made active is the
// desktop's choice, which the platform is then told of (InputEvent Activate)
// and answers by activating a window, after which the focus follows that
// window again. What is not the desktop's choice is never taken for one: the
// focus events that the program's own requests cause, and stale ones, sent
// before the server had the program's latest request, which moves the focus
// anyway. Each focus event carries the sequence number of the last request
// the server had, so that they can be told apart.
//
// When the keyboard leaves the program's windows for another client's (a
// click there, another client setting the focus), the platform is told of
// that too, so that it deactivates its active window; a focus that moves
// from one of the program's windows to another does not leave them, nor
// one that the window manager is yet to give to one of them at the
// program's request. A press on one of the program's windows gives the
// keyboard back to the window the platform then makes active, as a
// click-to-focus desktop does: the next follow sets the focus with the
// press's time, or asks the window manager, unless the focus is there.
#pragma once

#include "display/x11wmhints.h"

#include "base/clock.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace lumen::display {

class DesktopFocus {
public:
    // `own` tells whether an X window is one of the program's.
    DesktopFocus(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms, Clock& clock,
                 std::function<bool(xcb_window_t)> own);

    // Reads whether a window manager runs and whether it takes
    // _NET_ACTIVE_WINDOW: at the start, and again whenever the root's
    // property `changed` is one that tells (watches says which).
    void readWindowManager();
    bool watches(xcb_atom_t changed) const
    {
        return changed == atoms_.netSupportingWmCheck || changed == atoms_.netSupported;
    }
    bool windowManagerRunning() const { return windowManager_; }
    bool asksWindowManager() const { return askWindowManager_; }

    // The window the platform made active, as one present says (XCB_NONE
    // for none): `managed` when it is one the window manager manages,
    // `viewable` when the server shows it already. The focus follows it
    // when it changed, or when the desktop chose another window since.
    struct Target {
        xcb_window_t window = XCB_NONE;
        bool managed = false;
        bool viewable = false;
    };
    void follow(const Target& target);
    // One of the program's windows now shows (MapNotify), or went.
    void shown(xcb_window_t window);
    void gone(xcb_window_t window);

    // The time of the user's latest key or button event.
    void userActed(xcb_timestamp_t time)
    {
        if (time != XCB_CURRENT_TIME)
            userTime_ = time;
    }

    // The platform is about to hear of the user's press on one of the
    // program's windows, made at server time `time`: the next follow gives
    // the keyboard to the window the platform then makes active, with that
    // time, unless it has it already.
    void pressed(xcb_timestamp_t time)
    {
        answer_ = true;
        pressTime_ = time;
    }

    // A FocusIn or FocusOut of one of the program's windows, with the full
    // sequence number the event carries; the window the desktop chose, when
    // the event tells of such a choice, and XCB_NONE when the keyboard left
    // the program's windows for another client's.
    std::optional<xcb_window_t> focusEvent(const xcb_focus_in_event_t& e, std::uint32_t sequence, bool in);
    // The window manager offers window `window` the keyboard (WM_TAKE_FOCUS);
    // the window the desktop chose, when the platform is to be told of it.
    std::optional<xcb_window_t> takeFocus(xcb_window_t window, xcb_timestamp_t time);
    // The platform is about to be told of the desktop's choice: the next
    // follow gives the focus to the window it then makes active, even if
    // that did not change.
    void answerNextPresent() { answer_ = true; }

private:
    // `time`: the server time a focus set carries, when no offer is answered.
    void request(xcb_window_t window, bool viaWindowManager, xcb_timestamp_t time = XCB_CURRENT_TIME);
    std::optional<xcb_window_t> chosen(xcb_window_t window);
    void forgetRefused();
    // Whether the X focus lies on another client's window (or on none, or
    // the pointer's), as the server says now.
    bool focusElsewhere();

    xcb_connection_t* c_;
    xcb_window_t root_;
    const Atoms& atoms_;
    Clock& clock_;
    std::function<bool(xcb_window_t)> own_;
    bool windowManager_ = false;    // a client redirects the root's children
    bool askWindowManager_ = false; // ... and supports _NET_ACTIVE_WINDOW

    xcb_window_t focused_ = XCB_NONE;   // the program's window with the X focus, as the latest focus
                                        // event or focus set by the program says
    Target wanted_;                     // the platform's active window, as last presented
    xcb_window_t waitingToShow_ = XCB_NONE; // asked for once it shows
    bool answer_ = false;
    xcb_window_t reported_ = XCB_NONE; // the desktop's choice told, not yet answered
    xcb_window_t ownDoing_ = XCB_NONE; // where the program's own request last put the focus
    std::optional<xcb_timestamp_t> offered_; // the time of a WM_TAKE_FOCUS not yet answered
    xcb_window_t offeredWindow_ = XCB_NONE;  // ... and the window it offered
    xcb_timestamp_t userTime_ = XCB_CURRENT_TIME;
    std::optional<xcb_timestamp_t> pressTime_; // of a press the platform is yet to answer
    bool left_ = false; // the keyboard's leaving told, and no window of the program's had it since

    // The latest focus request: the focus events the server sent before it
    // are stale, and the one it causes itself is not the desktop's choice.
    struct Request {
        xcb_window_t window = XCB_NONE;
        std::uint32_t sequence = 0;
        Tick at = 0;
    };
    std::optional<Request> latest_;
    // The requests the window manager is yet to carry out, oldest first: it
    // does so later, and the focus events it then causes are not the
    // desktop's choice either. One not carried out by `requestPatience` is
    // taken as refused.
    std::vector<Request> withWindowManager_;
    static constexpr Tick requestPatience = 2000;
    static constexpr std::size_t requestsKept = 4;
};

} // namespace lumen::display
