// The saver on screens other than one plain monitor: on a desktop of two
// monitors it shows on the primary one and locks them all; inside a window
// another screen locker hands it (XSCREENSAVER_WINDOW) it shows only there
// and locks nothing.
#include "launch.h"
#include "xprobe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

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

    // So is the part of the screen that no monitor shows, and a monitor
    // added there while the saver runs.
    EXPECT_TRUE(probe->allBlack(spare)) << "the part of the screen that no monitor shows shows the desktop";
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

// A host that grows or shrinks is still the screen: the saver covers all of
// it, black around the photo centred in its new size.
TEST_F(OnAnXServer, InsideAHostWindowThatChangesSizeTheSaverCoversItAll)
{
    Probe probe(display());
    const lumen::Point origin{10, 20};
    xcb_window_t window = probe.hostWindow(Rect::fromSize(origin, {800, 600}), 0x808080);
    std::map<std::string, std::string> env = environment();
    env["XSCREENSAVER_WINDOW"] = std::to_string(window);
    Running saver = start({"/s"}, env);
    ASSERT_TRUE(eventually([&] { return shows(probe, photo301Centred(origin, {800, 600})); }, patience))
        << "photo 301 is not centred in the window";

    for (lumen::Size size : {lumen::Size{1000, 700}, lumen::Size{700, 500}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        // Centred as the saver centres: half the window less half the photo.
        const lumen::Point at{size.width / 2 - 640 / 2, size.height / 2 - 456 / 2};
        lumen::Surface expected(size.width, size.height);
        for (int y = 0; y < 456; ++y)
            for (int x = 0; x < 640; ++x)
                expected.set(at.x + x, at.y + y, photo301Pixel(x, y));
        auto asked = SteadyClock::now();
        probe.resize(window, size);
        EXPECT_TRUE(eventually([&] { return probe.read(Rect::fromSize(origin, size)).pixels() == expected.pixels(); },
                               patience))
            << "the window does not show photo 301 centred on black, and nothing else";
        std::printf("%dx%d host drawn whole after %ld ms\n", size.width, size.height,
                    long(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - asked).count()));
    }
    stop(saver);
}

// Windows that cannot be a host end the program at once, saying why: one
// that does not exist, and the root window of any of the display's screens
// (which would be the whole screen, shown in with no lock).
class OnATwoScreenServer : public OnAnXServer {
protected:
    Xvfb::Options serverOptions() const override { return {1024, 768, 24, {"-screen", "1", "800x600x24"}, 90}; }
};

