// The desktop screen against a private X server: what it shows is read
// back from the server by a second client, input is typed with xdotool.

#include "display/x11keys.h"
#include "display/x11screen.h"
#include "windows.h"
#include "xprobe.h"
#include "xvfb.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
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

// Whether the screen shows `part` of `surface` with the surface's origin at `origin`.
::testing::AssertionResult shows(const Probe& probe, Point origin, const Surface& surface, Rect part)
{
    Surface shown = probe.read(part.offset(origin.x, origin.y));
    int wrong = 0;
    std::ostringstream first;
    for (int y = part.top; y < part.bottom; ++y)
        for (int x = part.left; x < part.right; ++x)
            if (Pixel got = shown.at(x - part.left, y - part.top); got != surface.at(x, y) && wrong++ == 0)
                first << std::hex << "at surface (" << std::dec << x << "," << y << ") the screen shows 0x" << std::hex
                      << got << " instead of 0x" << surface.at(x, y);
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels wrong; first " << first.str();
}

::testing::AssertionResult eventuallyShows(const Probe& probe, Point origin, const Surface& surface, Rect part)
{
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    eventually([&] { return bool(result = shows(probe, origin, surface, part)); });
    return result;
}

Surface patterned(Size size, unsigned seed)
{
    Surface s(size.width, size.height);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            s.set(x, y, rgb(unsigned(x) * 3 + seed, unsigned(y) * 5 + seed * 7, unsigned(x ^ y) + seed * 13));
    return s;
}

ScreenWindow windowOf(std::uint32_t id, Rect frame, const Surface& pixels, bool topmost = false,
                      std::string title = "Lumenfolio")
{
    return {id, frame, topmost, &pixels, std::move(title)};
}

class X11ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { startWith(serverOptions()); }

    virtual Xvfb::Options serverOptions() const { return {}; }

    void startWith(const Xvfb::Options& options)
    {
        if (!Xvfb::installed())
            GTEST_SKIP() << "Xvfb is not installed, so there is no X server to test against";
        std::string error;
        server = Xvfb::start(options, &error);
        ASSERT_TRUE(server) << error;
        screen = X11Screen::open(server->display().c_str(), clock, &error);
        ASSERT_TRUE(screen) << error;
        probe = std::make_unique<Probe>(server->display());
    }

    void present(std::initializer_list<ScreenWindow> stack, std::initializer_list<Damage> damage = {})
    {
        screen->present(std::span(stack.begin(), stack.size()), std::span(damage.begin(), damage.size()));
    }

    // Lets the screen answer what the server sent meanwhile; returns the input.
    std::vector<InputEvent> settle(Tick forMs = 150)
    {
        std::vector<InputEvent> input;
        Tick until = clock.now() + forMs;
        while (auto event = screen->waitForInput(until))
            input.push_back(*event);
        return input;
    }

    RealClock clock;
    std::unique_ptr<Xvfb> server;
    std::unique_ptr<X11Screen> screen;
    std::unique_ptr<Probe> probe;
};

// ------------------------------------------------------------------ drawing

struct Transfer {
    const char* name;
    std::vector<std::string> arguments;
    bool sharedMemory;
};

class DrawingTest : public X11ScreenTest, public ::testing::WithParamInterface<Transfer> {
protected:
    Xvfb::Options serverOptions() const override
    {
        Xvfb::Options options;
        options.arguments = GetParam().arguments;
        return options;
    }
};

