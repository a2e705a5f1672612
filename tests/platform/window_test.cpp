// The window system and drawing as a program sees them through the
// platform's functions, on the headless screen with a virtual clock.
#include "windows.h"

#include "base/clock.h"
#include "display/headless.h"
#include "gdi/gdi.h"
#include "base/staticcolors.h"
#include "runtime/system.h"
#include "support/platform_fixture.h"
#include "support/reswriter.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <climits>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

using namespace lumen;
using namespace lumen::test;

namespace {

// One message as recordingProc received it. The handle is kept as a plain value, so it can still
// be looked up after its window is gone.
struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Seen> seen;
// A test's own reply to messages. Returning 0x7FFF means it has no reply and the message goes on
// to DefWindowProc, so a hook can't use that value as a real result.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> answer;

// The message is recorded before it is answered. Messages sent while DefWindowProc handles it
// therefore stand after it in seen, and the tests on order rely on this.
LRESULT CALLBACK recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    seen.push_back({hwnd, message, wParam, lParam});
    if (answer)
        if (LRESULT r = answer(hwnd, message, wParam, lParam); r != 0x7FFF)
            return r;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Picks out one window's messages in order of arrival. The result is a fresh copy, so positions
// are comparable only within one returned vector.
std::vector<UINT> messagesTo(HWND hwnd)
{
    std::vector<UINT> out;
    for (const Seen& s : seen)
        if (s.hwnd == hwnd)
            out.push_back(s.message);
    return out;
}

class Platform : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        seen.clear();
        answer = nullptr;
        ASSERT_TRUE(registerClass("Recording", recordingProc, HBRUSH(GetStockObject(BLACK_BRUSH))));
    }

    void TearDown() override
    {
        // The hook is still in place while the base class tears down, so a message reaching
        // recordingProc then would still pass through it.
        PlatformTest::TearDown();
        answer = nullptr;
    }

    // Makes a visible, unowned window of the recording class. WM_NCCREATE and WM_CREATE are sent
    // before this returns, so they are already in seen; a refused creation gives 0.
    HWND popup(int x, int y, int w, int h, DWORD exStyle = 0)
    {
        return CreateWindowEx(exStyle, "Recording", "", WS_POPUP | WS_VISIBLE, x, y, w, h, 0, 0, instance, NULL);
    }
};

TEST_F(Platform, CreationSendsCreateAndRefusalGivesNoWindow)
{
    HWND w = popup(0, 0, 100, 100);
    ASSERT_NE(w, 0);
    std::vector<UINT> m = messagesTo(w);
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[0], UINT(WM_NCCREATE));
    EXPECT_EQ(m[1], UINT(WM_CREATE));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(GetActiveWindow(), w);

    seen.clear();
    // Answering WM_CREATE with -1 refuses the window; other messages get the default treatment.
    answer = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT { return message == WM_CREATE ? -1 : 0x7FFF; };
    HWND refused = CreateWindowEx(0, "Recording", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, instance, NULL);
    EXPECT_EQ(refused, 0);
    ASSERT_FALSE(seen.empty());
    // The refused call returned 0, so the handle has to come from the record, which was cleared
    // just before the attempt.
    HWND attempted = seen.front().hwnd;
    EXPECT_FALSE(IsWindow(attempted));
    std::vector<UINT> tail = messagesTo(attempted);
    EXPECT_NE(std::find(tail.begin(), tail.end(), UINT(WM_DESTROY)), tail.end()) << "the refused window got no WM_DESTROY";
    EXPECT_EQ(GetActiveWindow(), w);
}

// However a window goes (with its owner, or refusing its creation), its
// timers and the capture go with it.
TEST_F(Platform, AWindowDestroyedAnyWayLeavesNoTimerOrCapture)
{
    HWND owner = popup(0, 0, 100, 100);
    HWND owned = CreateWindowEx(0, "Recording", "", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, owner, 0, instance, NULL);
    ASSERT_NE(owned, 0);
    // The timer and the capture belong to the owned window, yet the owner is the one destroyed, so
    // the cleanup has to reach windows that go with it.
    SetTimer(owned, 1, 10, NULL);
    SetCapture(owned);
    EXPECT_TRUE(DestroyWindow(owner));
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_TRUE(system->user().timers().all().empty());
    EXPECT_EQ(GetCapture(), 0);

    answer = [](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message != WM_CREATE)
            return 0x7FFF;
        // The timer is set while the window is still being created, so refusing the creation
        // afterwards has to remove it too.
        SetTimer(hwnd, 2, 10, NULL);
        return -1;
    };
    EXPECT_EQ(popup(0, 0, 10, 10), 0);
    EXPECT_TRUE(system->user().timers().all().empty());
}