TEST_F(OnATwoScreenServer, AHostWindowThatIsNoProgramsWindowEndsAtOnceWithExitCode2)
{
    Probe probe(display());
    std::vector<xcb_window_t> roots = probe.roots();
    ASSERT_EQ(roots.size(), 2u);
    struct Case {
        std::string id;
        const char* said;
    };
    const Case cases[] = {{"0x7fffff0", "no window"},
                          {"4000000000", "no window"},
                          {std::to_string(roots[0]), "root window"},
                          {std::to_string(roots[1]), "root window"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::map<std::string, std::string> env = environment();
        env["XSCREENSAVER_WINDOW"] = c.id;
        auto began = SteadyClock::now();
        Finished f = finish(start({"/s"}, env), 10s);
        EXPECT_EQ(f.exitCode, 2) << f.errors;
        EXPECT_EQ(std::count(f.errors.begin(), f.errors.end(), '\n'), 1) << f.errors;
        EXPECT_NE(f.errors.find("XSCREENSAVER_WINDOW"), std::string::npos) << f.errors;
        EXPECT_NE(f.errors.find(c.said), std::string::npos) << f.errors;
        EXPECT_LT(SteadyClock::now() - began, 5s);
        EXPECT_TRUE(probe.windows().empty()) << "it showed a window";
    }
}

// An X server whose screen is not of 24 bits, where the configuration
// dialog is to show in the screen's colours and work as anywhere.
class OnAScreenOfOtherColours : public OnAnXServer {
protected:
    // Waits for the configuration dialog, the program's one window, and
    // gives its frame.
    void awaitConfiguration(Rect& frame) const
    {
        ASSERT_TRUE(xdotool(display(), {"search", "--sync", "--name", "^Lumenfolio$"}));
        Probe probe(display());
        std::vector<xcb_window_t> windows = probe.windows();
        ASSERT_EQ(windows.size(), 1u);
        frame = probe.frame(windows.front());
    }

    // Types 25 into the dialog's delay and presses Return: the program ends
    // with 1, and the delay is stored.
    void setSpeedTo25(Running& configure) const
    {
        ASSERT_TRUE(xdotool(display(), {"key", "--delay", "50", "2", "5", "Return"}));
        Finished f = finish(configure, 10s);
        EXPECT_EQ(f.exitCode, 1) << f.errors;
        std::ifstream in(home.path() / "control.ini", std::ios::binary);
        std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(settings.find("Speed=25"), std::string::npos) << settings;
    }
};

// A 256-colour X server: a PseudoColor screen of 8 bits per pixel.
class OnA256ColourServer : public OnAScreenOfOtherColours {
protected:
    Xvfb::Options serverOptions() const override { return {1024, 768, 8, {}, 90}; }
};

namespace {

// The area both photos cover when centred on a 1024 × 768 screen, and what
// it shows with each of them: the photo exactly, black around it.
constexpr Rect bothPhotos{192, 144, 832, 624};

lumen::Surface expectedWith(std::uint16_t id)
{
    lumen::Size size = photoSize(id);
    // Centred as the saver centres: half the screen less half the photo.
    lumen::Point at{1024 / 2 - size.width / 2 - bothPhotos.left, 768 / 2 - size.height / 2 - bothPhotos.top};
    lumen::Surface s(bothPhotos.width(), bothPhotos.height());
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            s.set(at.x + x, at.y + y, photoPixel(id, x, y));
    return s;
}

} // namespace

TEST_F(OnA256ColourServer, EachPhotoShowsInItsOwnColoursAndNoFrameMixesTwo)
{
    std::ofstream(home.path() / "control.ini") << "[ScreenSaver.Lumenfol]\nSpeed=5\n";
    const lumen::Surface with301 = expectedWith(301), with302 = expectedWith(302),
                         black(bothPhotos.width(), bothPhotos.height());
    Running saver = start({"/s"}, environment());
    Probe probe(display());
    ASSERT_TRUE(eventually([&] { return probe.read(bothPhotos).pixels() == with301.pixels(); }, patience))
        << "photo 301 never showed in its own colours";
    auto shown = SteadyClock::now();

    // Across the change every picture is one photo or the other, or black
    // between them: never one photo's pixels in the other's colours.
    std::this_thread::sleep_until(shown + 4500ms);
    int frames = 0, mixed = 0;
    bool changed = false;
    while (!changed && SteadyClock::now() - shown < 5s + patience) {
        lumen::Surface now = probe.read(bothPhotos);
        ++frames;
        changed = now.pixels() == with302.pixels();
        mixed += !changed && now.pixels() != with301.pixels() && now.pixels() != black.pixels();
    }
    EXPECT_TRUE(changed) << "photo 302 never showed in its own colours";
    EXPECT_EQ(mixed, 0) << "of " << frames << " pictures taken across the change";
    stop(saver);
}

TEST_F(OnA256ColourServer, TheConfigurationDialogOpensInItsColoursAndWorks)
{
    if (xdotoolMissing())
        GTEST_SKIP() << "xdotool is not installed, so there is no way to type";
    Running configure = start({"/c"}, environment());
    Rect frame;
    ASSERT_NO_FATAL_FAILURE(awaitConfiguration(frame));
    Probe probe(display());
    // The navy caption, the white face, the grey buttons, in their colours.
    ASSERT_TRUE(eventually([&] { return probe.at({frame.left + frame.width() / 2, frame.top + 4}) == 0x000080; },
                           patience));
    EXPECT_EQ(probe.at({frame.left + 6, frame.bottom - 6}), 0xFFFFFFu);
    setSpeedTo25(configure);
}

// High-colour X servers: TrueColor screens of 16 bits (5-6-5) and 15 bits
// (5-5-5), as VNC servers and remote desktops run. Each channel shows as
// the nearest of the screen's levels: within half a level (4 of 255 in 5
// bits, 2 in 6, and the reading's own rounding) of the photo's colours.
struct HighColour {
    int depth;
    int tolerance[3]; // red, green, blue
};

void PrintTo(const HighColour& h, std::ostream* out) { *out << h.depth << " bits"; }

class OnAHighColourServer : public OnAScreenOfOtherColours, public ::testing::WithParamInterface<HighColour> {
protected:
    Xvfb::Options serverOptions() const override { return {1024, 768, GetParam().depth, {}, 90}; }

    // How many pixels of `area` (screen coordinates) show a colour further
    // from `expected` (area coordinates) than a channel's tolerance, and
    // the first of them.
    std::string wrongPixels(const Probe& probe, Rect area, const lumen::Surface& expected) const
    {
        const int* tolerance = GetParam().tolerance;
        const lumen::Surface shown = probe.read(area);
        int wrong = 0;
        char first[96] = {};
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const lumen::Pixel got = shown.at(x, y), want = expected.at(x, y);
                const int apart[] = {int(lumen::redOf(got)) - int(lumen::redOf(want)),
                                     int(lumen::greenOf(got)) - int(lumen::greenOf(want)),
                                     int(lumen::blueOf(got)) - int(lumen::blueOf(want))};
                bool near = true;
                for (int c = 0; c < 3; ++c)
                    near = near && std::abs(apart[c]) <= tolerance[c];
                if (!near && wrong++ == 0)
                    std::snprintf(first, sizeof first, "; first at (%d, %d): 0x%06x, not 0x%06x", area.left + x,
                                  area.top + y, got, want);
            }
        return wrong == 0 ? std::string() : std::to_string(wrong) + " pixels wrong" + first;
    }

    // Whether `p` (screen coordinates) shows `colour`, within the tolerance.
    bool showsNear(const Probe& probe, lumen::Point p, lumen::Pixel colour) const
    {
        return wrongPixels(probe, Rect::fromSize(p, {1, 1}), lumen::Surface(1, 1, colour)).empty();
    }
};

