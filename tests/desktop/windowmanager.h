// A window manager on a test's X server: icewm, with its taskbar, started
// when made and stopped when destroyed, with preferences of its own (its
// defaults), so that nothing of the user's own set-up counts.
#pragma once

#include <sys/types.h>

#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <vector>

namespace lumen::test {

class IceWm {
public:
    // Whether there is an icewm to run on $PATH.
    static bool installed();

    // Starts icewm on `display` and waits until it manages windows: until
    // the root names its check window (_NET_SUPPORTING_WM_CHECK) and the
    // taskbar shows. nullptr, and the reason in `error`, when it cannot.
    static std::unique_ptr<IceWm> start(const std::string& display, std::string* error);

    ~IceWm();
    IceWm(const IceWm&) = delete;
    IceWm& operator=(const IceWm&) = delete;

    pid_t pid() const { return pid_; }

    // What icewm says of the windows it manages. Windows are the clients'
    // own X windows.
    // _NET_CLIENT_LIST, in the order icewm lists them.
    std::vector<xcb_window_t> clients() const;
    // The client window whose _NET_ACTIVE_WINDOW icewm shows, XCB_NONE for none.
    xcb_window_t activeWindow() const;
    // The names of the atoms of a client's _NET_WM_STATE, as icewm keeps it.
    std::vector<std::string> state(xcb_window_t client) const;
    // The buttons shown in the taskbar's task pane, one for each window that
    // has an entry of its own.
    int taskbarButtons() const;
    // _NET_CLIENT_LIST_STACKING: the clients bottom first, as icewm stacks them.
    std::vector<xcb_window_t> stacking() const;

    // Ends icewm and waits for it. Doing it again does nothing.
    void stop();

private:
    IceWm(pid_t pid, xcb_connection_t* c, std::string configDirectory);

    pid_t pid_;
    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
    std::string configDirectory_;
};

} // namespace lumen::test