TEST_F(Platform, MessagesComeInThePlatformsOrder)
{
    HWND w = popup(0, 0, 50, 50);
    SetTimer(w, 1, 10, NULL);
    // The timer is due before anything is posted, so the order checked below comes from the kind
    // of message and not from when each became ready.
    clock.advanceTo(20); // the timer is due and the window needs painting
    PostMessage(w, WM_USER + 1, 0, 0);
    PostMessage(w, WM_USER + 2, 0, 0);
    std::vector<UINT> order;
    MSG msg;
    // The limit of 20 ends the loop if an expected message fails to come. Other kinds of message
    // are dispatched but not noted.
    for (int i = 0; i < 20 && order.size() < 4; ++i) {
        ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
        if (msg.message == WM_USER + 1 || msg.message == WM_USER + 2 || msg.message == WM_PAINT ||
            msg.message == WM_TIMER)
            order.push_back(msg.message);
        // Dispatching matters to the order: default handling of WM_PAINT marks the window as
        // painted. Otherwise WM_PAINT would keep coming back ahead of the timer.
        DispatchMessage(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_PAINT, WM_TIMER}));

    // GetMessage returns false on WM_QUIT and carries the exit code in wParam.
    PostQuitMessage(42);
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 42u);
    EXPECT_EQ(SendMessage(w, WM_USER + 3, 0, 0), 0) << "SendMessage goes straight to the procedure";
    EXPECT_EQ(seen.back().message, UINT(WM_USER + 3));
}

// Timer id and virtual time of each callback. timerB adds 100 to the id, so 107 means timer 7
// calling the second procedure.
std::vector<std::pair<UINT, Tick>> fired;
// Timer procedures are plain functions and can't capture the fixture, so its clock reaches them
// through this pointer. It must be set before a timer can fire.
VirtualClock* timerClock = nullptr;

void CALLBACK timerA(HWND, UINT, UINT id, DWORD) { fired.push_back({id, timerClock->now()}); }
void CALLBACK timerB(HWND, UINT, UINT id, DWORD) { fired.push_back({id + 100, timerClock->now()}); }

TEST_F(Platform, TimersFireOnTheClockAndASecondSetReplacesTheFirst)
{
    fired.clear();
    timerClock = &clock;
    HWND w = popup(0, 0, 50, 50);
    EXPECT_NE(SetTimer(w, 7, 200, timerA), 0u);
    pump([&] { return fired.size() >= 1; });
    // Setting id 7 again on the same window restarts its period from now: after firing at 200, the
    // next calls come at 200 + 50 = 250 and at 300, both to timerB.
    EXPECT_EQ(SetTimer(w, 7, 50, timerB), 7u);
    pump([&] { return fired.size() >= 3; });
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], (std::pair<UINT, Tick>{7, 200}));
    EXPECT_EQ(fired[1], (std::pair<UINT, Tick>{107, 250}));
    EXPECT_EQ(fired[2], (std::pair<UINT, Tick>{107, 300}));
    EXPECT_TRUE(KillTimer(w, 7));
    // A second kill fails, which shows that setting the id twice left one timer and not two.
    EXPECT_FALSE(KillTimer(w, 7));
    EXPECT_TRUE(system->user().timers().all().empty());
}