INSTANTIATE_TEST_SUITE_P(Depths, OnAHighColourServer,
                         ::testing::Values(HighColour{16, {4, 2, 4}}, HighColour{15, {4, 4, 4}}),
                         [](const auto& info) { return std::to_string(info.param.depth) + "Bits"; });

// The photo in its colours, centred on black; a key brings the password
// prompt, drawn in its colours over the photo; the password wakes the saver.
TEST_P(OnAHighColourServer, TheSlideshowShowsThePhotoAndThePasswordWakesIt)
{
    if (xdotoolMissing())
        GTEST_SKIP() << "xdotool is not installed, so there is no way to type";
    protectWith(home, "secret");
    Running saver = start({"/s"}, environment());
    Probe probe(display());
    // The photo's middle, its corners, and black around it.
    const lumen::Surface expected = expectedWith(301);
    const Rect middle{1024 / 2 - 64, 768 / 2 - 64, 1024 / 2 + 64, 768 / 2 + 64};
    lumen::Surface middleExpected(middle.width(), middle.height());
    for (int y = 0; y < middle.height(); ++y)
        for (int x = 0; x < middle.width(); ++x)
            middleExpected.set(x, y, expected.at(middle.left - bothPhotos.left + x, middle.top - bothPhotos.top + y));
    std::string wrong;
    EXPECT_TRUE(eventually([&] { return (wrong = wrongPixels(probe, middle, middleExpected)).empty(); }, patience))
        << "the photo's middle: " << wrong;
    for (const Spot& s : photo301Centred({0, 0}, {1024, 768}))
        EXPECT_TRUE(showsNear(probe, {s.x, s.y}, s.colour)) << "at (" << s.x << ", " << s.y << ")";

    ASSERT_TRUE(xdotool(display(), {"key", "a"}));
    std::optional<Rect> prompt;
    ASSERT_TRUE(eventually(
        [&] {
            for (const Probe::WindowInfo& w : probe.overrideRedirectShown())
                if (w.frame != Rect{0, 0, 1024, 768})
                    prompt = w.frame;
            return prompt.has_value();
        },
        patience))
        << "the prompt never came up";
    // Its navy caption and white face.
    const lumen::Point caption{prompt->left + prompt->width() / 2, prompt->top + 4};
    EXPECT_TRUE(eventually([&] { return showsNear(probe, caption, 0x000080); }, patience));
    EXPECT_TRUE(showsNear(probe, {prompt->left + 6, prompt->bottom - 6}, 0xFFFFFF));

    ASSERT_TRUE(xdotool(display(), {"type", "--delay", "20", "secret"}));
    ASSERT_TRUE(xdotool(display(), {"key", "Return"}));
    Finished f = finish(saver, 10s);
    EXPECT_EQ(f.exitCode, 0) << f.errors;
    EXPECT_TRUE(f.errors.empty()) << f.errors;
}

TEST_P(OnAHighColourServer, TheConfigurationDialogOpensInItsColoursAndWorks)
{
    if (xdotoolMissing())
        GTEST_SKIP() << "xdotool is not installed, so there is no way to type";
    Running configure = start({"/c"}, environment());
    Rect frame;
    ASSERT_NO_FATAL_FAILURE(awaitConfiguration(frame));
    Probe probe(display());
    // The navy caption, the white face, the grey face of the OK button.
    ASSERT_TRUE(eventually([&] { return showsNear(probe, {frame.left + frame.width() / 2, frame.top + 4}, 0x000080); },
                           patience));
    EXPECT_TRUE(showsNear(probe, {frame.left + 6, frame.bottom - 6}, 0xFFFFFF));
    EXPECT_TRUE(showsNear(probe, {frame.right - 30, frame.top + 40}, 0xC0C0C0));
    setSpeedTo25(configure);
}
