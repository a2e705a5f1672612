// wakepixel: how long a full-screen program takes to go away after a key.
//
//   wakepixel --display :N --at X,Y --rgb RRGGBB [--tolerance N]
//             [--timeout-ms T] [--settle-ms S] [--key KEYCODE] -- command args...
//
// Starts the command (with DISPLAY set), waits until the root window's
// pixel at (X,Y) has the colour (each channel within the tolerance), lets
// the program settle for S milliseconds (500 unless told otherwise), then
// presses and releases the key (9, Escape, on the usual keyboard maps)
// through the X server's test extension, as a keyboard would: through any
// grab. Prints the milliseconds from the key press until every window the
// command mapped is unmapped or destroyed, as the server tells, and the
// pixel no longer shows the colour. Then reaps the command (SIGTERM, then
// SIGKILL, when it has not ended by itself within 2 s). Exits 1 when the
// pixel did not show, or the windows did not go, within the time-out (10 s)
// or the command ended first; 2 on a bad command line.

#include "pixelwatch.h"

#include <xcb/xcbext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

using namespace pixelwatch;

struct Options : Watch {
    int settleMs = 500;
    int key = 9;
};

[[noreturn]] void usage(const char* problem)
{
    std::fprintf(stderr,
                 "wakepixel: %s\n"
                 "usage: wakepixel --display :N --at X,Y --rgb RRGGBB [--tolerance N] [--timeout-ms T]"
                 " [--settle-ms S] [--key KEYCODE] -- command args...\n",
                 problem);
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options o;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        std::string flag = argv[i];
        if (i + 1 >= argc)
            usage(("missing value for " + flag).c_str());
        const char* value = argv[++i];
        if (takeOption(flag, value, o, usage))
            continue;
        if (flag != "--settle-ms" && flag != "--key")
            usage(("unknown option " + flag).c_str());
        if (!parseInt(value, flag == "--settle-ms" ? o.settleMs : o.key))
            usage((flag + " takes a whole number").c_str());
    }
    if (o.key < 8 || o.key > 255)
        usage("--key takes a keycode from 8 to 255");
    takeCommand(i, argc, argv, o, usage);
    return o;
}

// The test extension's FakeInput request, sent as it is on the wire, so
// that the timer needs no library beyond the core one.
xcb_extension_t testExtension = {"XTEST", 0};

void fakeKey(xcb_connection_t* c, xcb_window_t root, std::uint8_t type, std::uint8_t keycode)
{
    struct {
        std::uint8_t major, minor;
        std::uint16_t length;
        std::uint8_t type, detail;
        std::uint8_t pad0[2];
        std::uint32_t time;
        std::uint32_t root;
        std::uint8_t pad1[8];
        std::int16_t rootX, rootY;
        std::uint8_t pad2[7];
        std::uint8_t deviceId;
    } request{};
    static_assert(sizeof request == 36);
    request.type = type;
    request.detail = keycode;
    request.root = root;
    iovec parts[2] = {{&request, sizeof request}, {nullptr, 0}};
    xcb_protocol_request_t info{1, &testExtension, 2 /* FakeInput */, 1};
    xcb_send_request(c, 0, parts, &info);
}

// The windows the command has mapped and not yet unmapped or destroyed, as
// the root's substructure events tell.
struct Shown {
    std::set<xcb_window_t> windows;

    void take(xcb_connection_t* c)
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            switch (e->response_type & 0x7F) {
            case XCB_MAP_NOTIFY: windows.insert(reinterpret_cast<xcb_map_notify_event_t*>(e)->window); break;
            case XCB_UNMAP_NOTIFY: windows.erase(reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window); break;
            case XCB_DESTROY_NOTIFY: windows.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window); break;
            }
            std::free(e);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    Options o = parse(argc, argv);
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(o.display.c_str(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "wakepixel: cannot connect to the X display %s\n", o.display.c_str());
        return 2;
    }
    const xcb_query_extension_reply_t* test = xcb_get_extension_data(c, &testExtension);
    if (!test || !test->present) {
        std::fprintf(stderr, "wakepixel: the X server has no test extension (XTEST)\n");
        return 2;
    }
    Channels channels{};
    const xcb_screen_t* found = screenOf("wakepixel", c, screenNumber, channels);
    if (!found)
        return 2;
    const xcb_screen_t& screen = *found;
    if (o.x >= screen.width_in_pixels || o.y >= screen.height_in_pixels)
        usage("--at lies outside the screen");
    const std::uint32_t substructure = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen.root, XCB_CW_EVENT_MASK, &substructure);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    Shown shown;
    pid_t pid = launch("wakepixel", o, xcb_get_file_descriptor(c));
    auto giveUp = Clock::now() + std::chrono::milliseconds(o.timeoutMs);
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "wakepixel: %s\n", what);
        kill(-pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        xcb_disconnect(c);
        return 1;
    };
    for (;;) {
        std::optional<unsigned> pixel = readPixel(c, screen.root, o, channels);
        if (!pixel)
            return fail("lost the X display");
        if (matches(*pixel, o.rgb, o.tolerance))
            break;
        if (Clock::now() > giveUp)
            return fail("the colour did not show within the time-out");
        if (reaped(pid))
            return fail("the command ended before the colour showed");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(o.settleMs));
    shown.take(c);
    if (shown.windows.empty())
        return fail("the command mapped no window of the root's");

    auto pressed = Clock::now();
    fakeKey(c, screen.root, XCB_KEY_PRESS, std::uint8_t(o.key));
    fakeKey(c, screen.root, XCB_KEY_RELEASE, std::uint8_t(o.key));
    xcb_flush(c);
    giveUp = pressed + std::chrono::milliseconds(o.timeoutMs);
    for (;;) {
        std::optional<unsigned> pixel = readPixel(c, screen.root, o, channels);
        auto now = Clock::now();
        shown.take(c);
        if (!pixel)
            return fail("lost the X display");
        if (shown.windows.empty() && !matches(*pixel, o.rgb, o.tolerance)) {
            std::printf("%.2f\n", std::chrono::duration<double, std::milli>(now - pressed).count());
            break;
        }
        if (now > giveUp)
            return fail("the windows did not go within the time-out");
    }
    std::fflush(stdout);
    end(pid, 2s);
    xcb_disconnect(c);
    return 0;
}
