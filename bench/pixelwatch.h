// What the screen timers (firstpixel, wakepixel) share: their common
// options, reading one pixel of the root window as 0xRRGGBB, and starting
// and ending the command they time in a process group of its own.
#pragma once

#include <xcb/xcb.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pixelwatch {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The pixel watched and the command timed.
struct Watch {
    std::string display;
    int x = -1;
    int y = -1;
    unsigned rgb = 0;
    bool haveRgb = false;
    int tolerance = 0;
    int timeoutMs = 10000;
    std::vector<char*> command;
};

inline bool parseInt(const char* text, int& out)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 1'000'000'000)
        return false;
    out = int(value);
    return true;
}

// Takes one of the common options: false when `flag` is not one of them;
// a bad value is given to `usage`.
template <typename Usage>
bool takeOption(const std::string& flag, const char* value, Watch& w, Usage usage)
{
    if (flag == "--display") {
        w.display = value;
    } else if (flag == "--at") {
        std::string v = value;
        auto comma = v.find(',');
        if (comma == std::string::npos || !parseInt(v.substr(0, comma).c_str(), w.x)
            || !parseInt(v.substr(comma + 1).c_str(), w.y))
            usage("--at takes X,Y");
    } else if (flag == "--rgb") {
        char* end = nullptr;
        w.rgb = unsigned(std::strtoul(value, &end, 16));
        w.haveRgb = std::strlen(value) == 6 && *end == '\0';
        if (!w.haveRgb)
            usage("--rgb takes six hex digits, RRGGBB");
    } else if (flag == "--tolerance" || flag == "--timeout-ms") {
        if (!parseInt(value, flag == "--tolerance" ? w.tolerance : w.timeoutMs))
            usage((flag + " takes a whole number").c_str());
    } else {
        return false;
    }
    return true;
}

// The command after "--" (argv[i] is the "--"), and the options every
// timer needs checked.
template <typename Usage>
void takeCommand(int i, int argc, char** argv, Watch& w, Usage usage)
{
    if (w.display.empty() || w.x < 0 || !w.haveRgb)
        usage("--display, --at and --rgb are needed");
    for (++i; i < argc; ++i)
        w.command.push_back(argv[i]);
    if (w.command.empty())
        usage("no command after --");
    w.command.push_back(nullptr);
}

// How to read 8-bit channels out of the screen's 32-bit pixels.
struct Channels {
    unsigned redShift, greenShift, blueShift;
};

inline std::optional<Channels> channelsOf(const xcb_setup_t* setup, const xcb_screen_t& screen)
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

// The watched pixel's colour as 0xRRGGBB, nothing when the server did not
// answer.
inline std::optional<unsigned> readPixel(xcb_connection_t* c, xcb_window_t root, const Watch& w, const Channels& ch)
{
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(w.x), std::int16_t(w.y), 1, 1, ~0u),
        nullptr);
    if (!image)
        return std::nullopt;
    std::uint32_t raw = 0;
    std::memcpy(&raw, xcb_get_image_data(image), sizeof raw);
    std::free(image);
    return (((raw >> ch.redShift) & 0xFF) << 16) | (((raw >> ch.greenShift) & 0xFF) << 8) | ((raw >> ch.blueShift) & 0xFF);
}

inline bool matches(unsigned a, unsigned b, int tolerance)
{
    for (int shift : {16, 8, 0})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Starts the command with DISPLAY set, in a process group of its own so
// that ending it ends what it started; `tool` names the timer in lines.
inline pid_t launch(const char* tool, const Watch& w, int connectionFd)
{
    pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "%s: fork: %s\n", tool, std::strerror(errno));
        std::exit(2);
    }
    if (pid == 0) {
        setpgid(0, 0);
        close(connectionFd);
        setenv("DISPLAY", w.display.c_str(), 1);
        execvp(w.command[0], w.command.data());
        std::fprintf(stderr, "%s: cannot run %s: %s\n", tool, w.command[0], std::strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

inline bool reaped(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Ends the command's group: it is given `grace` to end by itself, then 2 s
// after SIGTERM, then SIGKILL.
inline void end(pid_t pid, std::chrono::milliseconds grace = 0ms)
{
    auto giveUp = Clock::now() + grace;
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

// The screen the display names, its channels checked; nothing, with a line
// from `tool`, when the screen is not a 24- or 32-bit TrueColor one.
inline const xcb_screen_t* screenOf(const char* tool, xcb_connection_t* c, int screenNumber, Channels& channels)
{
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t& screen = *screens.data;
    std::optional<Channels> found = channelsOf(xcb_get_setup(c), screen);
    if (!found) {
        std::fprintf(stderr, "%s: the screen is not a 24- or 32-bit TrueColor one\n", tool);
        return nullptr;
    }
    channels = *found;
    return &screen;
}

} // namespace pixelwatch
