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

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
    std::string display;
    int x = -1;
    int y = -1;
    unsigned rgb = 0;
    int tolerance = 0;
    int timeoutMs = 10000;
    int settleMs = 500;
    int key = 9;
    std::vector<char*> command;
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

bool parseInt(const char* text, int& out)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 1'000'000'000)
        return false;
    out = int(value);
    return true;
}

Options parse(int argc, char** argv)
{
    Options o;
    bool haveRgb = false;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        std::string flag = argv[i];
        if (i + 1 >= argc)
            usage(("missing value for " + flag).c_str());
        const char* value = argv[++i];
        if (flag == "--display") {
            o.display = value;
        } else if (flag == "--at") {
            std::string v = value;
            auto comma = v.find(',');
            if (comma == std::string::npos || !parseInt(v.substr(0, comma).c_str(), o.x)
                || !parseInt(v.substr(comma + 1).c_str(), o.y))
                usage("--at takes X,Y");
        } else if (flag == "--rgb") {
            char* end = nullptr;
            o.rgb = unsigned(std::strtoul(value, &end, 16));
            haveRgb = std::strlen(value) == 6 && *end == '\0';
            if (!haveRgb)
                usage("--rgb takes six hex digits, RRGGBB");
        } else if (flag == "--tolerance" || flag == "--timeout-ms" || flag == "--settle-ms" || flag == "--key") {
            int& to = flag == "--tolerance" ? o.tolerance
                : flag == "--timeout-ms"    ? o.timeoutMs
                : flag == "--settle-ms"     ? o.settleMs
                                            : o.key;
            if (!parseInt(value, to))
                usage((flag + " takes a whole number").c_str());
        } else {
            usage(("unknown option " + flag).c_str());
        }
    }
    if (o.display.empty() || o.x < 0 || !haveRgb)
        usage("--display, --at and --rgb are needed");
    if (o.key < 8 || o.key > 255)
        usage("--key takes a keycode from 8 to 255");
    for (++i; i < argc; ++i)
        o.command.push_back(argv[i]);
    if (o.command.empty())
        usage("no command after --");
    o.command.push_back(nullptr);
    return o;
}

// How to read 8-bit channels out of the screen's 32-bit pixels.
struct Channels {
    unsigned redShift, greenShift, blueShift;
};

std::optional<Channels> channelsOf(const xcb_setup_t* setup, const xcb_screen_t& screen)
{
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen.root_depth && f.data->bits_per_pixel != 32)
            return std::nullopt;
    for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            const xcb_visualtype_t& visual = *v.data;
            if (visual.visual_id != screen.root_visual)
                continue;
            if (std::popcount(visual.red_mask) != 8 || std::popcount(visual.green_mask) != 8
                || std::popcount(visual.blue_mask) != 8)
                return std::nullopt;
            return Channels{unsigned(std::countr_zero(visual.red_mask)), unsigned(std::countr_zero(visual.green_mask)),
                            unsigned(std::countr_zero(visual.blue_mask))};
        }
    return std::nullopt;
}

std::optional<unsigned> readPixel(xcb_connection_t* c, xcb_window_t root, const Options& o, const Channels& ch)
{
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(o.x), std::int16_t(o.y), 1, 1, ~0u),
        nullptr);
    if (!image)
        return std::nullopt;
    std::uint32_t raw = 0;
    std::memcpy(&raw, xcb_get_image_data(image), sizeof raw);
    std::free(image);
    return (((raw >> ch.redShift) & 0xFF) << 16) | (((raw >> ch.greenShift) & 0xFF) << 8) | ((raw >> ch.blueShift) & 0xFF);
}

bool matches(unsigned a, unsigned b, int tolerance)
{
    for (int shift : {16, 8, 0})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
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

pid_t launch(const Options& o, int connectionFd)
{
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("wakepixel: fork");
        std::exit(2);
    }
    if (pid == 0) {
        setpgid(0, 0);
        close(connectionFd);
        setenv("DISPLAY", o.display.c_str(), 1);
        execvp(o.command[0], o.command.data());
        std::fprintf(stderr, "wakepixel: cannot run %s: %s\n", o.command[0], std::strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

bool reaped(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void end(pid_t pid)
{
    auto giveUp = Clock::now() + 2s;
    while (Clock::now() < giveUp) {
        if (reaped(pid))
            return;
        std::this_thread::sleep_for(5ms);
    }
    kill(-pid, SIGTERM);
    giveUp = Clock::now() + 2s;
    while (Clock::now() < giveUp) {
        if (reaped(pid))
            return;
        std::this_thread::sleep_for(10ms);
    }
    kill(-pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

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
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t& screen = *screens.data;
    std::optional<Channels> channels = channelsOf(xcb_get_setup(c), screen);
    if (!channels) {
        std::fprintf(stderr, "wakepixel: the screen is not a 24- or 32-bit TrueColor one\n");
        return 2;
    }
    if (o.x >= screen.width_in_pixels || o.y >= screen.height_in_pixels)
        usage("--at lies outside the screen");
    const std::uint32_t substructure = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen.root, XCB_CW_EVENT_MASK, &substructure);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    Shown shown;
    pid_t pid = launch(o, xcb_get_file_descriptor(c));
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
        std::optional<unsigned> pixel = readPixel(c, screen.root, o, *channels);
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
        std::optional<unsigned> pixel = readPixel(c, screen.root, o, *channels);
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
    end(pid);
    xcb_disconnect(c);
    return 0;
}
