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

#include "pixelwatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace pixelwatch;

[[noreturn]] void usage(const char* problem)
{
    std::fprintf(stderr,
                 "firstpixel: %s\n"
                 "usage: firstpixel --display :N --at X,Y --rgb RRGGBB [--tolerance N] [--timeout-ms T]"
                 " -- command args...\n",
                 problem);
    std::exit(2);
}

Watch parse(int argc, char** argv)
{
    Watch w;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        std::string flag = argv[i];
        if (i + 1 >= argc)
            usage(("missing value for " + flag).c_str());
        if (!takeOption(flag, argv[++i], w, usage))
            usage(("unknown option " + flag).c_str());
    }
    takeCommand(i, argc, argv, w, usage);
    return w;
}

} // namespace

int main(int argc, char** argv)
{
    Watch o = parse(argc, argv);
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(o.display.c_str(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "firstpixel: cannot connect to the X display %s\n", o.display.c_str());
        return 2;
    }
    Channels channels{};
    const xcb_screen_t* found = screenOf("firstpixel", c, screenNumber, channels);
    if (!found)
        return 2;
    const xcb_screen_t& screen = *found;
    if (o.x >= screen.width_in_pixels || o.y >= screen.height_in_pixels)
        usage("--at lies outside the screen");

    auto start = Clock::now();
    auto giveUp = start + std::chrono::milliseconds(o.timeoutMs);
    pid_t pid = launch("firstpixel", o, xcb_get_file_descriptor(c));
    int result = 1;
    unsigned last = 0;
    for (;;) {
        std::optional<unsigned> pixel = readPixel(c, screen.root, o, channels);
        auto now = Clock::now();
        if (!pixel) {
            std::fprintf(stderr, "firstpixel: lost the X display\n");
            break;
        }
        last = *pixel;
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
            kill(-pid, SIGKILL); // whatever it left running
            xcb_disconnect(c);
            return 1;
        }
    }
    std::fflush(stdout);
    end(pid);
    xcb_disconnect(c);
    return result;
}
