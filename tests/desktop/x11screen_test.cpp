// The desktop screen against a private X server: what it shows is read
// back from the server by a second client, input is typed with xdotool.

#include "display/xkbkeys.h"
#include "display/x11screen.h"
#include "display/x11wmhints.h"
#include "program/linux/names.h"
#include "slowlink.h"
#include "windowmanager.h"
#include "windows.h"
#include "xprobe.h"
#include "xvfb.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace lumen::display {
namespace {

using namespace std::chrono_literals;
using test::onPath;
using test::Probe;
using test::Xvfb;

// What the screen is given, in real time, to show what it was asked to.
bool eventually(const std::function<bool()>& condition) { return test::eventually(condition, 3s); }

// Whether two colours differ by at most `tolerance` in every channel.
bool near(Pixel a, Pixel b, int tolerance)
{
    auto apart = [](unsigned x, unsigned y) { return x > y ? int(x - y) : int(y - x); };
    return apart(redOf(a), redOf(b)) <= tolerance && apart(greenOf(a), greenOf(b)) <= tolerance
        && apart(blueOf(a), blueOf(b)) <= tolerance;
}

// Whether the screen shows `part` of `surface` with the surface's origin at
// `origin`; on a screen of fewer levels than 256 a channel, each channel
// within `tolerance`.
::testing::AssertionResult shows(const Probe& probe, Point origin, const Surface& surface, Rect part,
                                 int tolerance = 0)
{
    Surface shown = probe.read(part.offset(origin.x, origin.y));
    int wrong = 0;
    std::ostringstream first;
    for (int y = part.top; y < part.bottom; ++y)
        for (int x = part.left; x < part.right; ++x)
            if (Pixel got = shown.at(x - part.left, y - part.top);
                !near(got, surface.at(x, y), tolerance) && wrong++ == 0)
                first << std::hex << "at surface (" << std::dec << x << "," << y << ") the screen shows 0x" << std::hex
                      << got << " instead of 0x" << surface.at(x, y);
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels wrong; first " << first.str();
}

::testing::AssertionResult eventuallyShows(const Probe& probe, Point origin, const Surface& surface, Rect part,
                                           int tolerance = 0)
{
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    eventually([&] { return bool(result = shows(probe, origin, surface, part, tolerance)); });
    return result;
}

// A surface whose colour depends on the column, the row and the seed, so that a copy shifted by
// some pixels, or taken from another surface, shows up as wrong. With seed 1 the pixel at (2,3) is
// made from red 2*3+1 = 7, green 3*5+7 = 22 and blue (2^3)+13 = 14.
Surface patterned(Size size, unsigned seed)
{
    Surface s(size.width, size.height);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            s.set(x, y, rgb(unsigned(x) * 3 + seed, unsigned(y) * 5 + seed * 7, unsigned(x ^ y) + seed * 13));
    return s;
}

// The result holds the address of `pixels`, not a copy. The surface has to live as long as the
// window is presented, and a test that changes the surface can present the same ScreenWindow again
// to show the new contents.
ScreenWindow windowOf(std::uint32_t id, Rect frame, const Surface& pixels, bool topmost = false,
                      std::string title = "Lumenfolio")
{
    return {id, frame, topmost, &pixels, std::move(title)};
}

class X11ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { startWith(serverOptions()); }

    virtual Xvfb::Options serverOptions() const { return {}; }
    // What else runs on the server before the screen connects.
    virtual void serverStarted() {}

    void startWith(const Xvfb::Options& options)
    {
        if (!Xvfb::installed())
            GTEST_SKIP() << "Xvfb is not installed, so there is no X server to test against";
        std::string error;
        server = Xvfb::start(options, &error);
        ASSERT_TRUE(server) << error;
        serverStarted();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string& program = program::saverNames().command;
        screen = X11Screen::open({.displayName = server->display().c_str(), .windowInstance = program,
                                  .windowClass = program},
                                 clock, &error);
        ASSERT_TRUE(screen) << error;
        probe = std::make_unique<Probe>(server->display());
    }

    void present(std::initializer_list<ScreenWindow> stack, std::initializer_list<Damage> damage = {})
    {
        // The spans look into the arrays behind the braced lists, which live only until the
        // calling statement ends. They serve for the length of this call and no longer.
        screen->present(std::span(stack.begin(), stack.size()), std::span(damage.begin(), damage.size()));
    }

    // Lets the screen answer what the server sent meanwhile; returns the input.
    std::vector<InputEvent> settle(Tick forMs = 150)
    {
        // The deadline is counted from the call and not from the latest event: with 150 ms, events
        // at 20 and 90 ms still leave the end at 150. The tests call this also when they expect no
        // input, because the screen answers exposures and other news from the server while it
        // waits.
        std::vector<InputEvent> input;
        Tick until = clock.now() + forMs;
        while (auto event = screen->waitForInput(until))
            input.push_back(*event);
        return input;
    }

    // Runs xdotool on the test's server.
    void xdotool(const std::string& arguments)
    {
        std::string command = "DISPLAY=" + server->display() + " xdotool " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Members are destroyed from the last to the first: the probe and the screen disconnect before
    // the server is stopped, and the clock, which was handed to the screen, outlives it.
    RealClock clock;
    std::unique_ptr<Xvfb> server;
    std::unique_ptr<X11Screen> screen;
    std::unique_ptr<Probe> probe;
};

// ---------------------------------------------------------- private servers

// A server that ends at once on a display nobody holds (one that lost the
// display to another server gone since) is no reason to give up: the next
// display is tried. One that ends at once wherever it runs is reported.
TEST(PrivateServer, OneThatEndsAtOnceIsTriedAgainOnTheNextDisplay)
{
    if (!Xvfb::installed())
        GTEST_SKIP() << "Xvfb is not installed, so there is no X server to test against";
    std::string real;
    if (FILE* where = ::popen("command -v Xvfb", "r")) {
        char line[4096] = {};
        if (std::fgets(line, sizeof line, where))
            real.assign(line, std::strcspn(line, "\n"));
        ::pclose(where);
    }
    ASSERT_FALSE(real.empty());
    char pattern[] = "/tmp/lumen-xvfb-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (dir.string() + ":" + path).c_str(), 1);
    auto serverThat = [&](const std::string& body) {
        std::ofstream(dir / "Xvfb") << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(dir / "Xvfb", std::filesystem::perms::owner_all);
    };

    // It ends the first time only, as a server that lost a race does.
    serverThat("mkdir '" + (dir / "ended").string() + "' 2>/dev/null && exit 1\nexec '" + real + "' \"$@\"");
    // In the script mkdir is the switch that works once. The first run makes the directory and
    // exits with 1; the second finds it there, mkdir fails, and the script goes on to the real
    // server. The exec keeps the process, so the server runs as the very process that was started.
    std::string error;
    std::unique_ptr<Xvfb> server = Xvfb::start({}, &error);
    EXPECT_TRUE(std::filesystem::exists(dir / "ended")) << "the stand-in never ran";
    EXPECT_TRUE(server && server->running()) << error;
    server.reset();

    // Now no attempt can succeed, so start has to give up, and its message must carry the exit
    // status of the script.
    serverThat("exit 1");
    server = Xvfb::start({}, &error);
    EXPECT_FALSE(server);
    EXPECT_NE(error.find("ended at once (exit status 1)"), std::string::npos) << error;

    ::setenv("PATH", path.c_str(), 1);
    std::filesystem::remove_all(dir);
}

// ------------------------------------------------------------------ drawing

struct Transfer {
    const char* name;
    std::vector<std::string> arguments;
    bool sharedMemory;
    int depth = 24;
    // How far a channel may show from the surface's colour: none on a
    // screen of 8 bits a channel; on one of 5 bits a channel, half a level
    // of the 31 (4 of 255, 8.2 between levels).
    int tolerance = 0;
};

// GoogleTest finds this by its argument's type and uses it for the parameter in its messages;
// without it the structure would be printed as raw bytes.
void PrintTo(const Transfer& transfer, std::ostream* out) { *out << transfer.name; }

class DrawingTest : public X11ScreenTest, public ::testing::WithParamInterface<Transfer> {
protected:
    Xvfb::Options serverOptions() const override
    {
        Xvfb::Options options;
        options.arguments = GetParam().arguments;
        options.depth = GetParam().depth;
        return options;
    }