TEST_F(Platform, DeviceIndependentBitsAreDrawnBottomUpAndClippedAtTheWindowsEdges)
{
    HWND w = popup(10, 10, 8, 6);
    // A 4 x 3 bitmap whose colour index is 1 + column + 4 * row (row 0 the top),
    // in static colours, which every screen shows as they are.
    std::vector<std::byte> dib = makePackedDib(4, 3, 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    auto* table = reinterpret_cast<RGBQUAD*>(dib.data() + 40);
    // The pixels follow the 40-byte header and a colour table of 256 entries of 4 bytes, 1024
    // bytes in all.
    BYTE* rows = reinterpret_cast<BYTE*>(dib.data() + 40 + 1024);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            int index = 1 + x + 4 * y;
            // Rows are stored bottom first: the top row, y = 0, goes third, so its last pixel,
            // index 4, is at byte 2 * 4 + 3 = 11. Four one-byte pixels fill a row to a multiple of
            // 4, so no padding is needed.
            rows[(2 - y) * 4 + x] = BYTE(index);
            const gdi::StaticColor& c = gdi::staticColors[std::size_t(index)];
            table[index] = {c.blue, c.green, c.red, 0};
        }
    auto colourAt = [&](int x, int y) { return gdi::staticColors[std::size_t(1 + x + 4 * y)].pixel(); };

    struct Case {
        int x, y;
    };
    // Origins far off the window, either way, draw nothing and overflow nothing.
    for (Case c : {Case{0, 0}, Case{-2, -1}, Case{6, 4}, Case{-4, 0}, Case{3, -3}, Case{-100'000'000, 2},
                   Case{2'000'000'000, 2'000'000'000}, Case{1, -2'000'000'000}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        HDC dc = GetDC(w);
        RECT all{0, 0, 8, 6};
        // Black wipes out what the previous case drew, so a leftover pixel can't pass for a new
        // one.
        FillRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
        int lines = SetDIBitsToDevice(dc, c.x, c.y, 4, 3, 0, 0, 0, 3, rows,
                                      reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
        ReleaseDC(w, dc);
        // The line count is positive even where the bitmap lies wholly outside the window.
        EXPECT_GT(lines, 0);
        const Surface& s = surfaceOf(w);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // Turns a window pixel into a bitmap pixel. With the origin at -2,-1, window pixel
                // 0,0 shows column 2 of row 1, which is index 1 + 2 + 4 = 7.
                int bx = x - c.x, by = y - c.y;
                Pixel expected = (bx >= 0 && bx < 4 && by >= 0 && by < 3) ? colourAt(bx, by) : rgb(0, 0, 0);
                ASSERT_EQ(s.at(x, y), expected) << "at " << x << "," << y;
            }
    }

    // Logical origins that map far beyond any surface draw nothing: the
    // mapping neither overflows nor wraps round onto the window.
    struct Mapped {
        // With a window extent of 1, device x is (x - windowOrgX) * scale. For 1'073'741'825
        // scaled by 4 that is 4'294'967'300, which cut to 32 bits would be 4, inside the window of
        // width 8.
        int x, mode, windowOrgX, scale;
    };
    for (Mapped m : {Mapped{INT_MAX, MM_TEXT, -1, 1}, Mapped{INT_MIN, MM_TEXT, 1, 1},
                     Mapped{1'073'741'825, MM_ANISOTROPIC, 0, 4}, Mapped{INT_MAX, MM_ANISOTROPIC, INT_MIN, 32767}}) {
        SCOPED_TRACE("x " + std::to_string(m.x) + " scaled by " + std::to_string(m.scale));
        HDC dc = GetDC(w);
        RECT all{0, 0, 8, 6};
        FillRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
        // The mode comes before the extents, since SetWindowExt and SetViewportExt have no effect
        // in MM_TEXT.
        SetMapMode(dc, m.mode);
        SetWindowExt(dc, 1, 1);
        SetViewportExt(dc, m.scale, m.scale);
        SetWindowOrg(dc, m.windowOrgX, 0);
        SetDIBitsToDevice(dc, m.x, 0, 4, 3, 0, 0, 0, 3, rows, reinterpret_cast<const BITMAPINFO*>(header),
                          DIB_RGB_COLORS);
        ReleaseDC(w, dc);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(surfaceOf(w).at(x, y), rgb(0, 0, 0)) << "at " << x << "," << y;
    }

    // Sizes and source corners beyond any bitmap are cut to the bitmap.
    HDC dc = GetDC(w);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(header);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, INT_MAX, INT_MAX, 0, 0, 0, 3, rows, info, DIB_RGB_COLORS), 3);
    EXPECT_EQ(SetDIBitsToDevice(dc, -100'728'321, 2'130'706'687, 2'147'434'958, 1'325'334'478, 1'322'188'799,
                                INT_MIN, 0, 0, rows, info, DIB_RGB_COLORS),
              0);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 3, 0, 0, 0xFFFF, 0xFFFF, rows, info, DIB_RGB_COLORS), 0);
    ReleaseDC(w, dc);
}

// A top-level window stays within twice the screen's size each way, when it
// is made and when it is moved; a child takes the size it asks for.
TEST_F(Platform, ATopLevelWindowIsNoLargerThanTwiceTheScreen)
{
    auto size = [](HWND h) {
        RECT r;
        GetWindowRect(h, &r);
        return std::pair{r.right - r.left, r.bottom - r.top};
    };
    HWND huge = popup(-10, -10, 32767, 32767);
    // The screen is 640 by 480, so the limit is 1280 by 960.
    EXPECT_EQ(size(huge), (std::pair{1280, 960}));
    MoveWindow(huge, 0, 0, 500, 300, TRUE);
    EXPECT_EQ(size(huge), (std::pair{500, 300}));
    // Width and height are limited separately: 30000 is cut to 1280 while 20 stays.
    MoveWindow(huge, 0, 0, 30000, 20, TRUE);
    EXPECT_EQ(size(huge), (std::pair{1280, 20}));
    HWND child = CreateWindow("Recording", "", WS_CHILD | WS_VISIBLE, 0, 0, 3000, 10, huge, 0, instance, NULL);
    EXPECT_EQ(size(child), (std::pair{3000, 10}));
}

