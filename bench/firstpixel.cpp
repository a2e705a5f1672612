// firstpixel: how long a program takes to put a given colour on one pixel
// of an X display.
//
//   firstpixel --display :N --at X,Y --rgb RRGGBB [--tolerance N]
//              [--timeout-ms T] -- command args...
//
// Starts the command (with DISPLAY set) and reads the root window's pixel
// at (X,Y) as fast as the server answers until it has the colour, each
// channel within the tolerance. Prints the milliseconds from just before
// the command started, then ends the command (SIGTERM, then SIGKILL) and
// reaps it. Exits 1 when the pixel did not show within the time-out (10 s
// unless told otherwise) or the command ended first, 2 on a bad command line.

#include <xcb/xcb.h>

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
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
    std::string display;
    // Negative until --at is read. parseInt refuses negative numbers, so -1 can only mean that the
    // option is missing.
    int x = -1;
    int y = -1;
    unsigned rgb = 0;
    int tolerance = 0;
    int timeoutMs = 10000;
    // Pointers into main's argv, closed by a null pointer once parse has returned.
    std::vector<char*> command;
};

[[noreturn]] void usage(const char* problem)
{
    std::fprintf(stderr,
                 "firstpixel: %s\n"
                 "usage: firstpixel --display :N --at X,Y --rgb RRGGBB [--tolerance N] [--timeout-ms T]"
                 " -- command args...\n",
                 problem);
    std::exit(2);
}

// Takes a whole decimal number from 0 to 1,000,000,000 and leaves out untouched on failure. Empty
// text and trailing characters, as in 12x, are refused. The upper bound keeps the conversion to
// int exact and also catches strtol's overflow result.
bool parseInt(const char* text, int& out)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 1'000'000'000)
        return false;
    out = int(value);
    return true;
}

// Reads flag and value pairs up to the first -- in a flag's place; what follows is the command,
// with its own options left alone. Problems end the process through usage, so a returned Options
// is complete.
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
            // For 10,20 the comma is at index 2, so x becomes 10 and y 20.
            if (comma == std::string::npos || !parseInt(v.substr(0, comma).c_str(), o.x)
                || !parseInt(v.substr(comma + 1).c_str(), o.y))
                usage("--at takes X,Y");
        } else if (flag == "--rgb") {
            char* end = nullptr;
            o.rgb = unsigned(std::strtoul(value, &end, 16));
            haveRgb = std::strlen(value) == 6 && *end == '\0';
            if (!haveRgb)
                usage("--rgb takes six hex digits, RRGGBB");
        } else if (flag == "--tolerance") {
            if (!parseInt(value, o.tolerance))
                usage("--tolerance takes a whole number");
        } else if (flag == "--timeout-ms") {
            if (!parseInt(value, o.timeoutMs))
                usage("--timeout-ms takes a whole number");
        } else {
            usage(("unknown option " + flag).c_str());
        }
    }
    if (o.display.empty() || o.x < 0 || !haveRgb)
        usage("--display, --at and --rgb are needed");
    // Steps over the --. If there was none, i already equals argc, the loop does not run and the
    // empty command is reported below.
    for (++i; i < argc; ++i)
        o.command.push_back(argv[i]);
    if (o.command.empty())
        usage("no command after --");
    // execvp needs the closing null. It goes in after the emptiness check, which it would
    // otherwise defeat.
    o.command.push_back(nullptr);
    return o;
}

// How to read 8-bit channels out of the screen's 32-bit pixels.
struct Channels {
    unsigned redShift, greenShift, blueShift;
};

// Gives the shifts for the root window's visual, or nothing when its pixels are not 32 bits wide
// with three 8-bit channels. readPixel relies on both conditions.
std::optional<Channels> channelsOf(const xcb_setup_t* setup, const xcb_screen_t& screen)
{
    // Depth and storage size are separate in X: a depth of 24 may be stored in 24 or 32 bits per
    // pixel, and readPixel copies four bytes.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen.root_depth && f.data->bits_per_pixel != 32)
            return std::nullopt;
    for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            const xcb_visualtype_t& visual = *v.data;
            if (visual.visual_id != screen.root_visual)
                continue;
            if (visual.bits_per_rgb_value != 8 || std::popcount(visual.red_mask) != 8
                || std::popcount(visual.green_mask) != 8 || std::popcount(visual.blue_mask) != 8)
                return std::nullopt;
            // The shift is the number of zero bits below the mask: 0x00FF00 gives 8.
            return Channels{unsigned(std::countr_zero(visual.red_mask)), unsigned(std::countr_zero(visual.green_mask)),
                            unsigned(std::countr_zero(visual.blue_mask))};
        }
    return std::nullopt;
}