    ::testing::AssertionResult eventuallyShows(const Probe& probe, Point origin, const Surface& surface, Rect part)
    {
        return display::eventuallyShows(probe, origin, surface, part, GetParam().tolerance);
    }
    ::testing::AssertionResult shows(const Probe& probe, Point origin, const Surface& surface, Rect part)
    {
        return display::shows(probe, origin, surface, part, GetParam().tolerance);
    }
};

INSTANTIATE_TEST_SUITE_P(Transfers, DrawingTest,
                         ::testing::Values(Transfer{"SharedMemory", {}, true},
                                           Transfer{"Connection", {"-extension", "MIT-SHM"}, false},
                                           Transfer{"SharedMemory16Bits", {}, true, 16, 4},
                                           Transfer{"Connection16Bits", {"-extension", "MIT-SHM"}, false, 16, 4},
                                           Transfer{"SharedMemory15Bits", {}, true, 15, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DrawingTest, ShowsTheSurfaceExactlyAndCopiesOnlyDamage)
{
    // Makes sure that the way under test is the one in use. If the screen fell back to the
    // connection, both runs would test the same path and still pass.
    EXPECT_EQ(screen->usesSharedMemory(), GetParam().sharedMemory);
    const Point at{40, 30};
    Surface pixels = patterned({300, 200}, 1);
    ScreenWindow window = windowOf(1, Rect::fromSize(at, pixels.size()), pixels);
    present({window});
    ASSERT_TRUE(eventuallyShows(*probe, at, pixels, pixels.bounds()));

    // Two areas that do not touch are changed in the surface, but only the first is reported as
    // damage. The second must keep its old pixels on the screen, which is how a copy of more than
    // the damage would show.
    const Rect damaged{10, 10, 60, 40};
    const Rect undamaged{200, 100, 250, 150};
    // What the screen still has to show in the area that is changed but not reported.
    const Surface before = pixels;
    pixels.fill(damaged, rgb(255, 0, 0));
    pixels.fill(undamaged, rgb(0, 0, 255));
    present({window}, {{1, damaged}});
    EXPECT_TRUE(eventuallyShows(*probe, at, pixels, damaged));
    EXPECT_TRUE(shows(*probe, at, before, undamaged)) << "only damaged areas are copied";

    // Damage reaching past the surface is cut at its edges.
    const Rect besideWindow{340, 30, 400, 260};
    // The window covers x 40 to 340 and y 30 to 230, so this strip begins exactly at its right
    // edge and reaches 30 rows below its bottom. It is read before the oversized damage is
    // presented, to compare with afterwards.
    const Surface beside = probe->read(besideWindow);
    // Cut at the surface's size of 300x200, the damage becomes {190,90,300,200}. That includes the
    // area left stale above, so after this the whole surface has to match again.
    present({window}, {{1, {190, 90, 900, 900}}});
    EXPECT_TRUE(eventuallyShows(*probe, at, pixels, pixels.bounds()));
    EXPECT_TRUE(shows(*probe, besideWindow.origin(), beside, beside.bounds()));
    EXPECT_FALSE(screen->connectionLost());
}

TEST_P(DrawingTest, CopiesMoreDamageInOnePresentThanTheScreenHolds)
{
    Surface pixels = patterned({800, 600}, 8);
    ScreenWindow window = windowOf(1, pixels.bounds(), pixels);
    present({window});
    ASSERT_TRUE(eventuallyShows(*probe, {0, 0}, pixels, pixels.bounds()));

    // Assigned into the same object, so the pointer inside `window` now leads to the new pattern
    // and `window` need not be made again.
    pixels = patterned({800, 600}, 9);
    // The three wide bands are 240,000 pixels each and overlap, and the small square adds 100:
    // 720,100 pixels to copy, against 480,000 on the whole 800x600 screen. Room reckoned by the
    // size of the screen would run out within this one call.
    present({window}, {{1, {0, 0, 800, 300}}, {1, {0, 150, 800, 450}}, {1, {0, 300, 800, 600}}, {1, {10, 10, 20, 20}}});
    EXPECT_TRUE(eventuallyShows(*probe, {0, 0}, pixels, pixels.bounds()));
}

// A window of more bytes than the shared memory holds goes through it in
// bands; an area filled with one value is filled by the server.
TEST_P(DrawingTest, CopiesAWindowLargerThanTheSharedMemoryAndFillsSolidAreasOnTheServer)
{
    // 1200x1000 pixels, of which the 800x600 screen shows only the middle. A surface point lies
    // 200 further left and up on the screen, so the visible part is {200,200,1000,800} in the
    // surface's coordinates, the area compared below.
    const Rect frame{-200, -200, 1000, 800};
    Surface pixels = patterned(frame.size(), 10);
    ScreenWindow window = windowOf(1, frame, pixels);
    present({window});
    ASSERT_TRUE(eventuallyShows(*probe, frame.origin(), pixels, {200, 200, 1000, 800}));

    const Rect filled{300, 250, 700, 500};
    pixels.fill(filled, rgb(10, 200, 30));
    // The damage names the colour that the surface itself holds throughout the area. The two have
    // to agree, since the picture is compared with the surface whichever way it was drawn.
    present({window}, {{1, filled, rgb(10, 200, 30)}});
    EXPECT_TRUE(eventuallyShows(*probe, frame.origin(), pixels, {200, 200, 1000, 800}));
}

TEST_P(DrawingTest, RedrawsWhatAnotherWindowHadCovered)
{
    const Point at{100, 100};
    Surface pixels = patterned({300, 200}, 2);
    present({windowOf(1, Rect::fromSize(at, pixels.size()), pixels)});
    ASSERT_TRUE(eventuallyShows(*probe, at, pixels, pixels.bounds()));

    // Another client's white square, wholly inside the window. Waiting until white is seen at
    // (160,160) makes sure that the window's pixels there are really lost before the square goes
    // away.
    xcb_window_t other = probe->cover({150, 150, 250, 250}, rgb(255, 255, 255));
    ASSERT_TRUE(eventually([&] { return probe->at({160, 160}) == rgb(255, 255, 255); }));
    probe->destroy(other);
    // Nothing is presented again after the square is gone: the screen has to redraw by itself from
    // the server's exposure, and it gets the chance to do so only while it waits for input.
    settle();
    EXPECT_TRUE(eventuallyShows(*probe, at, pixels, pixels.bounds()));
}

TEST_P(DrawingTest, ShowsWindowsLargerThanTheScreen)
{
    // Two windows of more pixels than the screen has, in one present.
    const Rect frame{-100, -50, 900, 650};
    Surface lower = patterned({1000, 700}, 3);
    Surface upper = patterned({1000, 700}, 4);
    ScreenWindow a = windowOf(1, frame, lower);
    ScreenWindow b = windowOf(2, frame, upper);
    // The list runs from the top of the stack to the bottom, so `b`, with the pixels of `upper`,
    // is the one to be seen. Each window has 700,000 pixels, more than the 480,000 of the screen.
    present({b, a});
    EXPECT_TRUE(eventuallyShows(*probe, frame.origin(), upper, {100, 50, 900, 650}));

    // Raised, the lower window is redrawn from what the server exposes.
    present({a, b});
    // The second present brings no damage, only another order. What `lower` now shows comes from
    // answering the exposure, hence the wait before looking.
    settle();
    EXPECT_TRUE(eventuallyShows(*probe, frame.origin(), lower, {100, 50, 900, 650}));
}

// A server whose single picture is 4096*2304 pixels, which is 36 MiB at four bytes a pixel, and
// which has no shared memory to pass it through.
class LargeScreenTest : public X11ScreenTest {
protected:
    Xvfb::Options serverOptions() const override
    {
        Xvfb::Options options;
        options.width = 4096;
        options.height = 2304;
        options.arguments = {"-extension", "MIT-SHM"};
        return options;
    }
};

// Without shared memory a whole 4096x2304 screen is more than one request
// may carry, so it has to go in bands.
TEST_F(LargeScreenTest, SplitsCopiesToFitTheRequestLength)
{
    ASSERT_FALSE(screen->usesSharedMemory());
    Surface pixels = patterned({4096, 2304}, 5);
    present({windowOf(1, pixels.bounds(), pixels)});
    EXPECT_TRUE(eventuallyShows(*probe, {0, 0}, pixels, pixels.bounds()));
    // xcb closes the connection when a request is longer than the server takes. A band cut too
    // large would therefore show here as a lost connection, besides the missing pixels.
    EXPECT_FALSE(screen->connectionLost());
}

// A 256-colour (PseudoColor) server, and a screen that reaches it through a
// slow link: a present's pixels then come in a put-image request that the
// server takes in many reads, serving every client it is not held from in
// between.
class PaletteScreenTest : public X11ScreenTest {
protected:
    Xvfb::Options serverOptions() const override
    {
        Xvfb::Options options;
        options.width = 1024;
        options.height = 768;
        options.depth = 8;
        options.arguments = {"-extension", "MIT-SHM"};
        return options;
    }

    void SetUp() override
    {
        X11ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string error;
        link = test::SlowLink::open(server->number(), &error);
        ASSERT_TRUE(link) << error;
        const std::string& program = program::saverNames().command;
        screen = X11Screen::open({.displayName = link->display().c_str(), .windowInstance = program,
                                  .windowClass = program},
                                 clock, &error);
        ASSERT_TRUE(screen) << error;
    }

    void TearDown() override { screen.reset(); }

    std::unique_ptr<test::SlowLink> link;
};

// Two photos, each of entries of its own (the first 0 to 127, the second
// 128 to 255) and with a palette of its own: through the other's palette a
// photo shows colours of neither.
struct PalettePhoto {
    Surface pixels;
    std::array<Pixel, 256> palette;
    Surface colours; // what the screen shows of it through its palette
};

PalettePhoto palettePhoto(Size size, bool second)
{
    PalettePhoto photo{Surface(size.width, size.height), {}, Surface(size.width, size.height)};
    for (unsigned e = 0; e < 256; ++e)
        photo.palette[e] = second ? rgb(0, e, 0x80) : rgb(e, 0, 0x40);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            Pixel entry = Pixel((x / 4 + y) % 128) + (second ? 128 : 0);
            photo.pixels.set(x, y, entry);
            photo.colours.set(x, y, photo.palette[entry]);
        }
    return photo;
}

// New colours and the pixels drawn in them reach the server together: a
// client that holds the server while it reads the colours and the pixels,
// as a screenshot does, sees one photo or the other, never one photo's
// pixels in the other's colours.
TEST_F(PaletteScreenTest, NoClientSeesOnePhotosPixelsInTheOthersColours)
{
    ASSERT_FALSE(screen->usesSharedMemory());
    const Rect frame{0, 0, 640, 480}, sampled{0, 236, 640, 244};
    const PalettePhoto photos[] = {palettePhoto(frame.size(), false), palettePhoto(frame.size(), true)};
    auto show = [&](const PalettePhoto& photo) {
        screen->setPalette(photo.palette);
        present({windowOf(1, frame, photo.pixels)}, {Damage{1, frame}});
    };
    show(photos[0]);
    ASSERT_TRUE(eventuallyShows(*probe, {0, 0}, photos[0].colours, frame));

    // Which photo a picture of `sampled` (whole rows) shows: 0, 1, or -1
    // for neither.
    auto photoIn = [&](const Surface& shown) {
        for (int p = 0; p < 2; ++p)
            if (std::equal(shown.pixels().begin(), shown.pixels().end(), photos[p].colours.row(sampled.top)))
                return p;
        return -1;
    };
    std::atomic<bool> changing = true;
    std::atomic<int> pictures[3] = {}; // of neither, of the first, of the second photo
    std::thread reader([&] {
        while (changing)
            ++pictures[photoIn(probe->read(sampled)) + 1];
    });
    // Each photo is seen before the next comes.
    const int changes = 6;
    int change = 1;
    for (; change <= changes; ++change) {
        std::atomic<int>& seen = pictures[change % 2 + 1];
        const int before = seen;
        show(photos[change % 2]);
        if (!eventually([&] { return seen > before; }))
            break;
    }
    changing = false;
    reader.join();
    EXPECT_GT(change, changes) << "change " << change << " was never seen";
    EXPECT_EQ(pictures[0], 0) << "of " << pictures[0] + pictures[1] + pictures[2] << " pictures taken across "
                              << changes << " changes";
}

// ------------------------------------------------------------ windows

TEST_F(X11ScreenTest, WindowsTellTheDesktopWhatTheyAre)
{
    Surface dialogPixels = patterned({200, 100}, 6);
    Surface coverPixels = patterned({800, 600}, 7);
    present({windowOf(2, {0, 0, 800, 600}, coverPixels, true),
             windowOf(1, Rect::fromSize({50, 60}, {200, 100}), dialogPixels, false, "Caf\xE9 \x80")});
    EXPECT_TRUE(eventuallyShows(*probe, {0, 0}, coverPixels, coverPixels.bounds()));

    // The probe lists windows from the bottom of the stack upwards, the opposite of the order they
    // are presented in. The dialog was presented second, beneath the cover, and so comes first
    // here.
    std::vector<xcb_window_t> windows = probe->windows();
    ASSERT_EQ(windows.size(), 2u);
    xcb_window_t dialog = windows[0];
    xcb_window_t cover = windows[1];

    // A topmost window is made override-redirect, which tells a window manager to leave it alone:
    // nothing frames, moves or restacks it but the program. The ordinary dialog is not, so that a
    // window manager can manage it.
    EXPECT_TRUE(probe->overrideRedirect(cover));
    EXPECT_TRUE(probe->viewable(cover));
    EXPECT_EQ(probe->frame(cover), (Rect{0, 0, 800, 600}));

    EXPECT_FALSE(probe->overrideRedirect(dialog));
    EXPECT_EQ(probe->frame(dialog), (Rect{50, 60, 250, 160}));
    // In the first word the flag 2 says that the decorations field counts; that field is the third
    // word, and its 0 asks for no frame and no title bar.
    EXPECT_EQ(probe->words(dialog, "_MOTIF_WM_HINTS"), (std::vector<std::uint32_t>{2, 0, 0, 0, 0}))
        << "no decorations";
    // The length is given because the value holds zero bytes, at which a plain string would stop:
    // twice eight letters, each with its terminating zero, make 18.
    EXPECT_EQ(probe->property(dialog, "WM_CLASS").first, std::string("morvante\0morvante\0", 18));
    // The title is given as Windows ANSI bytes, where 0x80 is the euro sign. The type STRING is
    // Latin-1, which has the e acute but no euro, so a question mark stands in for it. The UTF-8
    // name below keeps both: C3 A9 and E2 82 AC.
    EXPECT_EQ(probe->property(dialog, "WM_NAME"), std::make_pair(std::string("Caf\xE9 ?"), std::string("STRING")));
    EXPECT_EQ(probe->property(dialog, "_NET_WM_NAME"),
              std::make_pair(std::string("Caf\xC3\xA9 \xE2\x82\xAC"), std::string("UTF8_STRING")));
    // Nobody owns it: a normal window, with a taskbar entry of its own.
    std::vector<std::uint32_t> type = probe->words(dialog, "_NET_WM_WINDOW_TYPE");
    ASSERT_EQ(type.size(), 1u);
    EXPECT_EQ(probe->atomName(type[0]), "_NET_WM_WINDOW_TYPE_NORMAL");
    // A property that does not exist is read back with an empty type, which tells it from one that
    // exists but holds nothing.
    EXPECT_EQ(probe->property(dialog, "WM_TRANSIENT_FOR").second, "") << "no WM_TRANSIENT_FOR";
    EXPECT_TRUE(probe->words(dialog, "_NET_WM_STATE").empty());
    std::vector<std::uint32_t> hints = probe->words(dialog, "WM_NORMAL_HINTS");
    // The property is a fixed structure of 18 words. Its size is checked first because the words
    // are picked out by index below.
    ASSERT_EQ(hints.size(), 18u);
    // The low four flags are user position 1, user size 2, program position 4 and program size 8,
    // together 0xF. With the position marked as the user's, a window manager is asked to keep it
    // instead of placing the window itself.
    EXPECT_EQ(hints[0] & 0xF, 0xFu) << "position and size given by the user and the program";
    EXPECT_EQ((std::vector<std::uint32_t>{hints[1], hints[2], hints[3], hints[4]}),
              (std::vector<std::uint32_t>{50, 60, 200, 100}));

    // Moved and renamed, the window follows; uncovered, it is drawn.
    present({windowOf(1, Rect::fromSize({70, 80}, {200, 100}), dialogPixels, false, "Photos")});
    // Leaving the cover out of the stack removes it, and the dialog beneath is exposed at its new
    // place. The wait lets the screen answer that exposure.
    settle();
    EXPECT_TRUE(eventuallyShows(*probe, {70, 80}, dialogPixels, dialogPixels.bounds()));
    EXPECT_EQ(probe->property(dialog, "WM_NAME").first, "Photos");
    EXPECT_EQ(probe->words(dialog, "WM_NORMAL_HINTS")[1], 70u);
}

TEST_F(X11ScreenTest, StacksWindowsAsToldAndRemovesThoseLeftOut)
{
    // Read before any window exists, as the colour to expect again once the stack is empty.
    const Pixel desktop = probe->at({350, 350});
    const Pixel red = rgb(255, 0, 0), blue = rgb(0, 0, 255), green = rgb(0, 255, 0);
    Surface redPixels(300, 300, red);
    Surface bluePixels(300, 200, blue);
    Surface greenPixels(60, 60, green);
    ScreenWindow a = windowOf(1, {100, 100, 400, 400}, redPixels);
    ScreenWindow b = windowOf(2, {300, 300, 600, 500}, bluePixels);
    ScreenWindow c = windowOf(3, {320, 320, 380, 380}, greenPixels, true);

    struct Case {
        std::vector<ScreenWindow> stack;
        Pixel overlap; // at (350, 350), where all three would lie
        std::size_t windows;
    };
    // The steps run one after another on the same screen, so each also tests the change from the
    // one before. The fourth repeats the first to show that the green window, left out again, is
    // really gone, and the last removes everything.
    const Case cases[] = {
        {{a, b}, red, 2},     {{b, a}, blue, 2}, {{c, a, b}, green, 3},
        {{a, b}, red, 2},     {{b}, blue, 1},    {{}, desktop, 0},
    };
    for (const Case& step : cases) {
        screen->present(step.stack, {});
        // When a window is raised or removed, what lay beneath is exposed and has to be redrawn by
        // the screen, which happens only while it waits.
        settle(50);
        EXPECT_TRUE(eventually([&] { return probe->at({350, 350}) == step.overlap; }))
            << "stack of " << step.stack.size() << " shows 0x" << std::hex << probe->at({350, 350}) << " instead of 0x"
            << step.overlap;
        EXPECT_EQ(probe->windows().size(), step.windows);
    }
}

TEST_F(X11ScreenTest, TopmostWindowsStayAboveOtherClientsWindows)
{
    Surface lower = patterned({800, 600}, 10);
    Surface upper = patterned({200, 100}, 11);
    const Rect upperFrame = Rect::fromSize({300, 250}, upper.size());
    present({windowOf(2, upperFrame, upper, true), windowOf(1, {0, 0, 800, 600}, lower, true)});
    ASSERT_TRUE(eventuallyShows(*probe, upperFrame.origin(), upper, upper.bounds()));

    // The other client's window comes in on top of both and reaches over parts of each. The screen
    // learns of it while settling and has to put its own windows above it again, keeping their
    // order.
    xcb_window_t other = probe->cover({250, 200, 550, 400}, rgb(255, 255, 255));
    settle();
    EXPECT_TRUE(eventuallyShows(*probe, upperFrame.origin(), upper, upper.bounds()));
    // The upper window covers {300,250,500,350}, so this strip, at the left edge of the other
    // client's window, can only show the lower one.
    EXPECT_TRUE(eventuallyShows(*probe, {0, 0}, lower, {250, 200, 300, 400})) << "the lower one is back too";
    EXPECT_EQ(probe->windows().front(), other) << "the other client's window lies beneath ours";
}

// ------------------------------------------------------------------ grabs

TEST_F(X11ScreenTest, GrabsInputOnlyForAFullScreenTopmostWindow)
{
    Surface full(800, 600);
    Surface small(100, 100);
    struct Case {
        const char* what;
        ScreenWindow window;
        bool grabbed;
    };
    const Case cases[] = {
        {"a small topmost window", windowOf(1, {0, 0, 100, 100}, small, true), false},
        {"a full-screen window that is not topmost", windowOf(2, {0, 0, 800, 600}, full), false},
        {"a full-screen topmost window", windowOf(3, {0, 0, 800, 600}, full, true), true},
        // The lock stays with its window for as long as it is shown.
        {"the same window, no longer covering the screen", windowOf(3, {0, 0, 800, 500}, full, true), true},
        {"the same window, covering it again", windowOf(3, {0, 0, 800, 600}, full, true), true},
        {"another window, not covering the screen", windowOf(4, {0, 0, 800, 500}, full, true), false},
    };
    // A grab is taken before present returns; a release reaches the server
    // a moment later.
    auto free = [&] {
        return eventually([&] { return probe->grabKeyboard() == XCB_GRAB_STATUS_SUCCESS; })
            && eventually([&] { return probe->grabPointer() == XCB_GRAB_STATUS_SUCCESS; });
    };
    for (const Case& c : cases) {
        present({c.window});
        if (c.grabbed) {
            EXPECT_EQ(probe->grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED) << c.what;
            EXPECT_EQ(probe->grabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED) << c.what;
        } else {
            EXPECT_TRUE(free()) << c.what;
        }
        probe->ungrab();
    }
    present({});
    EXPECT_TRUE(free()) << "released when the window goes";
}

TEST_F(X11ScreenTest, WaitsForAnotherClientsGrabAndRefusesToLockWithoutIt)
{
    // A connection of its own, so that to the screen this is one more client. The fixture's probe
    // stays free to test who holds the grabs.
    Probe holder(server->display());
    Surface full(800, 600);

    // A grab let go of within the second is waited for.
    ASSERT_EQ(holder.grabKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    // The release has to come from another thread because present blocks this one while it waits
    // for the keyboard. At 300 ms it comes well within the second that the screen is prepared to
    // wait.
    std::thread letGo([&] {
        std::this_thread::sleep_for(300ms);
        holder.ungrab();
    });
    present({windowOf(1, {0, 0, 800, 600}, full, true)});
    // Joined before the checks, so the thread is done with `holder` before this thread uses it
    // again.
    letGo.join();
    EXPECT_FALSE(screen->failure());
    EXPECT_EQ(probe->grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    // Unlocks, so that the holder can take the keyboard once more. The release reaches the server
    // a little later, which is why the holder's next grab is tried repeatedly.
    present({});

    // With one that is kept there is no lock: nothing is shown, neither
    // grab is held, and the screen says why it cannot go on.
    ASSERT_TRUE(eventually([&] { return holder.grabKeyboard() == XCB_GRAB_STATUS_SUCCESS; }));
    present({windowOf(2, {0, 0, 800, 600}, full, true)});
    std::optional<ScreenFailure> failure = screen->failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, ScreenFailure::Kind::LockRefused);
    EXPECT_NE(failure->reason.find("could not grab the keyboard: another client holds it"), std::string::npos)
        << failure->reason;
    // An X window may already exist when the lock is refused. What counts is that none was mapped:
    // a full-screen window without the grabs would look locked and not be.
    for (xcb_window_t w : probe->windows())
        EXPECT_FALSE(probe->viewable(w)) << "a window was shown without the lock";
    // The holder has only the keyboard, so the pointer could be grabbed. A refused lock has to
    // give it back and not keep half of the pair.
    EXPECT_TRUE(eventually([&] { return probe->grabPointer() == XCB_GRAB_STATUS_SUCCESS; }))
        << "the pointer is still grabbed";
}

// ------------------------------------------------------------------ input

std::string describe(const InputEvent& e)
{
    using Kind = InputEvent::Kind;
    std::ostringstream out;
    switch (e.kind) {
    case Kind::KeyDown:
    case Kind::KeyUp:
        out << (e.kind == Kind::KeyDown ? "KeyDown" : "KeyUp") << " vk=0x" << std::hex << e.virtualKey << " ansi=0x"
            << unsigned(static_cast<unsigned char>(e.ansi)) << std::dec << " mods=" << unsigned(e.modifiers)
            << (e.repeat ? " repeat" : "");
        break;
    case Kind::ButtonDown:
    case Kind::ButtonUp: {
        const char* names[] = {"Left", "Right", "Middle"};
        out << (e.kind == Kind::ButtonDown ? "ButtonDown " : "ButtonUp ") << names[int(e.button)];
        out << " at " << e.position.x << "," << e.position.y;
        break;
    }
    case Kind::Motion:
        out << "Motion at " << e.position.x << "," << e.position.y;
        break;
    case Kind::CloseRequest:
        out << "CloseRequest " << e.window;
        break;
    case Kind::Activate:
        out << "Activate " << e.window;
        break;
    case Kind::Deactivate:
        out << "Deactivate";
        break;
    case Kind::Moved:
        out << "Moved " << e.window << " to " << e.position.x << "," << e.position.y;
        break;
    case Kind::ScreenResized:
        out << "ScreenResized";
        break;
    }
    return out.str();
}

TEST_F(X11ScreenTest, AWindowManagersCloseCommandComesAsACloseRequest)
{
    Surface pixels(120, 80, rgb(0, 0, 255));
    present({windowOf(7, Rect::fromSize({40, 40}, {120, 80}), pixels, false, "Dialog")});
    // Takes away whatever input the appearance of the window causes, so that the list compared
    // below starts with the request to close.
    settle();
    std::vector<xcb_window_t> windows = probe->windows();
    ASSERT_EQ(windows.size(), 1u);
    // Both protocols are announced on the window: without WM_DELETE_WINDOW a window manager has no
    // message to send for closing and may end the client's connection instead.
    std::vector<std::uint32_t> protocols = probe->words(windows[0], "WM_PROTOCOLS");
    ASSERT_EQ(protocols.size(), 2u);
    EXPECT_EQ(probe->atomName(protocols[0]), "WM_DELETE_WINDOW");
    EXPECT_EQ(probe->atomName(protocols[1]), "WM_TAKE_FOCUS");
    probe->askToClose(windows[0]);
    std::vector<InputEvent> input = settle(500);
    std::vector<std::string> seen;
    for (const InputEvent& e : input)
        seen.push_back(describe(e));
    // Exactly one event, carrying the platform's id 7 and not the id of the X window.
    EXPECT_EQ(seen, std::vector<std::string>{"CloseRequest 7"});
}

// A window the desktop moves itself is followed: the platform is told where
// it now lies, once; the window's own moves and a topmost window's (which
// is put back instead) tell nothing.
TEST_F(X11ScreenTest, AWindowTheDesktopMovesIsReportedWhereItLies)
{
    Surface pixels(120, 80, rgb(0, 0, 255));
    // Only the moves out of what arrives within 300 ms. The full time is waited in every case, so
    // an empty list means that nothing came and not that it was looked for too early.
    auto movesSeen = [&] {
        std::vector<std::string> seen;
        for (const InputEvent& e : settle(300))
            if (e.kind == InputEvent::Kind::Moved)
                seen.push_back(describe(e));
        return seen;
    };
    present({windowOf(7, Rect::fromSize({40, 40}, {120, 80}), pixels, false, "Dialog")});
    settle();
    // The same id at another place moves the existing window. The server reports that move back
    // too, and the screen has to know it for its own.
    present({windowOf(7, Rect::fromSize({60, 50}, {120, 80}), pixels, false, "Dialog")});
    EXPECT_EQ(movesSeen(), std::vector<std::string>{}) << "the window's own move came back as the desktop's";

    // Another client moves the window, as a window manager would for a user who drags it. Only one
    // window is shown, so index 0 is that one.
    probe->move(probe->windows().at(0), {200, 150});
    EXPECT_EQ(movesSeen(), std::vector<std::string>{"Moved 7 to 200,150"});
    // The platform takes the window there; presenting that moves nothing.
    present({windowOf(7, Rect::fromSize({200, 150}, {120, 80}), pixels, false, "Dialog")});
    EXPECT_EQ(movesSeen(), std::vector<std::string>{});
    EXPECT_EQ(probe->frame(probe->windows().at(0)), Rect::fromSize({200, 150}, {120, 80}));

    // Window 7 is left out and goes away, so index 0 below is the topmost prompt.
    present({windowOf(8, Rect::fromSize({10, 10}, {120, 80}), pixels, true, "Prompt")});
    settle();
    probe->move(probe->windows().at(0), {300, 300});
    EXPECT_EQ(movesSeen(), std::vector<std::string>{}) << "a topmost window is put back, not followed";
    // Back at (10,10): the place that the platform gave a topmost window wins over what another
    // client asks for.
    EXPECT_EQ(probe->frame(probe->windows().at(0)), Rect::fromSize({10, 10}, {120, 80}));
}

// ------------------------------------------------------- the window manager

// A window for the window manager: `owner` the id of the window that owns
// it (0: none), `active` for the one the platform made active.
ScreenWindow managedWindow(std::uint32_t id, Rect frame, const Surface& pixels, std::string title,
                           std::uint32_t owner = 0, bool active = false)
{
    // Never topmost, because a topmost window is override-redirect and a window manager would not
    // touch it.
    ScreenWindow w = windowOf(id, frame, pixels, false, std::move(title));
    w.owner = owner;
    w.active = active;
    return w;
}

// The X window titled `title`, at the root or in a window manager's frame.
xcb_window_t windowTitled(const Probe& probe, const std::string& title, xcb_window_t under = XCB_NONE, int depth = 0)
{
    // With XCB_NONE the probe lists the children of the root. Four levels are searched, since a
    // window manager puts a client's window inside frames of its own and it is then no longer a
    // child of the root.
    for (xcb_window_t w : probe.windows(under)) {
        if (probe.property(w, "WM_NAME").first == title)
            return w;
        if (depth < 3)
            if (xcb_window_t found = windowTitled(probe, title, w, depth + 1))
                return found;
    }
    return XCB_NONE;
}

std::vector<std::string> atomNames(const Probe& probe, const std::vector<std::uint32_t>& atoms)
{
    std::vector<std::string> names;
    for (std::uint32_t a : atoms)
        names.push_back(probe.atomName(a));
    return names;
}

// The desktop's choices among the events.
std::vector<std::string> activations(const std::vector<InputEvent>& events)
{
    std::vector<std::string> out;
    for (const InputEvent& e : events)
        if (e.kind == InputEvent::Kind::Activate || e.kind == InputEvent::Kind::Deactivate)
            out.push_back(describe(e));
    return out;
}

TEST_F(X11ScreenTest, AnOwnedWindowIsADialogTransientForItsOwnerWithoutATaskbarEntry)
{
    Surface pixels(200, 100, rgb(0, 0, 255));
    // The owned window lies above its owner, so it comes first: its owner's
    // X window is made in the same present.
    present({managedWindow(2, Rect::fromSize({100, 100}, {200, 100}), pixels, "Owned", 1, true),
             managedWindow(1, Rect::fromSize({50, 50}, {200, 100}), pixels, "Owner")});
    settle();
    xcb_window_t owned = windowTitled(*probe, "Owned"), owner = windowTitled(*probe, "Owner");
    ASSERT_NE(owned, xcb_window_t(XCB_NONE));
    ASSERT_NE(owner, xcb_window_t(XCB_NONE));
    // The property names the owner by its X window. Since the owner comes second in the stack, its
    // X window has to exist before the properties of the first one can be complete.
    EXPECT_EQ(probe->words(owned, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t>{owner});
    EXPECT_EQ(atomNames(*probe, probe->words(owned, "_NET_WM_WINDOW_TYPE")),
              std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
    EXPECT_EQ(atomNames(*probe, probe->words(owned, "_NET_WM_STATE")),
              std::vector<std::string>{"_NET_WM_STATE_SKIP_TASKBAR"});
    EXPECT_EQ(probe->words(owned, "_MOTIF_WM_HINTS"), (std::vector<std::uint32_t>{2, 0, 0, 0, 0}))
        << "undecorated, as every window of the program";
    EXPECT_TRUE(probe->words(owner, "WM_TRANSIENT_FOR").empty());
    EXPECT_EQ(atomNames(*probe, probe->words(owner, "_NET_WM_WINDOW_TYPE")),
              std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
    EXPECT_TRUE(probe->words(owner, "_NET_WM_STATE").empty());

    // A window whose owner is not shown is transient for it once it is.
    present({managedWindow(3, Rect::fromSize({100, 100}, {200, 100}), pixels, "Later", 4, true)});
    settle();
    xcb_window_t later = windowTitled(*probe, "Later");
    ASSERT_NE(later, xcb_window_t(XCB_NONE));
    // Owner 4 was not presented, so there is no X window that could be named. The property has to
    // stay away, and be added when a later present brings the owner.
    EXPECT_TRUE(probe->words(later, "WM_TRANSIENT_FOR").empty());
    present({managedWindow(3, Rect::fromSize({100, 100}, {200, 100}), pixels, "Later", 4, true),
             managedWindow(4, Rect::fromSize({50, 50}, {200, 100}), pixels, "Its owner")});
    settle();
    EXPECT_EQ(probe->words(later, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t>{windowTitled(*probe, "Its owner")});
}

// An icon of `side` x `side` pixels: colours that differ from pixel to
// pixel, and a diagonal band left out by its mask.
IconImage testIcon(int side, unsigned seed)
{
    IconImage icon{side, side, {}};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool shows = (x + y) % 7 != 3;
            icon.argb.push_back((shows ? 0xFF000000u : 0x00123456u)
                                | rgb(unsigned(x) * 8 + seed, unsigned(y) * 8, seed * 16));
        }
    return icon;
}

// The desktop reads a window's icon two ways: every size from
// _NET_WM_ICON, ARGB with what the mask leaves out transparent; and one
// size from the pixmap and mask WM_HINTS names, in the screen's pixels.
// An icon that changes replaces both; a topmost window has neither.
TEST_F(X11ScreenTest, AManagedWindowShowsItsIconToTheDesktop)
{
    auto icon = std::make_shared<const IconImages>(IconImages{testIcon(32, 1), testIcon(16, 2)});
    Surface pixels(200, 100, rgb(0, 0, 255));
    ScreenWindow dialog = managedWindow(1, Rect::fromSize({50, 50}, {200, 100}), pixels, "Dialog");
    dialog.icon = icon;
    ScreenWindow cover = windowOf(2, Rect::fromSize({400, 300}, {100, 100}), pixels, true, "Cover");
    cover.icon = icon;
    present({cover, dialog});
    settle();
    const xcb_window_t window = windowTitled(*probe, "Dialog");
    ASSERT_NE(window, xcb_window_t(XCB_NONE));

    auto expectNetWmIcon = [&](const IconImages& images) {
        std::vector<std::uint32_t> words = probe->words(window, "_NET_WM_ICON");
        EXPECT_EQ(probe->property(window, "_NET_WM_ICON").second, "CARDINAL");
        std::size_t at = 0;
        for (const IconImage& image : images) {
            SCOPED_TRACE(testing::Message() << image.width << " x " << image.height);
            ASSERT_LE(at + 2 + image.argb.size(), words.size());
            EXPECT_EQ(words[at], std::uint32_t(image.width));
            EXPECT_EQ(words[at + 1], std::uint32_t(image.height));
            for (std::size_t i = 0; i < image.argb.size(); ++i) {
                const std::uint32_t want = image.argb[i] >> 24 ? image.argb[i] : 0;
                ASSERT_EQ(words[at + 2 + i], want) << "pixel " << i % std::size_t(image.width) << ","
                                                   << i / std::size_t(image.width);
            }
            at += 2 + image.argb.size();
        }
        EXPECT_EQ(at, words.size()) << "nothing after the last image";
    };
    // The pixmaps WM_HINTS names, which are `image`; answers them.
    auto expectHintsIcon = [&](const IconImage& image) {
        std::vector<std::uint32_t> hints = probe->words(window, "WM_HINTS");
        EXPECT_EQ(hints.size(), 9u);
        if (hints.size() != 9)
            return std::pair<xcb_pixmap_t, xcb_pixmap_t>{};
        constexpr std::uint32_t inputHint = 1, iconPixmapHint = 4, iconMaskHint = 32;
        EXPECT_EQ(hints[0], inputHint | iconPixmapHint | iconMaskHint);
        const Probe::PixmapImage shown = probe->pixmap(hints[3]), mask = probe->pixmap(hints[7]);
        EXPECT_EQ(shown.depth, 24);
        EXPECT_EQ(mask.depth, 1);
        EXPECT_EQ(shown.pixels.size(), (Size{image.width, image.height}));
        EXPECT_EQ(mask.pixels.size(), (Size{image.width, image.height}));
        if (shown.pixels.size() == Size{image.width, image.height} && mask.pixels.size() == shown.pixels.size())
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    const std::uint32_t argb = image.argb[std::size_t(y * image.width + x)];
                    const bool opaque = argb >> 24 != 0;
                    EXPECT_EQ(mask.pixels.at(x, y), opaque ? 1u : 0u) << x << "," << y;
                    if (opaque) {
                        EXPECT_EQ(shown.pixels.at(x, y), argb & 0xFFFFFF) << x << "," << y;
                    }
                }
        return std::pair<xcb_pixmap_t, xcb_pixmap_t>{hints[3], hints[7]};
    };

    expectNetWmIcon(*icon);
    const auto [firstPixmap, firstMask] = expectHintsIcon((*icon)[0]);
    const xcb_window_t coverWindow = windowTitled(*probe, "Cover");
    EXPECT_TRUE(probe->words(coverWindow, "_NET_WM_ICON").empty()) << "the window manager's business only";

    auto smaller = std::make_shared<const IconImages>(IconImages{testIcon(16, 5)});
    dialog.icon = smaller;
    present({cover, dialog});
    settle();
    expectNetWmIcon(*smaller);
    expectHintsIcon((*smaller)[0]);
    EXPECT_EQ(probe->pixmap(firstPixmap).depth, 0) << "the first icon's pixmaps are freed";
    EXPECT_EQ(probe->pixmap(firstMask).depth, 0);
}

// On a screen of 8 bits per pixel the WM_HINTS icon is drawn in the static
// colours, which every palette keeps.
TEST_F(PaletteScreenTest, TheIconPixmapIsDrawnInTheStaticColours)
{
    const std::pair<std::uint32_t, std::uint32_t> colours[] = {
        {0xFFFF0000, 249}, {0xFFFFFFFF, 255}, {0xFF000000, 0}, {0xFF008080, 6}, {0xFFC8C8C8, 7}, {0xFF00F000, 250}};
    IconImage image{int(std::size(colours)), 1, {}};
    for (const auto& [argb, entry] : colours)
        image.argb.push_back(argb);
    Surface pixels(200, 100, 0);
    ScreenWindow dialog = managedWindow(1, Rect::fromSize({50, 50}, {200, 100}), pixels, "Dialog");
    dialog.icon = std::make_shared<const IconImages>(IconImages{image});
    present({dialog});
    settle();
    const xcb_window_t window = windowTitled(*probe, "Dialog");
    ASSERT_NE(window, xcb_window_t(XCB_NONE));
    std::vector<std::uint32_t> hints = probe->words(window, "WM_HINTS");
    ASSERT_EQ(hints.size(), 9u);
    const Probe::PixmapImage shown = probe->pixmap(hints[3]);
    ASSERT_EQ(shown.depth, 8);
    for (std::size_t i = 0; i < std::size(colours); ++i)
        EXPECT_EQ(shown.pixels.at(int(i), 0), colours[i].second) << std::hex << colours[i].first;
}

TEST_F(X11ScreenTest, TheKeyboardFollowsTheActiveWindowAndAnotherClientsChoiceIsReported)
{
    Surface pixels(200, 100, rgb(0, 128, 0));
    ScreenWindow a = managedWindow(1, Rect::fromSize({50, 50}, {200, 100}), pixels, "A", 0, true);
    ScreenWindow b = managedWindow(2, Rect::fromSize({300, 50}, {200, 100}), pixels, "B");
    present({a, b});
    settle();
    const xcb_window_t xa = windowTitled(*probe, "A"), xb = windowTitled(*probe, "B");
    // No window manager runs here, so the keyboard can come to A only by the screen's own request.
    // It takes effect at the server a little later, hence the polling.
    EXPECT_TRUE(eventually([&] { return probe->focus() == xa; }));

    // The program's own changes of the active window are never taken for
    // the desktop's, however quickly they follow each other.
    a.active = false, b.active = true;
    // The two presents follow each other without a wait between them, so the server's news of the
    // first change is read only after the second was asked for. Judged by the latest state alone,
    // the late news about B would look like a choice made by the desktop.
    present({b, a});
    a.active = true, b.active = false;
    present({a, b});
    EXPECT_EQ(activations(settle(300)), std::vector<std::string>{});
    EXPECT_TRUE(eventually([&] { return probe->focus() == xa; }));

    // Another client gives B the keyboard: the platform is told.
    probe->focus(xb);
    EXPECT_EQ(activations(settle(300)), std::vector<std::string>{"Activate 2"});
    // The platform keeps A active, and says so again: the keyboard follows.
    present({a, b});
    // The stack is the same as in the last present, with A still active. The screen must not skip
    // it as unchanged, for the keyboard has meanwhile gone to B and has to be fetched back.
    EXPECT_TRUE(eventually([&] { return probe->focus() == xa; }));
    EXPECT_EQ(activations(settle(300)), std::vector<std::string>{}) << "its own request is no choice";
}

// Without a window manager, another client may take the keyboard from the
// program's windows at any time: the platform is told once, so that it
// deactivates its active window, but not when the focus only moves among
// its own windows, nor while the screen is locked. A press on one of the
// windows takes the keyboard back for the window the platform then makes
// active, even one it kept active; another client's focus on one of them
// is the desktop's choice again.
TEST_F(X11ScreenTest, TheKeyboardLeavingForAnotherClientIsReportedAndAPressTakesItBack)
{
    if (!onPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed, so there is no way to press";
    Surface pixels(200, 100, rgb(0, 128, 0));
    ScreenWindow a = managedWindow(1, Rect::fromSize({50, 50}, {200, 100}), pixels, "A", 0, true);
    ScreenWindow b = managedWindow(2, Rect::fromSize({300, 50}, {200, 100}), pixels, "B");
    present({a, b});
    settle();
    const xcb_window_t xa = windowTitled(*probe, "A"), xb = windowTitled(*probe, "B");
    ASSERT_TRUE(eventually([&] { return probe->focus() == xa; }));

    probe->focus(xb);
    EXPECT_EQ(activations(settle(300)), std::vector<std::string>{"Activate 2"}) << "from A to B leaves nothing";
    present({a, b});
    ASSERT_TRUE(eventually([&] { return probe->focus() == xa; }));
    settle();

    probe->showFocusedWindow();
    EXPECT_EQ(activations(settle(300)), std::vector<std::string>{"Deactivate"});
    a.active = false;
    present({a, b});
    EXPECT_EQ(activations(settle(300)), std::vector<std::string>{}) << "told once";
    EXPECT_NE(probe->focus(), xa) << "the program took the keyboard back unasked";

    // A press on A, which the platform makes active again.
    xdotool("mousemove 200 120 click 1");
    std::vector<InputEvent> input = settle(300);
    EXPECT_TRUE(std::any_of(input.begin(), input.end(),
                            [](const InputEvent& e) { return e.kind == InputEvent::Kind::ButtonDown; }));
    a.active = true;
    present({a, b});
    EXPECT_TRUE(eventually([&] { return probe->focus() == xa; })) << "the press did not take the keyboard back";

    // Away again, and the platform keeps A active: a press on it takes the
    // keyboard back all the same.
    probe->showFocusedWindow();
    EXPECT_EQ(activations(settle(300)), std::vector<std::string>{"Deactivate"});
    present({a, b});
    settle();
    xdotool("mousemove 220 120 click 1");
    settle(300);
    present({a, b});
    EXPECT_TRUE(eventually([&] { return probe->focus() == xa; })) << "a press on the active window";

    // Away, then another client focuses A, the window last active: chosen.
    probe->showFocusedWindow();
    EXPECT_EQ(activations(settle(300)), std::vector<std::string>{"Deactivate"});
    probe->focus(xa);
    EXPECT_EQ(activations(settle(300)), std::vector<std::string>{"Activate 1"});

    // Locked, nothing takes the keyboard away.
    Surface full(800, 600, rgb(0, 0, 0));
    present({windowOf(3, {0, 0, 800, 600}, full, true)});
    settle();
    probe->showFocusedWindow();
    EXPECT_EQ(activations(settle(300)), std::vector<std::string>{});
}

// The same under icewm, a window manager with a taskbar, started before the
// screen connects.
class UnderIceWmTest : public X11ScreenTest {
protected:
    // The windows of these tests reach x 800 and y 300 at most, which leaves the taskbar room on a
    // screen of 1024x768.
    Xvfb::Options serverOptions() const override
    {
        Xvfb::Options options;
        options.width = 1024;
        options.height = 768;
        return options;
    }
    void serverStarted() override
    {
        if (!test::IceWm::installed())
            GTEST_SKIP() << "icewm is not installed, so there is no window manager to test under";
        std::string error;
        wm = test::IceWm::start(server->display(), &error);
        ASSERT_TRUE(wm) << error;
    }
    // Closes the screen while icewm is still running. Left to the destructors it would be the
    // other way round: `wm` belongs to the derived class and goes before the members of the base.
    void TearDown() override
    {
        screen.reset();
        wm.reset();
    }

    // Lets the screen answer until `condition` holds; the input meanwhile.
    std::vector<InputEvent> settleUntil(const std::function<bool()>& condition)
    {
        // Waits in slices of 20 ms so that the screen goes on answering the server while the
        // condition is polled; a plain poll would leave its events unread. Whether the condition
        // came true is not reported, so the callers check it again themselves.
        std::vector<InputEvent> input;
        eventually([&] {
            std::vector<InputEvent> more = settle(20);
            input.insert(input.end(), more.begin(), more.end());
            return condition();
        });
        return input;
    }
    // ... until the desktop's choice is reported, and a moment more.
    std::vector<InputEvent> settleUntilChosen()
    {
        std::vector<InputEvent> input;
        eventually([&] {
            std::vector<InputEvent> more = settle(20);
            input.insert(input.end(), more.begin(), more.end());
            return !activations(input).empty();
        });
        // A further 100 ms for anything that follows the first choice. A second report of the same
        // choice would then be in the list and fail the comparison.
        std::vector<InputEvent> more = settle(100);
        input.insert(input.end(), more.begin(), more.end());
        return input;
    }

    std::unique_ptr<test::IceWm> wm;
};

TEST_F(UnderIceWmTest, OnlyTheWindowNobodyOwnsHasATaskbarEntryAndTheOwnedOneStaysAbove)
{
    Surface ownerPixels = patterned({300, 200}, 20);
    Surface ownedPixels = patterned({200, 100}, 21);
    present({managedWindow(2, Rect::fromSize({150, 150}, {200, 100}), ownedPixels, "Owned", 1, true),
             managedWindow(1, Rect::fromSize({100, 100}, {300, 200}), ownerPixels, "Owner")});
    // Managing a window takes icewm a moment. Its client list is the sign that it has taken both,
    // and only then are their states worth reading.
    settleUntil([&] { return wm->clients().size() == 2; });
    const xcb_window_t owned = windowTitled(*probe, "Owned"), owner = windowTitled(*probe, "Owner");
    std::vector<xcb_window_t> clients = wm->clients();
    EXPECT_TRUE(std::find(clients.begin(), clients.end(), owned) != clients.end()) << "icewm manages both";
    EXPECT_TRUE(std::find(clients.begin(), clients.end(), owner) != clients.end());
    auto skipsTaskbar = [&](xcb_window_t w) {
        std::vector<std::string> state = wm->state(w);
        return std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR") != state.end();
    };
    EXPECT_TRUE(skipsTaskbar(owned));
    EXPECT_FALSE(skipsTaskbar(owner));
    EXPECT_TRUE(eventually([&] { return wm->taskbarButtons() == 1; }))
        << "icewm's taskbar shows " << wm->taskbarButtons() << " buttons";

    // Where the platform put them, undecorated, the owned one above; the
    // screen redraws what the window manager's framing exposed.
    settleUntil([&] {
        // The owned window begins 50 pixels to the right of the owner's left edge (150 against
        // 100). The owner's first 50 columns are therefore never covered by it and can be compared
        // over their whole height.
        return shows(*probe, {150, 150}, ownedPixels, ownedPixels.bounds())
            && shows(*probe, {100, 100}, ownerPixels, {0, 0, 50, 200});
    });
    EXPECT_TRUE(shows(*probe, {150, 150}, ownedPixels, ownedPixels.bounds()));
    EXPECT_TRUE(shows(*probe, {100, 100}, ownerPixels, {0, 0, 50, 200}));

    // The window manager raises the owner: its dialog stays above it.
    xdotool("windowraise " + std::to_string(owner));
    // Time for icewm to restack, and for the screen to redraw what the restacking exposed.
    settle(300);
    std::vector<xcb_window_t> stacking = wm->stacking();
    auto place = [&](xcb_window_t w) { return std::find(stacking.begin(), stacking.end(), w) - stacking.begin(); };
    EXPECT_GT(place(owned), place(owner)) << "bottom first";
    settleUntil([&] { return bool(shows(*probe, {150, 150}, ownedPixels, ownedPixels.bounds())); });
    EXPECT_TRUE(shows(*probe, {150, 150}, ownedPixels, ownedPixels.bounds()));
}

TEST_F(UnderIceWmTest, TheWindowManagersChoiceIsReportedAndTheKeyboardFollowsThePlatform)
{
    Surface pixels(200, 100, rgb(0, 128, 0));
    ScreenWindow a = managedWindow(1, Rect::fromSize({50, 50}, {200, 100}), pixels, "A", 0, true);
    ScreenWindow b = managedWindow(2, Rect::fromSize({300, 50}, {200, 100}), pixels, "B");
    present({a, b});
    settleUntil([&] { return wm->clients().size() == 2; });
    const xcb_window_t xa = windowTitled(*probe, "A"), xb = windowTitled(*probe, "B");
    // Two views of one thing have to agree: the server's keyboard focus and the window that icewm
    // itself takes for active. Either may change a little before the other.
    std::vector<InputEvent> input = settleUntil([&] { return probe->focus() == xa && wm->activeWindow() == xa; });
    EXPECT_EQ(probe->focus(), xa);
    EXPECT_EQ(wm->activeWindow(), xa);
    EXPECT_EQ(activations(input), std::vector<std::string>{}) << "mapping the active window is no choice";

    // The window manager activates B (as its taskbar or a pager asks):
    // reported; the platform makes B active, and the keyboard stays there.
    xdotool("windowactivate " + std::to_string(xb));
    input = settleUntilChosen();
    EXPECT_EQ(activations(input), std::vector<std::string>{"Activate 2"});
    a.active = false, b.active = true;
    present({b, a});
    // Half a second in which the screen's own activation of B comes back as news. It must not be
    // reported, or the platform would be answering itself.
    input = settle(500);
    EXPECT_EQ(probe->focus(), xb);
    EXPECT_EQ(wm->activeWindow(), xb);
    EXPECT_EQ(activations(input), std::vector<std::string>{});

    // It activates A, and the platform keeps B active (as it does for a
    // window that a modal one has disabled): the keyboard goes back to B,
    // and nothing goes to and fro.
    xdotool("windowactivate " + std::to_string(xa));
    input = settleUntilChosen();
    EXPECT_EQ(activations(input), std::vector<std::string>{"Activate 1"});
    // The same stack as before, with B still active: the platform declines the choice by repeating
    // its own. The screen has to ask icewm for B again although nothing in the list has changed.
    present({b, a});
    input = settleUntil([&] { return probe->focus() == xb && wm->activeWindow() == xb; });
    // Replaces the input read while the focus was returning, so the last check judges only the
    // half second after it. If the screen and icewm kept answering each other, further activations
    // would turn up here.
    input = settle(500);
    EXPECT_EQ(probe->focus(), xb);
    EXPECT_EQ(wm->activeWindow(), xb) << "icewm knows B active";
    EXPECT_EQ(activations(input), std::vector<std::string>{});
}

TEST_F(UnderIceWmTest, AWindowShownWithoutBeingActivatedIsNeitherFocusedNorFlagged)
{
    Surface pixels(200, 100, rgb(0, 128, 0));
    ScreenWindow a = managedWindow(1, Rect::fromSize({50, 50}, {200, 100}), pixels, "A", 0, true);
    present({a});
    settleUntil([&] { return wm->clients().size() == 1; });
    const xcb_window_t xa = windowTitled(*probe, "A");
    settleUntil([&] { return probe->focus() == xa; });

    // Shown as the help viewer is, owned by A but not activated.
    ScreenWindow help = managedWindow(2, Rect::fromSize({600, 50}, {200, 100}), pixels, "Help", 1);
    // The help window is on top, yet A stays the active one: its place in the stack and the
    // keyboard are separate matters. Its X window is mapped while another window has the focus,
    // which a window manager may answer by focusing or flagging it.
    present({help, a});
    std::vector<InputEvent> input = settleUntil([&] { return wm->clients().size() == 2; });
    const xcb_window_t xhelp = windowTitled(*probe, "Help");
    input = settle(500);
    EXPECT_TRUE(probe->viewable(xhelp));
    EXPECT_EQ(probe->focus(), xa);
    EXPECT_EQ(activations(input), std::vector<std::string>{});
    std::vector<std::string> state = wm->state(xhelp);
    EXPECT_TRUE(std::find(state.begin(), state.end(), "_NET_WM_STATE_DEMANDS_ATTENTION") == state.end())
        << "icewm flags it as wanting attention";
    // The help window has an owner and so no taskbar entry; the one button is A's.
    EXPECT_EQ(wm->taskbarButtons(), 1);

    // Clicked, it takes the keyboard as any window does.
    xdotool("mousemove 700 100 click 1");
    // The click at (700,100) lands in the help window, which spans x 600 to 800 and y 50 to 150.
    // Nothing the program did asked for this, so it has to be reported as the desktop's choice.
    input = settleUntilChosen();
    EXPECT_EQ(activations(input), std::vector<std::string>{"Activate 2"});
}

class InputTest : public X11ScreenTest {
protected:
    void SetUp() override
    {
        // The base may have skipped or failed, and that ends only its own function. Without the
        // check that follows, the present below would go through a screen that does not exist.
        X11ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!onPath("xdotool"))
            GTEST_SKIP() << "xdotool is not installed, so there is no way to type";
        // A topmost window over the whole screen makes the screen grab the keyboard and the
        // pointer, so what xdotool types arrives here wherever the pointer is and without any
        // window having the focus.
        present({windowOf(1, {0, 0, 800, 600}, full, true)});
    }

    void run(const std::string& xdotoolArguments)
    {
        std::string command = "DISPLAY=" + server->display() + " xdotool " + xdotoolArguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // The next `count` events, within a few seconds.
    std::vector<InputEvent> next(std::size_t count)
    {
        std::vector<InputEvent> events;
        // One deadline for all the events together, not one for each. When it passes the list is
        // returned short, and the comparison then shows what did arrive.
        Tick until = clock.now() + 5000;
        while (events.size() < count)
            if (auto e = screen->waitForInput(until))
                events.push_back(*e);
            else
                break;
        return events;
    }

    static std::vector<std::string> described(const std::vector<InputEvent>& events)
    {
        std::vector<std::string> out;
        for (const InputEvent& e : events)
            out.push_back(describe(e));
        return out;
    }

    // A member and not a local of SetUp, because the presented window keeps the surface's address
    // and the test goes on using the screen after SetUp has returned.
    Surface full{800, 600};
};

TEST_F(InputTest, KeysAndButtonsArriveAsTheirEvents)
{
    // Read before xdotool runs. Its keys come before its mousemove, so the key events have to
    // carry this older position and not 123,45.
    const Point pointer = probe->pointer();
    run("key a key shift+a key Return mousemove 123 45 click 1 click 3");
    // As in X, the modifiers are those from just before the event: pressing Shift still says 0 and
    // letting go of it says 1. The character comes only with the press, so each release has ansi
    // 0. Since xdotool releases Shift first, the A is pressed with 1 and released with 0.
    const std::vector<std::string> expected = {
        "KeyDown vk=0x41 ansi=0x61 mods=0",
        "KeyUp vk=0x41 ansi=0x0 mods=0",
        "KeyDown vk=0x10 ansi=0x0 mods=0",
        "KeyDown vk=0x41 ansi=0x41 mods=1",
        "KeyUp vk=0x10 ansi=0x0 mods=1", // xdotool lets go of Shift first
        "KeyUp vk=0x41 ansi=0x0 mods=0",
        "KeyDown vk=0xd ansi=0xd mods=0",
        "KeyUp vk=0xd ansi=0x0 mods=0",
        "Motion at 123,45",
        "ButtonDown Left at 123,45",
        "ButtonUp Left at 123,45",
        "ButtonDown Right at 123,45",
        "ButtonUp Right at 123,45",
    };
    std::vector<InputEvent> events = next(expected.size());
    EXPECT_EQ(described(events), expected);
    ASSERT_FALSE(events.empty());
    // The A key has X keycode 38, and 38 - 8 = 30.
    EXPECT_EQ(events[0].scanCode, 30) << "the X keycode less 8: the PC keyboard's scan code of A";
    EXPECT_EQ(events[0].position, pointer) << "key events carry the pointer's screen position";
}

TEST_F(InputTest, AKeyHeldDownRepeatsWithoutReleases)
{
    // xdotool holds the key for its own second and the call returns only after the release. The
    // events wait on the connection meanwhile and are read in one go afterwards.
    run("keydown a sleep 1 keyup a");
    std::vector<InputEvent> events;
    while (auto e = screen->waitForInput(clock.now() + 2000)) {
        events.push_back(*e);
        if (e->kind == InputEvent::Kind::KeyUp)
            break;
    }
    // X repeats a held key as pairs of release and press. If one of those releases came through,
    // the loop above would stop at it with two events, short of the three asked for here.
    ASSERT_GE(events.size(), 3u) << "held for a second, the key repeats";
    EXPECT_EQ(describe(events.front()), "KeyDown vk=0x41 ansi=0x61 mods=0");
    // Leaves out the first event, which is the real press, and the last, which is the release;
    // everything between has to be marked as a repeat.
    for (std::size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(describe(events[i]), "KeyDown vk=0x41 ansi=0x61 mods=0 repeat");
    EXPECT_EQ(describe(events.back()), "KeyUp vk=0x41 ansi=0x0 mods=0");
}

// ---------------------------------------------------------- pointer

// A cursor image whose pixels take every shade in a pattern that differs
// from row to row and column to column, so that a mask read back wrongly
// (bits or rows out of order) shows.
CursorImage patternedCursor(Size size, Point hotSpot)
{
    CursorImage image = CursorImage::transparent(size.width, size.height, hotSpot);
    static constexpr CursorImage::Shade shades[] = {CursorImage::Shade::Black, CursorImage::Shade::White,
                                                    CursorImage::Shade::Screen, CursorImage::Shade::Inverted};
    // The shade is picked by (7x + 13y + xy) mod 4. The top row starts with 0, 3, 2, 1: Black,
    // Inverted, Screen, White. At (0,1) it is 13 mod 4 = 1, White, where the row above starts with
    // Black.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            image.set(x, y, shades[(x * 7 + y * 13 + x * y) % 4]);
    return image;
}

::testing::AssertionResult showsCursor(const Probe& probe, const CursorImage& image)
{
    // An empty text means that the images agree; otherwise it says where they differ and becomes
    // the message of the failure.
    std::string difference = probe.cursorDifference(image);
    if (difference.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference;
}

::testing::AssertionResult eventuallyShowsCursor(const Probe& probe, const CursorImage& image)
{
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    eventually([&] { return bool(result = showsCursor(probe, image)); });
    return result;
}

TEST_F(X11ScreenTest, HidesTheCursorAndMovesThePointer)
{
    Surface pixels(800, 600);
    const CursorImage arrow = patternedCursor({32, 32}, {0, 0});
    struct Case {
        const char* what;
        bool topmost;
    };
    // The two cases use different ids, so the second present removes the first window and makes a
    // new one. That tests the cursor both as a window's own and as the one shown while the pointer
    // is grabbed.
    for (const Case& c : {Case{"over a window", false}, Case{"while grabbed for a topmost window", true}}) {
        present({windowOf(c.topmost ? 2 : 1, {0, 0, 800, 600}, pixels, c.topmost)});
        // Puts the pointer over the window, since outside it the cursor would be somebody else's.
        // The place is also unlikely to be where the pointer already was, so reading it back shows
        // a real move.
        screen->movePointer({321, 234});
        EXPECT_TRUE(eventually([&] { return probe->pointer() == Point{321, 234}; })) << c.what;
        screen->setCursor(nullptr);
        EXPECT_TRUE(eventually([&] { return probe->cursorInvisible(); })) << c.what;
        // Shown again after hiding, so that each round starts from a visible cursor and the hiding
        // in the next one is a change that can be seen.
        screen->setCursor(&arrow);
        EXPECT_TRUE(eventuallyShowsCursor(*probe, arrow)) << c.what;
    }
    // A window made while the cursor is hidden hides it too.
    screen->setCursor(nullptr);
    present({windowOf(3, {0, 0, 800, 600}, pixels)});
    EXPECT_TRUE(eventually([&] { return probe->cursorInvisible(); }));
}

TEST_F(X11ScreenTest, ShowsTheCursorImagesItIsGivenEachMadeOnce)
{
    Surface pixels(800, 600);
    struct Case {
        const char* what;
        Size size;
        Point hotSpot;
    };
    // In the second case a row has 17 pixels, one more than two bytes of a mask hold, so padding
    // at the end of rows matters. Its hot spot (16,10) is the last pixel of 17x11, the furthest
    // that still lies inside.
    const Case cases[] = {{"the platform's size", {32, 32}, {5, 9}},
                          {"rows that fill no whole word, the hot spot in the corner", {17, 11}, {16, 10}}};
    // Filled completely before the first setCursor: the screen is given addresses of the elements,
    // and a vector that grew later could move them.
    std::vector<CursorImage> images;
    for (const Case& c : cases)
        images.push_back(patternedCursor(c.size, c.hotSpot));
    screen->movePointer({100, 100});
    for (bool topmost : {false, true}) {
        SCOPED_TRACE(topmost ? "while grabbed for a topmost window" : "over a window");
        present({windowOf(topmost ? 2 : 1, {0, 0, 800, 600}, pixels, topmost)});
        // The server numbers the cursor images it is given. An equal serial therefore means the
        // same cursor shown again, and a new one that only looks alike would have another number.
        std::vector<std::uint32_t> serials;
        for (std::size_t i = 0; i < images.size(); ++i) {
            screen->setCursor(&images[i]);
            EXPECT_TRUE(eventuallyShowsCursor(*probe, images[i])) << cases[i].what;
            serials.push_back(probe->cursor().serial);
        }
        // An image given again, even as another copy, is the cursor made before.
        CursorImage again = images[0];
        // `again` is a different object with the same contents, so a screen that recognised images
        // by address alone would make a second cursor here and fail on the serial.
        screen->setCursor(&again);
        EXPECT_TRUE(eventuallyShowsCursor(*probe, again));
        EXPECT_EQ(probe->cursor().serial, serials[0]);
    }
    // A window made meanwhile shows the cursor of the moment.
    screen->setCursor(&images[1]);
    // Window 3 did not exist when the cursor was set, and setCursor is not called again. The new
    // window has to take the current cursor when it is made.
    present({windowOf(3, {0, 0, 800, 600}, pixels)});
    EXPECT_TRUE(eventuallyShowsCursor(*probe, images[1]));
}

// ----------------------------------------------------------- waiting

TEST_F(X11ScreenTest, WaitingWithoutInputEndsAtTheDeadline)
{
    Tick start = clock.now();
    EXPECT_FALSE(screen->waitForInput(start + 300));
    Tick waited = clock.now() - start;
    // The lower bound is strict, since returning early would break the promise of the deadline.
    // The upper one is loose and leaves a busy machine room.
    EXPECT_GE(waited, 300u);
    EXPECT_LT(waited, 1500u);

    start = clock.now();
    // Ten ticks in the past; the condition keeps the deadline from going below zero when the clock
    // has only just started. The call has to look at what is there and return, not wait for a time
    // that will not come again.
    EXPECT_FALSE(screen->waitForInput(start > 10 ? start - 10 : 0)) << "a deadline passed only looks";
    EXPECT_LT(clock.now() - start, 200u);
}

TEST_F(X11ScreenTest, AServerThatGoesAwayEndsInput)
{
    Surface pixels(800, 600);
    present({windowOf(1, {0, 0, 800, 600}, pixels, true)});
    server->stop();
    // Drawing into the dead connection before anyone noticed must not kill the program.
    present({windowOf(1, {0, 0, 800, 600}, pixels, true)}, {{1, {0, 0, 800, 600}}});
    present({windowOf(1, {0, 0, 800, 600}, pixels, true)}, {{1, {0, 0, 800, 600}}});
    Tick start = clock.now();
    // The deadline is five seconds away, so returning within one shows that the loss and not the
    // deadline ended the wait.
    EXPECT_FALSE(screen->waitForInput(start + 5000));
    EXPECT_LT(clock.now() - start, 1000u) << "a lost connection ends the wait at once";
    EXPECT_TRUE(screen->connectionLost());
    std::optional<ScreenFailure> failure = screen->failure();
    ASSERT_TRUE(failure) << "a lost display is not an ordinary end";
    EXPECT_EQ(failure->kind, ScreenFailure::Kind::DisplayLost);
    EXPECT_NE(failure->reason.find(server->display()), std::string::npos) << failure->reason;

    // Everything after that is harmless, and waiting never blocks again.
    present({windowOf(1, {0, 0, 800, 600}, pixels, true)}, {{1, {0, 0, 800, 600}}});
    screen->setCursor(nullptr);
    screen->movePointer({1, 1});
    // No deadline at all: on a living connection this would wait until input came. On a lost one
    // it has to return at once, or the program's main loop would hang.
    EXPECT_FALSE(screen->waitForInput(std::nullopt));
}

// ------------------------------------------------------------- monitors

// Lets the screen answer what the server sends until `condition` holds;
// whether it did within a few seconds.
bool settledUntil(X11Screen& screen, const std::function<bool()>& condition)
{
    // Each round reads events until 20 ms pass without one and only then asks the condition. The
    // events themselves are thrown away, so this suits tests that look at the state of the screen
    // and not at its input.
    RealClock clock;
    return eventually([&] {
        while (screen.waitForInput(clock.now() + 20)) {
        }
        return condition();
    });
}

// Two monitors side by side, the right one primary, on a screen with room
// on the right for a third.
class MonitorsTest : public X11ScreenTest {
protected:
    // Three areas of 1024x768 side by side, together the server's 3072x768. The primary one does
    // not start at x 0, so mixing up its coordinates with the root's shows as an error of 1024.
    static constexpr Rect left{0, 0, 1024, 768};
    static constexpr Rect primary{1024, 0, 2048, 768};
    static constexpr Rect spare{2048, 0, 3072, 768};

    Xvfb::Options serverOptions() const override
    {
        Xvfb::Options options;
        options.width = 3072;
        options.height = 768;
        return options;
    }

    void SetUp() override
    {
        // Opens a screen before any monitor has been set. That one is replaced below by a screen
        // that finds the two monitors when it connects.
        X11ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!onPath("xrandr"))
            GTEST_SKIP() << "xrandr is not installed, so there is no way to set monitors";
        // The desktop, white, so that black shows where something covers it.
        probe->hostWindow({0, 0, 3072, 768}, rgb(255, 255, 255));
        probe->setMonitor({"RIGHT", primary, true}, true);
        probe->setMonitor({"LEFT", left});
        std::string error;
        screen = X11Screen::open({.displayName = server->display().c_str()}, clock, &error);
        ASSERT_TRUE(screen) << error;
    }

    // The window shown with exactly this frame, looked for only among the override-redirect ones,
    // which is what a cover is. No value means that this area has no cover of its own.
    std::optional<Probe::WindowInfo> shownAt(Rect frame) const
    {
        for (const Probe::WindowInfo& w : probe->overrideRedirectShown())
            if (w.frame == frame)
                return w;
        return std::nullopt;
    }

    Surface full = patterned({1024, 768}, 12);
};

TEST_F(MonitorsTest, ThePrimaryMonitorIsTheScreenAndTheOthersAreCoveredWhileLocked)
{
    // One monitor's 1024 columns and not the server's 3072: the platform is to see the primary
    // monitor as the whole screen.
    EXPECT_EQ(screen->format().width, 1024);
    EXPECT_EQ(screen->format().height, 768);
    const Pixel leftBefore = probe->at({512, 384});

    // A window is placed in the primary monitor's coordinates.
    Surface small = patterned({200, 100}, 13);
    present({windowOf(1, Rect::fromSize({10, 20}, small.size()), small, true)});
    // The window's (10,20) lies at 1024 + 10 = 1034 on the root, because the primary monitor
    // starts at x 1024.
    EXPECT_TRUE(eventuallyShows(*probe, {1034, 20}, small, small.bounds()));
    EXPECT_EQ(probe->at({512, 384}), leftBefore) << "the other monitor is covered only while locked";

    // Locked, the other monitor goes black under a cover that defends itself.
    present({windowOf(2, Rect::fromSize({0, 0}, full.size()), full, true)});
    EXPECT_TRUE(eventuallyShows(*probe, primary.origin(), full, full.bounds()));
    EXPECT_TRUE(eventually([&] { return probe->allBlack(left); })) << "the left monitor shows the desktop";
    std::optional<Probe::WindowInfo> cover = shownAt(left);
    ASSERT_TRUE(cover);
    EXPECT_TRUE(probe->onTop(cover->id));
    // Another client hides the cover. The screen can notice and map it again only while it reads
    // events, so the check below lets it answer and does not just poll.
    probe->unmap(cover->id);
    EXPECT_TRUE(settledUntil(*screen, [&] { return shownAt(left) && probe->allBlack(left); }))
        << "the cover was not mapped again";

    // The pointer is moved, and reported, in the primary monitor's coordinates.
    screen->movePointer({10, 20});
    EXPECT_TRUE(eventually([&] { return probe->pointer() == Point{1034, 20}; }));
    if (onPath("xdotool")) {
        ASSERT_EQ(std::system(("DISPLAY=" + server->display() + " xdotool mousemove 1500 100").c_str()), 0);
        // Starts at a place outside the screen, so a match can only come from a reported motion.
        // Only the last report counts, as the move before this one may be reported too. The
        // expected x is 1500 - 1024 = 476.
        Point last{-1, -1};
        EXPECT_TRUE(eventually([&] {
            while (auto e = screen->waitForInput(clock.now() + 20))
                if (e->kind == InputEvent::Kind::Motion)
                    last = e->position;
            return last == Point{476, 100};
        })) << "the pointer was last reported at " << last.x << "," << last.y;
    }

    // Unlocked, the cover goes.
    present({});
    EXPECT_TRUE(eventually([&] { return probe->overrideRedirectShown().empty(); }));
    EXPECT_TRUE(eventually([&] { return probe->at({512, 384}) == leftBefore; }));
}

// What the locking window does not show is covered, a part of the screen
// that no monitor shows included. When the monitors change, that is so at
// once, and the lock stays with its window even while the window no longer
// covers the new screen, until the platform, told the new size, fits it.
// A window above it (a prompt) stays above it and the covers.
TEST_F(MonitorsTest, MonitorsThatChangeWhileLockedAreFollowedAndTheLockIsKept)
{
    Surface prompt = patterned({200, 100}, 16);
    const Point promptAt{400, 300};
    present({windowOf(2, Rect::fromSize(promptAt, prompt.size()), prompt, true),
             windowOf(1, Rect::fromSize({0, 0}, full.size()), full, true)});
    ASSERT_TRUE(eventually([&] { return probe->allBlack(left); }));
    EXPECT_TRUE(probe->allBlack(spare)) << "the part of the screen that no monitor shows is not covered";

    // A wider primary monitor: its size is the screen's, told once.
    probe->removeMonitor("RIGHT");
    probe->setMonitor({"WIDE", {1024, 0, 3072, 768}, true}, true);
    std::vector<InputEvent> told;
    EXPECT_TRUE(eventually([&] {
        std::vector<InputEvent> input = settle(20);
        told.insert(told.end(), input.begin(), input.end());
        return screen->format().width == 2048 && screen->format().height == 768;
    }));
    EXPECT_EQ(std::count_if(told.begin(), told.end(),
                            [](const InputEvent& e) { return e.kind == InputEvent::Kind::ScreenResized; }),
              1);
    EXPECT_TRUE(probe->allBlack(left));
    EXPECT_TRUE(probe->allBlack(spare)) << "the part of the new primary monitor that the window does not show";
    EXPECT_TRUE(eventuallyShows(*probe, {primary.left + promptAt.x, primary.top + promptAt.y}, prompt, prompt.bounds()));
    std::vector<Probe::WindowInfo> shown = probe->overrideRedirectShown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().frame, Rect::fromSize({primary.left + promptAt.x, primary.top + promptAt.y}, prompt.size()))
        << "the prompt is not the topmost window";

    // Drawn again before it is fitted, the window keeps the lock.
    present({windowOf(1, Rect::fromSize({0, 0}, full.size()), full, true)}, {{1, full.bounds()}});
    settle(50);
    EXPECT_FALSE(probe->canGrabKeyboard()) << "the lock was let go";
    EXPECT_FALSE(probe->canGrabPointer()) << "the lock was let go";
    EXPECT_TRUE(probe->allBlack(spare));

    // Fitted, it shows on the whole primary monitor.
    Surface wide = patterned({2048, 768}, 15);
    present({windowOf(1, {0, 0, 2048, 768}, wide, true)});
    EXPECT_TRUE(eventuallyShows(*probe, primary.origin(), wide, wide.bounds()));
    EXPECT_TRUE(probe->allBlack(left));
    EXPECT_FALSE(probe->canGrabKeyboard());

    // Gone, it takes the lock and the covers with it.
    present({});
    EXPECT_TRUE(eventually([&] { return probe->overrideRedirectShown().empty(); }));
    EXPECT_TRUE(probe->canGrabKeyboard());
    EXPECT_TRUE(probe->canGrabPointer());
}

// ------------------------------------------------------ inside a host window

class HostWindowTest : public X11ScreenTest {
protected:
    // The host is 740 - 100 = 640 wide and 530 - 50 = 480 high, which is the size the screen has
    // to report.
    static constexpr Rect hostFrame{100, 50, 740, 530};
    const Pixel grey = rgb(128, 128, 128);

    void SetUp() override
    {
        X11ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The host belongs to the probe, another client than the screen. The screen opened here
        // shows inside it and takes the place of the one that the base fixture opened on the root.
        host = probe->hostWindow(hostFrame, grey);
        std::string error;
        screen = X11Screen::open({server->display().c_str(), host}, clock, &error);
        ASSERT_TRUE(screen) << error;
    }

    xcb_window_t host = XCB_NONE;
};

TEST_F(HostWindowTest, ShowsInsideItWithoutLockingAnything)
{
    EXPECT_EQ(screen->format().width, 640);
    EXPECT_EQ(screen->format().height, 480);
    const Surface before = probe->read({0, 0, 800, 600});

    Surface pixels = patterned({640, 480}, 14);
    present({windowOf(1, {0, 0, 640, 480}, pixels, true)});
    EXPECT_TRUE(eventuallyShows(*probe, hostFrame.origin(), pixels, pixels.bounds()));
    EXPECT_FALSE(screen->failure());
    EXPECT_TRUE(probe->canGrabKeyboard()) << "a window inside a host grabbed the keyboard";
    EXPECT_TRUE(probe->canGrabPointer()) << "a window inside a host grabbed the pointer";
    // Nothing else of the screen changed; the program's window is a plain
    // child of the host.
    const Surface after = probe->read({0, 0, 800, 600});
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 7) {
            if (hostFrame.contains({x, y}))
                continue;
            ASSERT_EQ(after.at(x, y), before.at(x, y)) << "drawn outside the host at " << x << "," << y;
        }
    EXPECT_EQ(probe->windows(), std::vector<xcb_window_t>{host});
    std::vector<xcb_window_t> inside = probe->windows(host);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_FALSE(probe->overrideRedirect(inside[0]));

    // The host's size is the screen's, and input tells when it changes.
    probe->resize(host, {700, 500});
    std::vector<InputEvent> told;
    EXPECT_TRUE(eventually([&] {
        std::vector<InputEvent> input = settle(20);
        told.insert(told.end(), input.begin(), input.end());
        return screen->format().width == 700 && screen->format().height == 500;
    }));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front().kind, InputEvent::Kind::ScreenResized);

    // A host that goes away is a display gone.
    probe->destroy(host);
    EXPECT_TRUE(settledUntil(*screen, [&] { return screen->failure().has_value(); }));
    std::optional<ScreenFailure> failure = screen->failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, ScreenFailure::Kind::DisplayLost);
    EXPECT_NE(failure->reason.find("went away"), std::string::npos) << failure->reason;
}

TEST_F(HostWindowTest, AWindowThatDoesNotExistIsRefused)
{
    std::string error;
    EXPECT_FALSE(X11Screen::open({server->display().c_str(), 0x7FFFFF0}, clock, &error));
    EXPECT_EQ(error, "cannot use the X display " + server->display() + ": there is no window 0x7fffff0 to show in");
}

TEST(X11ScreenOpen, FailsWithAReasonWithoutAServer)
{
    RealClock clock;
    std::string error;
    EXPECT_FALSE(X11Screen::open({.displayName = ":4242"}, clock, &error));
    // The whole text is compared, since it is what a user gets to read when there is no server to
    // connect to.
    EXPECT_EQ(error, "cannot connect to the X display :4242: no X server answers there");
}

// -------------------------------------------------------------- keys

// The icon's mask as the server takes a bitmap: its bit order within
// bytes, its byte order within scan-line units, rows padded.
TEST(X11IconMask, BitsLieAsTheServerOrdersThem)
{
    IconImage image{10, 2, std::vector<std::uint32_t>(20, 0)};
    image.argb[0] = image.argb[9] = image.argb[10 + 1] = 0xFF000000; // (0, 0), (9, 0) and (1, 1) show
    image.argb[2] = 0x7F000000; // half transparent counts as left out
    struct Case {
        std::uint8_t bitOrder, byteOrder, unit, pad;
        std::vector<std::uint8_t> bits;
    };
    constexpr std::uint8_t lsb = XCB_IMAGE_ORDER_LSB_FIRST, msb = XCB_IMAGE_ORDER_MSB_FIRST;
    const Case cases[] = {
        {lsb, lsb, 32, 32, {0x01, 0x02, 0, 0, 0x02, 0, 0, 0}},
        {msb, msb, 32, 32, {0x80, 0x40, 0, 0, 0x40, 0, 0, 0}},
        {lsb, msb, 32, 32, {0, 0, 0x02, 0x01, 0, 0, 0, 0x02}},
        {msb, lsb, 32, 32, {0, 0, 0x40, 0x80, 0, 0, 0, 0x40}},
        {lsb, msb, 8, 8, {0x01, 0x02, 0x02, 0}},
        {msb, msb, 16, 16, {0x80, 0x40, 0x40, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bit order " << int(c.bitOrder) << ", byte order " << int(c.byteOrder)
                                        << ", unit " << int(c.unit) << ", pad " << int(c.pad));
        xcb_setup_t setup{};
        setup.bitmap_format_bit_order = c.bitOrder;
        setup.image_byte_order = c.byteOrder;
        setup.bitmap_format_scanline_unit = c.unit;
        setup.bitmap_format_scanline_pad = c.pad;
        EXPECT_EQ(iconMaskBits(image, setup), c.bits);
    }
}

TEST(X11Keys, VirtualKeysComeFromTheUnshiftedSymbol)
{
    struct Case {
        // The symbol typed, then the key's symbols without and with Shift.
        KeySyms key;
        std::uint16_t virtualKey;
    };
    // Mostly the unshifted symbol decides: a typed exclamation mark on the 1 key gives '1'. On the
    // keypad the typed symbol does: the same key gives VK_NUMPAD1 when it typed KP_1 and VK_END
    // when it typed KP_End. A digit found only with Shift still names its key, and a letter with
    // no virtual key gives 0.
    const Case cases[] = {
        {{XKB_KEY_a, XKB_KEY_a, XKB_KEY_A}, 'A'},
        {{XKB_KEY_A, XKB_KEY_a, XKB_KEY_A}, 'A'},
        {{XKB_KEY_exclam, XKB_KEY_1, XKB_KEY_exclam}, '1'},
        {{XKB_KEY_ampersand, XKB_KEY_ampersand, XKB_KEY_1}, '1'}, // a digit on the shifted level
        {{XKB_KEY_ISO_Left_Tab, XKB_KEY_Tab, XKB_KEY_ISO_Left_Tab}, VK_TAB},
        {{XKB_KEY_Shift_R, XKB_KEY_Shift_R, 0}, VK_SHIFT},
        {{XKB_KEY_Alt_L, XKB_KEY_Alt_L, XKB_KEY_Meta_L}, VK_MENU},
        {{XKB_KEY_Prior, XKB_KEY_Prior, 0}, VK_PRIOR},
        {{XKB_KEY_Print, XKB_KEY_Print, XKB_KEY_Sys_Req}, VK_SNAPSHOT},
        {{XKB_KEY_F13, XKB_KEY_F13, 0}, VK_F13},
        {{XKB_KEY_F24, XKB_KEY_F24, 0}, VK_F24},
        {{XKB_KEY_KP_1, XKB_KEY_KP_End, XKB_KEY_KP_1}, VK_NUMPAD1},   // NumLock on
        {{XKB_KEY_KP_End, XKB_KEY_KP_End, XKB_KEY_KP_1}, VK_END},     // NumLock off
        {{XKB_KEY_KP_Decimal, XKB_KEY_KP_Delete, XKB_KEY_KP_Decimal}, VK_DECIMAL},
        {{XKB_KEY_KP_Delete, XKB_KEY_KP_Delete, XKB_KEY_KP_Decimal}, VK_DELETE},
        {{XKB_KEY_KP_Begin, XKB_KEY_KP_Begin, XKB_KEY_KP_5}, VK_CLEAR},
        {{XKB_KEY_KP_Enter, XKB_KEY_KP_Enter, 0}, VK_RETURN},
        {{XKB_KEY_KP_Divide, XKB_KEY_KP_Divide, 0}, VK_DIVIDE},
        {{XKB_KEY_colon, XKB_KEY_semicolon, XKB_KEY_colon}, VK_OEM_1},
        {{XKB_KEY_braceleft, XKB_KEY_bracketleft, XKB_KEY_braceleft}, VK_OEM_4},
        {{XKB_KEY_bar, XKB_KEY_backslash, XKB_KEY_bar}, VK_OEM_5},
        {{XKB_KEY_quotedbl, XKB_KEY_apostrophe, XKB_KEY_quotedbl}, VK_OEM_7},
        {{XKB_KEY_asciitilde, XKB_KEY_grave, XKB_KEY_asciitilde}, VK_OEM_3},
        {{XKB_KEY_Cyrillic_ef, XKB_KEY_Cyrillic_ef, XKB_KEY_Cyrillic_EF}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(virtualKeyOf(c.key), c.virtualKey) << "keysym 0x" << std::hex << c.key.typed;
}

TEST(X11Keys, CharactersAreAnsiWithoutControlCharacters)
{
    struct Case {
        char32_t typed;
        unsigned char ansi;
    };
    // Backspace, Tab, Enter and Escape pass as they are, other control characters become 0. The
    // rest goes by the Windows ANSI table: U+20AC becomes 0x80 and U+2122 becomes 0x99, while
    // U+4E00 has no place there and gives 0.
    const Case cases[] = {
        {U'a', 'a'},     {U'~', '~'},     {0x08, 0x08},    {0x09, 0x09}, {0x0D, 0x0D},  {0x1B, 0x1B},
        {0x01, 0},       {0x0A, 0},       {0x7F, 0},       {0x81, 0},    {U'\xE9', 0xE9}, {U'\u20AC', 0x80},
        {U'\u2122', 0x99}, {U'\u4E00', 0}, {0, 0},
    };
    // Compared as unsigned char, because 0xE9 held in a signed char is negative and would not
    // equal the table's value.
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<unsigned char>(ansiOf(c.typed)), c.ansi) << "U+" << std::hex << unsigned(c.typed);
}

} // namespace
} // namespace lumen::display
