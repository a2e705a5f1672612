// The saver on screens other than one plain monitor: on a desktop of two
// monitors it shows on the primary one and locks them all; inside a window
// another screen locker hands it (XSCREENSAVER_WINDOW) it shows only there
// and locks nothing.
#include "launch.h"
#include "xprobe.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace lumen::test;
using lumen::Rect;
using SteadyClock = std::chrono::steady_clock;

// Where photo 301 lies when centred on a screen of `size` whose top-left
// corner is at `origin` of the root, and what the screen shows there.
struct Spot {
    int x, y;
    std::uint32_t colour;
};

std::vector<Spot> photo301Centred(lumen::Point origin, lumen::Size size)
{
    const int left = origin.x + (size.width - 640) / 2, top = origin.y + (size.height - 456) / 2;
    return {{left, top, photo301Pixel(0, 0)},
            {left + 639, top, photo301Pixel(639, 0)},
            {left, top + 455, photo301Pixel(0, 455)},
            {left + 320, top + 228, photo301Pixel(320, 228)},
            {left - 1, top, 0},
            {left + 640, top + 455, 0},
            {origin.x, origin.y, 0},
            {origin.x + size.width - 1, origin.y + size.height - 1, 0}};
}

bool shows(const Probe& probe, const std::vector<Spot>& spots)
{
    return std::all_of(spots.begin(), spots.end(), [&](const Spot& s) { return probe.at({s.x, s.y}) == s.colour; });
}

// Two 1024 × 768 monitors side by side, the right one primary, on a screen
// with room on the right for a third; the desktop under them is white.
class OnTwoMonitors : public OnAnXServer {
protected:
    static constexpr Rect left{0, 0, 1024, 768};
    static constexpr Rect primary{1024, 0, 2048, 768};
    static constexpr Rect spare{2048, 0, 3072, 768};

    Xvfb::Options serverOptions() const override { return {3072, 768, 24, {}, 90}; }

    void SetUp() override
    {
        OnAnXServer::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (xdotoolMissing() || !onPath("xrandr"))
            GTEST_SKIP() << "xdotool and xrandr are needed to type and to set monitors";
        probe = std::make_unique<Probe>(display());
        probe->hostWindow({0, 0, 3072, 768}, 0xFFFFFF);
        probe->setMonitor({"RIGHT", primary, true}, true);
        probe->setMonitor({"LEFT", left});
    }

    std::optional<Probe::WindowInfo> shownAt(Rect frame) const
    {
        for (const Probe::WindowInfo& w : probe->overrideRedirectShown())
            if (w.frame == frame)
                return w;
        return std::nullopt;
    }

    std::unique_ptr<Probe> probe;
};

} // namespace

TEST_F(OnTwoMonitors, TheSaverShowsOnThePrimaryMonitorAndBlacksOutTheOthers)
{
    Running saver = start({"/s"}, environment());
    const std::vector<Spot> photo = photo301Centred(primary.origin(), primary.size());
    EXPECT_TRUE(eventually([&] { return shows(*probe, photo); }, patience)) << "photo 301 is not centred on the primary monitor";
    EXPECT_TRUE(eventually([&] { return probe->allBlack(left); }, patience)) << "the other monitor shows the desktop";
    EXPECT_FALSE(probe->canGrabKeyboard());
    EXPECT_FALSE(probe->canGrabPointer());

    // The cover puts itself back as the saver's window does.
    std::optional<Probe::WindowInfo> cover = shownAt(left);
    ASSERT_TRUE(cover);
    probe->unmap(cover->id);
    EXPECT_TRUE(eventually([&] { return shownAt(left) && probe->allBlack(left); }, patience))
        << "the cover did not come back";

    // A monitor added while the saver runs is covered too.
    ASSERT_FALSE(probe->allBlack(spare));
    probe->setMonitor({"SPARE", spare});
    EXPECT_TRUE(eventually([&] { return probe->allBlack(spare); }, patience)) << "the new monitor shows the desktop";
    EXPECT_TRUE(shows(*probe, photo));

    // Keys go to the saver, not to another client's focused window.
    probe->showFocusedWindow();
    ASSERT_TRUE(xdotool(display(), {"key", "a"}));
    Finished f = finish(saver, 10s);
    EXPECT_EQ(f.exitCode, 0) << f.errors;
    EXPECT_EQ(probe->keysReceived(), 0) << "keys reached another client";
}

// Inside another locker's window: the window is the screen, nothing is
// grabbed or drawn elsewhere, and SIGTERM, with which that locker ends its
// display modules, ends the saver at once (by the signal's default action).
TEST_F(OnAnXServer, InsideAnotherLockersWindowTheSaverShowsThereAndLocksNothing)
{
    Probe probe(display());
    const Rect host{200, 100, 840, 580};
    const std::uint32_t grey = 0x808080;
    xcb_window_t window = probe.hostWindow(host, grey);
    const lumen::Surface before = probe.read({0, 0, 1024, 768});

    std::map<std::string, std::string> env = environment();
    env["XSCREENSAVER_WINDOW"] = std::to_string(window);
    Running saver = start({"/s"}, env);
    const std::vector<Spot> photo = photo301Centred(host.origin(), host.size());
    EXPECT_TRUE(eventually([&] { return shows(probe, photo); }, patience)) << "photo 301 is not centred in the window";
    EXPECT_TRUE(probe.canGrabKeyboard()) << "the saver took the keyboard";
    EXPECT_TRUE(probe.canGrabPointer()) << "the saver took the pointer";
    EXPECT_EQ(probe.windows(), std::vector<xcb_window_t>{window}) << "the saver made windows outside the host";
    const lumen::Surface after = probe.read({0, 0, 1024, 768});
    int changed = 0;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            changed += !host.contains({x, y}) && after.at(x, y) != before.at(x, y);
    EXPECT_EQ(changed, 0) << "pixels outside the host window changed";

    auto asked = SteadyClock::now();
    kill(saver.pid, SIGTERM);
    Finished f = finish(saver, 5s);
    EXPECT_EQ(f.signal, SIGTERM) << "exit code " << f.exitCode << ": " << f.errors;
    EXPECT_LT(SteadyClock::now() - asked, 1s) << "SIGTERM did not end the saver at once";
    EXPECT_TRUE(probe.windows(window).empty());
}

TEST_F(OnAnXServer, AHostWindowThatDoesNotExistEndsAtOnceWithExitCode2)
{
    Probe probe(display());
    for (const char* id : {"0x7fffff0", "4000000000"}) {
        SCOPED_TRACE(id);
        std::map<std::string, std::string> env = environment();
        env["XSCREENSAVER_WINDOW"] = id;
        auto began = SteadyClock::now();
        Finished f = finish(start({"/s"}, env), 10s);
        EXPECT_EQ(f.exitCode, 2) << f.errors;
        EXPECT_EQ(std::count(f.errors.begin(), f.errors.end(), '\n'), 1) << f.errors;
        EXPECT_NE(f.errors.find("XSCREENSAVER_WINDOW"), std::string::npos) << f.errors;
        EXPECT_NE(f.errors.find("no window"), std::string::npos) << f.errors;
        EXPECT_LT(SteadyClock::now() - began, 5s);
        EXPECT_TRUE(probe.windows().empty()) << "it showed a window";
    }
}