// The pixel's colour as 0xRRGGBB, nothing when the server did not answer.
std::optional<unsigned> readPixel(xcb_connection_t* c, xcb_window_t root, const Options& o, const Channels& ch)
{
    // Waits for the server's answer, which is what paces the loop in main. The null last argument
    // discards error details, so a refused request and a lost connection both come back as no
    // image.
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

// Compares channel by channel, so a difference in one cannot carry into another. With tolerance 2,
// C47A2C matches C4782C but C47B2C does not.
bool matches(unsigned a, unsigned b, int tolerance)
{
    for (int shift : {16, 8, 0})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

pid_t launch(const Options& o, int connectionFd)
{
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("firstpixel: fork");
        std::exit(2);
    }
    if (pid == 0) {
        // Its own process group, so that ending it ends what it started.
        setpgid(0, 0);
        // The child inherits the X connection's socket; closing it leaves the parent as its only
        // user.
        close(connectionFd);
        setenv("DISPLAY", o.display.c_str(), 1);
        execvp(o.command[0], o.command.data());
        std::fprintf(stderr, "firstpixel: cannot run %s: %s\n", o.command[0], std::strerror(errno));
        // _exit skips the exit handlers and stdio flushing that belong to the parent. The parent
        // then sees this as a command that ended early.
        _exit(127);
    }
    // Set on both sides of the fork, so the group exists before any kill(-pid), whichever process
    // runs first.
    setpgid(pid, pid);
    return pid;
}

// Does not block. Once it returns true the pid has been collected and must not be waited for
// again.
bool reaped(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Gives the command two seconds to act on SIGTERM, checking every 10 ms, then kills the group and
// blocks until the command is collected.
void end(pid_t pid)
{
    kill(-pid, SIGTERM);
    auto giveUp = Clock::now() + 2s;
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
    // xcb_connect fills this in from the display name: :0.1 gives 1.
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(o.display.c_str(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "firstpixel: cannot connect to the X display %s\n", o.display.c_str());
        return 2;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t& screen = *screens.data;
    std::optional<Channels> channels = channelsOf(xcb_get_setup(c), screen);
    if (!channels) {
        std::fprintf(stderr, "firstpixel: the screen is not a 24- or 32-bit TrueColor one\n");
        return 2;
    }
    if (o.x >= screen.width_in_pixels || o.y >= screen.height_in_pixels)
        usage("--at lies outside the screen");

    // Taken before the fork, so the printed time includes starting the process.
    auto start = Clock::now();
    auto giveUp = start + std::chrono::milliseconds(o.timeoutMs);
    pid_t pid = launch(o, xcb_get_file_descriptor(c));
    int result = 1;
    unsigned last = 0;
    for (;;) {
        std::optional<unsigned> pixel = readPixel(c, screen.root, o, *channels);
        auto now = Clock::now();
        if (!pixel) {
            std::fprintf(stderr, "firstpixel: lost the X display\n");
            break;
        }
        last = *pixel;
        // Tested before the time-out and the command's end, so a match in the last read still
        // counts.
        if (matches(last, o.rgb, o.tolerance)) {
            std::printf("%.1f\n", std::chrono::duration<double, std::milli>(now - start).count());
            result = 0;
            break;
        }
        if (now > giveUp) {
            std::fprintf(stderr, "firstpixel: no %06X at %d,%d within %d ms (it shows %06X)\n", o.rgb, o.x, o.y,
                         o.timeoutMs, last);
            break;
        }
        if (reaped(pid)) {
            std::fprintf(stderr, "firstpixel: the command ended before %06X showed at %d,%d (it shows %06X)\n",
                         o.rgb, o.x, o.y, last);
            // The command is already reaped, so this path returns without calling end.
            kill(-pid, SIGKILL); // whatever it left running
            xcb_disconnect(c);
            return 1;
        }
    }
    // Hands the time to a waiting reader before end, which may take two seconds or more.
    std::fflush(stdout);
    end(pid);
    xcb_disconnect(c);
    return result;
}
