/*
 * Runs icewm as a child process on a given X display and reads back, over an xcb connection of its
 * own, what it publishes about the windows it manages. The start function makes a temporary
 * preferences directory, connects, spawns the process and polls until the manager has announced
 * itself and its taskbar shows. From then on one object owns the process, the connection and the
 * directory, and its destructor gives them up. The queries keep no cache: each asks the server
 * anew, so a caller that expects a change has to poll.
 */
#include "windowmanager.h"

#include "xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace lumen::test {

namespace {

using namespace std::chrono_literals;

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 0 lets the server create an atom nobody has named yet, so XCB_ATOM_NONE is left for a
    // request that failed.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The 32-bit items of a property. A property that is missing, a window that is gone and a property
// of another format all give an empty vector, so callers test the size before they index.
std::vector<std::uint32_t> words(xcb_connection_t* c, xcb_window_t w, const char* name)
{
    std::vector<std::uint32_t> out;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The length comes in bytes: a list of two windows is 8 bytes, hence 2 items.
        out.assign(v, v + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
}

std::string nameOf(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string name;
    if (reply)
        name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    std::size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return name;
}

std::vector<xcb_window_t> children(xcb_connection_t* c, xcb_window_t w)
{
    std::vector<xcb_window_t> out;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (tree) {
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        out.assign(kids, kids + xcb_query_tree_children_length(tree));
    }
    std::free(tree);
    return out;
}

// Viewable means mapped with every ancestor mapped too, so a window inside a hidden parent does
// not count as shown.
bool viewable(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return shown;
}

// icewm's taskbar is a tree of windows of its own, named for what they are.
xcb_window_t findNamed(xcb_connection_t* c, xcb_window_t under, const std::string& name, int depth = 0)
{
    // Depth first, down to five levels below the starting window (depth 0 to 4).
    for (xcb_window_t w : children(c, under)) {
        if (nameOf(c, w) == name)
            return w;
        if (depth < 4)
            if (xcb_window_t found = findNamed(c, w, name, depth + 1))
                return found;
    }
    return XCB_NONE;
}

bool ended(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

pid_t spawn(const std::string& display, const std::string& configDirectory)
{
    return spawnQuietly("icewm", {"icewm"}, {{"DISPLAY", display}, {"ICEWM_PRIVCFG", configDirectory}});
}

} // namespace

bool IceWm::installed() { return onPath("icewm"); }

std::unique_ptr<IceWm> IceWm::start(const std::string& display, std::string* error)
{
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    char pattern[] = "/tmp/lumenfolio-icewm-XXXXXX";
    if (!::mkdtemp(pattern)) {
        reason = "cannot make a directory for icewm's preferences";
        return nullptr;
    }
    // xcb_connect answers an object even on failure, so the error has to be asked for, and that
    // object still has to be disconnected.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        std::filesystem::remove_all(pattern);
        reason = "cannot connect to " + display;
        return nullptr;
    }
    pid_t pid = spawn(display, pattern);
    // From here the object owns process, connection and directory, so the failures below clean up
    // by just returning. After a failed spawn stop sends no signal, as it ignores a pid of 0 or
    // less.
    std::unique_ptr<IceWm> wm(new IceWm(pid, c, pattern));
    if (pid < 0) {
        reason = "cannot run icewm";
        return nullptr;
    }
    // It manages windows once its check window names itself, and the
    // taskbar is up once its task pane shows.
    auto ready = [&] {
        // The root's property alone could be left over from an earlier manager, so the window it
        // names must carry the same property pointing at itself.
        std::vector<std::uint32_t> check = words(c, wm->root_, "_NET_SUPPORTING_WM_CHECK");
        if (check.size() != 1 || words(c, check[0], "_NET_SUPPORTING_WM_CHECK") != check)
            return false;
        xcb_window_t pane = findNamed(c, wm->root_, "TaskPane");
        return pane != XCB_NONE && viewable(c, pane);
    };
    if (!eventually([&] { return ended(pid) || ready(); }, 10s) || !ready()) {
        wm->pid_ = ended(pid) ? 0 : pid;
        reason = wm->pid_ ? "icewm did not manage the windows of " + display + " within 10 s"
                          : "icewm ended at once on " + display;
        return nullptr;
    }
    return wm;
}

IceWm::IceWm(pid_t pid, xcb_connection_t* c, std::string configDirectory)
    : pid_(pid), c_(c), root_(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root),
      configDirectory_(std::move(configDirectory))
{
}

IceWm::~IceWm()
{
    stop();
    xcb_disconnect(c_);
    std::filesystem::remove_all(configDirectory_);
}

void IceWm::stop()
{
    // Also keeps kill from being called with 0 or a negative number, which would signal a whole
    // group of processes.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // Five seconds to end by itself; after that SIGKILL, which cannot be ignored, and a blocking
    // wait that reaps the process.
    if (!eventually([&] { return ended(pid_); }, 5s)) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_ = 0;
}

std::vector<xcb_window_t> IceWm::clients() const { return words(c_, root_, "_NET_CLIENT_LIST"); }

std::vector<xcb_window_t> IceWm::stacking() const { return words(c_, root_, "_NET_CLIENT_LIST_STACKING"); }

xcb_window_t IceWm::activeWindow() const
{
    std::vector<std::uint32_t> active = words(c_, root_, "_NET_ACTIVE_WINDOW");
    return active.empty() ? xcb_window_t(XCB_NONE) : active[0];
}

std::vector<std::string> IceWm::state(xcb_window_t client) const
{
    std::vector<std::string> names;
    for (xcb_atom_t a : words(c_, client, "_NET_WM_STATE")) {
        xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, a), nullptr);
        if (reply)
            names.emplace_back(xcb_get_atom_name_name(reply), std::size_t(xcb_get_atom_name_name_length(reply)));
        std::free(reply);
    }
    return names;
}

int IceWm::taskbarButtons() const
{
    // Without a pane the tree query fails, children is empty and the count is 0.
    xcb_window_t pane = findNamed(c_, root_, "TaskPane");
    int shown = 0;
    for (xcb_window_t button : children(c_, pane))
        if (viewable(c_, button))
            ++shown;
    return shown;
}

} // namespace lumen::test