// A screen that takes another size: each top-level window that covered the
// whole screen is stretched by as much as the screen grew or shrank, and
// painted again whole; the others stay as they were; every top-level window
// then hears WM_DISPLAYCHANGE with the bits per pixel and the new size.
TEST_F(Platform, WindowsThatCoveredTheScreenFollowItsNewSize)
{
    auto rect = [](HWND h) {
        RECT r;
        GetWindowRect(h, &r);
        return Rect{r.left, r.top, r.right, r.bottom};
    };
    HWND full = popup(0, 0, 640, 480, WS_EX_TOPMOST);
    // Covers the screen with 5 pixels to spare on each side, its right edge at 645 and its bottom
    // at 485.
    HWND beyond = popup(-5, -5, 650, 490);
    HWND small = popup(100, 100, 200, 150);
    // Lets the creation and first painting finish, so that what is recorded after the clear below
    // comes from the resize.
    settle();

    struct Case {
        Size screen;
        Rect full, beyond;
    };
    // The cases build on each other. The first adds 384 and 288, taking the right and bottom of
    // beyond from 645, 485 to 1029, 773; the second takes away 224 and 168, giving 805, 605.
    for (Case c : {Case{{1024, 768}, {0, 0, 1024, 768}, {-5, -5, 1029, 773}},
                   Case{{800, 600}, {0, 0, 800, 600}, {-5, -5, 805, 605}}}) {
        SCOPED_TRACE(c.screen.width);
        seen.clear();
        screen.resize(c.screen);
        settle();
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.screen.width);
        EXPECT_EQ(rect(full), c.full);
        EXPECT_EQ(rect(beyond), c.beyond);
        EXPECT_EQ(rect(small), (Rect{100, 100, 300, 250}));
        for (HWND h : {full, beyond, small}) {
            std::vector<Seen> told;
            std::copy_if(seen.begin(), seen.end(), std::back_inserter(told),
                         [h](const Seen& s) { return s.hwnd == h && s.message == WM_DISPLAYCHANGE; });
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].wParam, 8u);
            EXPECT_EQ(told[0].lParam, MAKELPARAM(c.screen.width, c.screen.height));
        }
        std::vector<UINT> m = messagesTo(full);
        auto sized = std::find(m.begin(), m.end(), UINT(WM_SIZE));
        auto told = std::find(m.begin(), m.end(), UINT(WM_DISPLAYCHANGE));
        auto painted = std::find(m.begin(), m.end(), UINT(WM_PAINT));
        EXPECT_TRUE(sized < told && told < painted) << "WM_SIZE, WM_DISPLAYCHANGE, then WM_PAINT";
        EXPECT_EQ(surfaceOf(full).width(), c.screen.width);
        // On the larger screen this corner lies outside the old 640 by 480, so it is black only if
        // the stretched window was painted there with its class brush.
        EXPECT_EQ(screen.colorAt(c.screen.width - 1, c.screen.height - 1), rgb(0, 0, 0)) << "not painted again";
        m = messagesTo(small);
        EXPECT_EQ(std::count(m.begin(), m.end(), UINT(WM_SIZE)) + std::count(m.begin(), m.end(), UINT(WM_PAINT)), 0);
    }
}

TEST_F(Platform, PaintingErasesWithTheClassBackgroundFirst)
{
    HWND w = popup(0, 0, 20, 20);
    pump([&] {
        std::vector<UINT> m = messagesTo(w);
        return std::find(m.begin(), m.end(), UINT(WM_PAINT)) != m.end();
    });
    std::vector<UINT> m = messagesTo(w);
    auto paint = std::find(m.begin(), m.end(), UINT(WM_PAINT));
    auto erase = std::find(m.begin(), m.end(), UINT(WM_ERASEBKGND));
    ASSERT_NE(erase, m.end());
    // WM_PAINT is recorded before DefWindowProc answers it, so an erase sent from inside that
    // answer has the later position.
    EXPECT_GT(erase, paint) << "WM_ERASEBKGND comes from BeginPaint within WM_PAINT";
    EXPECT_EQ(surfaceOf(w).at(5, 5), rgb(0, 0, 0));
    // Once painted, nothing more is to be painted.
    EXPECT_EQ(system->user().windows().nextToPaint(), 0);
}