INSTANTIATE_TEST_SUITE_P(Transfers, DrawingTest,
                         ::testing::Values(Transfer{"SharedMemory", {}, true},
                                           Transfer{"Connection", {"-extension", "MIT-SHM"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DrawingTest, ShowsTheSurfaceExactlyAndCopiesOnlyDamage)
{
    EXPECT_EQ(screen->usesSharedMemory(), GetParam().sharedMemory);
    const Point at{40, 30};
    Surface pixels = patterned({300, 200}, 1);
    ScreenWindow window = windowOf(1, Rect::fromSize(at, pixels.size()), pixels);
    present({window});
    ASSERT_TRUE(eventuallyShows(*probe, at, pixels, pixels.bounds()));

    const Rect damaged{10, 10, 60, 40};
    const Rect undamaged{200, 100, 250, 150};
    const Surface before = pixels;
    pixels.fill(damaged, rgb(255, 0, 0));
    pixels.fill(undamaged, rgb(0, 0, 255));
    present({window}, {{1, damaged}});
    EXPECT_TRUE(eventuallyShows(*probe, at, pixels, damaged));
    EXPECT_TRUE(shows(*probe, at, before, undamaged)) << "only damaged areas are copied";

    // Damage reaching past the surface is cut at its edges.
    const Rect besideWindow{340, 30, 400, 260};
    const Surface beside = probe->read(besideWindow);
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

    pixels = patterned({800, 600}, 9);
    present({window}, {{1, {0, 0, 800, 300}}, {1, {0, 150, 800, 450}}, {1, {0, 300, 800, 600}}, {1, {10, 10, 20, 20}}});
    EXPECT_TRUE(eventuallyShows(*probe, {0, 0}, pixels, pixels.bounds()));
}

TEST_P(DrawingTest, RedrawsWhatAnotherWindowHadCovered)
{
    const Point at{100, 100};
    Surface pixels = patterned({300, 200}, 2);
    present({windowOf(1, Rect::fromSize(at, pixels.size()), pixels)});
    ASSERT_TRUE(eventuallyShows(*probe, at, pixels, pixels.bounds()));

    xcb_window_t other = probe->cover({150, 150, 250, 250}, rgb(255, 255, 255));
    ASSERT_TRUE(eventually([&] { return probe->at({160, 160}) == rgb(255, 255, 255); }));
    probe->destroy(other);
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
    present({b, a});
    EXPECT_TRUE(eventuallyShows(*probe, frame.origin(), upper, {100, 50, 900, 650}));

    // Raised, the lower window is redrawn from what the server exposes.
    present({a, b});
    settle();
    EXPECT_TRUE(eventuallyShows(*probe, frame.origin(), lower, {100, 50, 900, 650}));
}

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
    EXPECT_FALSE(screen->connectionLost());
}

// ------------------------------------------------------------ windows

TEST_F(X11ScreenTest, WindowsTellTheDesktopWhatTheyAre)
{
    Surface dialogPixels = patterned({200, 100}, 6);
    Surface coverPixels = patterned({800, 600}, 7);
    present({windowOf(2, {0, 0, 800, 600}, coverPixels, true),
             windowOf(1, Rect::fromSize({50, 60}, {200, 100}), dialogPixels, false, "Caf\xE9 \x80")});
    EXPECT_TRUE(eventuallyShows(*probe, {0, 0}, coverPixels, coverPixels.bounds()));

    std::vector<xcb_window_t> windows = probe->windows();
    ASSERT_EQ(windows.size(), 2u);
    xcb_window_t dialog = windows[0];
    xcb_window_t cover = windows[1];

    EXPECT_TRUE(probe->overrideRedirect(cover));
    EXPECT_TRUE(probe->viewable(cover));
    EXPECT_EQ(probe->frame(cover), (Rect{0, 0, 800, 600}));

    EXPECT_FALSE(probe->overrideRedirect(dialog));
    EXPECT_EQ(probe->frame(dialog), (Rect{50, 60, 250, 160}));
    EXPECT_EQ(probe->words(dialog, "_MOTIF_WM_HINTS"), (std::vector<std::uint32_t>{2, 0, 0, 0, 0}))
        << "no decorations";
    EXPECT_EQ(probe->property(dialog, "WM_CLASS").first, std::string("morvante\0morvante\0", 18));
    EXPECT_EQ(probe->property(dialog, "WM_NAME"), std::make_pair(std::string("Caf\xE9 ?"), std::string("STRING")));
    EXPECT_EQ(probe->property(dialog, "_NET_WM_NAME"),
              std::make_pair(std::string("Caf\xC3\xA9 \xE2\x82\xAC"), std::string("UTF8_STRING")));
    std::vector<std::uint32_t> type = probe->words(dialog, "_NET_WM_WINDOW_TYPE");
    ASSERT_EQ(type.size(), 1u);
    EXPECT_EQ(probe->atomName(type[0]), "_NET_WM_WINDOW_TYPE_DIALOG");
    std::vector<std::uint32_t> hints = probe->words(dialog, "WM_NORMAL_HINTS");
    ASSERT_EQ(hints.size(), 18u);
    EXPECT_EQ(hints[0] & 0xF, 0xFu) << "position and size given by the user and the program";
    EXPECT_EQ((std::vector<std::uint32_t>{hints[1], hints[2], hints[3], hints[4]}),
              (std::vector<std::uint32_t>{50, 60, 200, 100}));

    // Moved and renamed, the window follows; uncovered, it is drawn.
    present({windowOf(1, Rect::fromSize({70, 80}, {200, 100}), dialogPixels, false, "Photos")});
    settle();
    EXPECT_TRUE(eventuallyShows(*probe, {70, 80}, dialogPixels, dialogPixels.bounds()));
    EXPECT_EQ(probe->property(dialog, "WM_NAME").first, "Photos");
    EXPECT_EQ(probe->words(dialog, "WM_NORMAL_HINTS")[1], 70u);
}

TEST_F(X11ScreenTest, StacksWindowsAsToldAndRemovesThoseLeftOut)
{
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
    const Case cases[] = {
        {{a, b}, red, 2},     {{b, a}, blue, 2}, {{c, a, b}, green, 3},
        {{a, b}, red, 2},     {{b}, blue, 1},    {{}, desktop, 0},
    };
    for (const Case& step : cases) {
        screen->present(step.stack, {});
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

    xcb_window_t other = probe->cover({250, 200, 550, 400}, rgb(255, 255, 255));
    settle();
    EXPECT_TRUE(eventuallyShows(*probe, upperFrame.origin(), upper, upper.bounds()));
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
        {"the same window, no longer covering the screen", windowOf(3, {0, 0, 800, 500}, full, true), false},
        {"the same window, covering it again", windowOf(3, {0, 0, 800, 600}, full, true), true},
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
    Probe holder(server->display());
    Surface full(800, 600);

    // A grab let go of within the second is waited for.
    ASSERT_EQ(holder.grabKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    std::thread letGo([&] {
        std::this_thread::sleep_for(300ms);
        holder.ungrab();
    });
    present({windowOf(1, {0, 0, 800, 600}, full, true)});
    letGo.join();
    EXPECT_FALSE(screen->failure());
    EXPECT_EQ(probe->grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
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
    for (xcb_window_t w : probe->windows())
        EXPECT_FALSE(probe->viewable(w)) << "a window was shown without the lock";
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
    }
    return out.str();
}

TEST_F(X11ScreenTest, AWindowManagersCloseCommandComesAsACloseRequest)
{
    Surface pixels(120, 80, rgb(0, 0, 255));
    present({windowOf(7, Rect::fromSize({40, 40}, {120, 80}), pixels, false, "Dialog")});
    settle();
    std::vector<xcb_window_t> windows = probe->windows();
    ASSERT_EQ(windows.size(), 1u);
    std::vector<std::uint32_t> protocols = probe->words(windows[0], "WM_PROTOCOLS");
    ASSERT_EQ(protocols.size(), 1u);
    EXPECT_EQ(probe->atomName(protocols[0]), "WM_DELETE_WINDOW");
    probe->askToClose(windows[0]);
    std::vector<InputEvent> input = settle(500);
    std::vector<std::string> seen;
    for (const InputEvent& e : input)
        seen.push_back(describe(e));
    EXPECT_EQ(seen, std::vector<std::string>{"CloseRequest 7"});
}

class InputTest : public X11ScreenTest {
protected:
    void SetUp() override
    {
        X11ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!onPath("xdotool"))
            GTEST_SKIP() << "xdotool is not installed, so there is no way to type";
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

    Surface full{800, 600};
};

TEST_F(InputTest, KeysAndButtonsArriveAsTheirEvents)
{
    const Point pointer = probe->pointer();
    run("key a key shift+a key Return mousemove 123 45 click 1 click 3");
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
    EXPECT_EQ(events[0].scanCode, 30) << "the X keycode less 8: the PC keyboard's scan code of A";
    EXPECT_EQ(events[0].position, pointer) << "key events carry the pointer's screen position";
}

TEST_F(InputTest, AKeyHeldDownRepeatsWithoutReleases)
{
    run("keydown a sleep 1 keyup a");
    std::vector<InputEvent> events;
    while (auto e = screen->waitForInput(clock.now() + 2000)) {
        events.push_back(*e);
        if (e->kind == InputEvent::Kind::KeyUp)
            break;
    }
    ASSERT_GE(events.size(), 3u) << "held for a second, the key repeats";
    EXPECT_EQ(describe(events.front()), "KeyDown vk=0x41 ansi=0x61 mods=0");
    for (std::size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(describe(events[i]), "KeyDown vk=0x41 ansi=0x61 mods=0 repeat");
    EXPECT_EQ(describe(events.back()), "KeyUp vk=0x41 ansi=0x0 mods=0");
}

// ---------------------------------------------------------- pointer

TEST_F(X11ScreenTest, HidesTheCursorAndMovesThePointer)
{
    Surface pixels(800, 600);
    struct Case {
        const char* what;
        bool topmost;
    };
    for (const Case& c : {Case{"over a window", false}, Case{"while grabbed for a topmost window", true}}) {
        present({windowOf(c.topmost ? 2 : 1, {0, 0, 800, 600}, pixels, c.topmost)});
        screen->movePointer({321, 234});
        EXPECT_TRUE(eventually([&] { return probe->pointer() == Point{321, 234}; })) << c.what;
        screen->setCursorVisible(false);
        EXPECT_TRUE(eventually([&] { return probe->cursorInvisible(); })) << c.what;
        screen->setCursorVisible(true);
        EXPECT_TRUE(eventually([&] { return !probe->cursorInvisible(); })) << c.what;
    }
    // A window made while the cursor is hidden hides it too.
    screen->setCursorVisible(false);
    present({windowOf(3, {0, 0, 800, 600}, pixels)});
    EXPECT_TRUE(eventually([&] { return probe->cursorInvisible(); }));
}

// ----------------------------------------------------------- waiting

TEST_F(X11ScreenTest, WaitingWithoutInputEndsAtTheDeadline)
{
    Tick start = clock.now();
    EXPECT_FALSE(screen->waitForInput(start + 300));
    Tick waited = clock.now() - start;
    EXPECT_GE(waited, 300u);
    EXPECT_LT(waited, 1500u);

    start = clock.now();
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
    EXPECT_FALSE(screen->waitForInput(start + 5000));
    EXPECT_LT(clock.now() - start, 1000u) << "a lost connection ends the wait at once";
    EXPECT_TRUE(screen->connectionLost());
    std::optional<ScreenFailure> failure = screen->failure();
    ASSERT_TRUE(failure) << "a lost display is not an ordinary end";
    EXPECT_EQ(failure->kind, ScreenFailure::Kind::DisplayLost);
    EXPECT_NE(failure->reason.find(server->display()), std::string::npos) << failure->reason;

    // Everything after that is harmless, and waiting never blocks again.
    present({windowOf(1, {0, 0, 800, 600}, pixels, true)}, {{1, {0, 0, 800, 600}}});
    screen->setCursorVisible(false);
    screen->movePointer({1, 1});
    EXPECT_FALSE(screen->waitForInput(std::nullopt));
}

TEST(X11ScreenOpen, FailsWithAReasonWithoutAServer)
{
    RealClock clock;
    std::string error;
    EXPECT_FALSE(X11Screen::open(":4242", clock, &error));
    EXPECT_EQ(error, "cannot connect to the X display :4242: no X server answers there");
}

// -------------------------------------------------------------- keys

TEST(X11Keys, VirtualKeysComeFromTheUnshiftedSymbol)
{
    struct Case {
        KeySyms key;
        std::uint16_t virtualKey;
    };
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
    const Case cases[] = {
        {U'a', 'a'},     {U'~', '~'},     {0x08, 0x08},    {0x09, 0x09}, {0x0D, 0x0D},  {0x1B, 0x1B},
        {0x01, 0},       {0x0A, 0},       {0x7F, 0},       {0x81, 0},    {U'\xE9', 0xE9}, {U'\u20AC', 0x80},
        {U'\u2122', 0x99}, {U'\u4E00', 0}, {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<unsigned char>(ansiOf(c.typed)), c.ansi) << "U+" << std::hex << unsigned(c.typed);
}

} // namespace
} // namespace lumen::display