TEST_F(Platform, StringsAreCutToTheBufferAndMessagesRegisteredOnce)
{
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // A buffer of 4 holds three characters and the ending null; the returned length leaves out the
    // null.
    EXPECT_EQ(LoadString(instance, 7, buffer, 4), 3);
    EXPECT_STREQ(buffer, "Sev");
    char whole[40];
    EXPECT_EQ(LoadString(instance, 7, whole, sizeof whole), 5);
    EXPECT_STREQ(whole, "Seven");
    // An absent string gives length 0.
    EXPECT_EQ(LoadString(instance, 8, whole, sizeof whole), 0);

    UINT a = RegisterWindowMessage("ScreenSaver.Lumenfol");
    EXPECT_GE(a, 0xC000u);
    // Names are compared without regard to case, so this is the same message and gets the same
    // number.
    EXPECT_EQ(RegisterWindowMessage("SCREENSAVER.lumenfol"), a);
    EXPECT_NE(RegisterWindowMessage("Another"), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(Platform, TheTextFunctionsFollowTheAnsiCharacterSet)
{
    char text[] = "caf\xE9 \x9A!";
    AnsiUpper(text);
    EXPECT_STREQ(text, "CAF\xC9 \x8A!");
    EXPECT_EQ(lstrcmpi("\xE9T\xE9", "\xC9t\xC9"), 0);
    EXPECT_NE(lstrcmpi("abc", "abd"), 0);
    // A pointer whose high part is zero is taken as a single character, and its upper-case form
    // comes back in the return value.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(AnsiUpper(reinterpret_cast<LPSTR>(std::uintptr_t(0xE0)))), 0xC0u);
    char out[40];
    EXPECT_EQ(wsprintf(out, "%u", 0), 1);
    EXPECT_STREQ(out, "0");
    wsprintf(out, "%u", 30);
    EXPECT_STREQ(out, "30");
}

TEST_F(Platform, AMessageBoxShowsItsTextAndWaitsForOk)
{
    HWND box = 0;
    // MessageBox doesn't return until it is dismissed, so the checks and the key press have to run
    // from inside its wait. The callback must be set up before the call.
    whenIdle([&] {
        for (HWND h : system->user().windows().stack())
            if (system->user().windows().get(h)->text == "Caption")
                box = h;
        ASSERT_NE(box, 0);
        HWND ok = 0, label = 0;
        for (HWND c : system->user().windows().get(box)->children) {
            const std::string& t = system->user().windows().get(c)->text;
            if (t == "OK")
                ok = c;
            if (t == "First line\nsecond line")
                label = c;
        }
        EXPECT_NE(ok, 0);
        EXPECT_NE(label, 0);
        RECT r;
        GetWindowRect(label, &r);
        // Two lines of at least 15 pixels each.
        EXPECT_GE(r.bottom - r.top, 2 * 15) << "a line feed makes two lines";
        // Enter presses the OK button, which ends the wait and makes MessageBox return IDOK.
        display::InputEvent key;
        key.kind = display::InputEvent::Kind::KeyDown;
        key.virtualKey = VK_RETURN;
        key.ansi = '\r';
        screen.inject(key);
    });
    EXPECT_EQ(MessageBox(0, "First line\nsecond line", "Caption", MB_OK | MB_ICONHAND), IDOK);
    EXPECT_FALSE(IsWindow(box));
    EXPECT_EQ(system->gdi().liveDCs(), 0u);
}

} // namespace

namespace {

// Both strings grow by one character per WM_CHAR, so the same position in each describes the same
// key.
std::string typedChars;
std::string shiftSeen;

LRESULT CALLBACK typingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR) {
        typedChars += char(wParam);
        // GetKeyState gives the state as of the message being handled, and its high bit, which
        // makes the value negative, means the key is down.
        shiftSeen += GetKeyState(VK_SHIFT) < 0 ? 'S' : '-';
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

TEST_F(Platform, KeysTypedAtOnceAreSeenEachWithItsOwnState)
{
    typedChars.clear();
    shiftSeen.clear();
    ASSERT_TRUE(registerClass("Typing", typingProc));
    HWND w = CreateWindowEx(0, "Typing", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, 0, 0, instance, NULL);
    SetFocus(w);
    // The whole string is typed before any of it is handled. If Shift were read as it stands at
    // the end, the capitals A and B would not show the S at the second and fourth places.
    type("aAbB1");
    settle();
    EXPECT_EQ(typedChars, "aAbB1");
    EXPECT_EQ(shiftSeen, "-S-S-");
}
