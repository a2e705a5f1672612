// Input as a program meets it: keys to the focus window, the mouse to the
// window under it or to the one holding the capture, double clicks, the
// cursor; activation moving between top-level windows; and the keys the
// default handling turns into system commands.
#include "support/platform_fixture.h"

#include "user/user.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <tuple>
#include <ostream>
#include <vector>

using namespace lumen;
using namespace lumen::test;
using display::InputEvent;
using display::MouseButton;

namespace {

// One call of the window procedure as it came. The lParam is kept because key bits and mouse
// coordinates are read from it.
struct Sent {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A message and its wParam as a test expects them.
struct Msg {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    bool operator==(const Msg&) const = default;
};

// Lets a failed comparison print messages readably; the stream is set back to decimal so that
// later numbers are not shown in hexadecimal.
std::ostream& operator<<(std::ostream& out, const Msg& m)
{
    return out << "{hwnd 0x" << std::hex << m.hwnd << ", message 0x" << m.message << ", wParam 0x" << m.wParam
               << std::dec << "}";
}

// Shared by all windows of the test classes, in order of arrival. Tests clear it just before the
// step they check, so that messages from creating windows or setting the focus do not count.
std::vector<Sent> sent;
// A window's own answer to a message; nullopt leaves it to DefWindowProc.
std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> answer;

LRESULT CALLBACK recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recorded before it is answered, so a message the test refuses is listed too, and one sent
    // while another is being handled comes after it.
    sent.push_back({hwnd, message, wParam, lParam});
    if (answer)
        if (std::optional<LRESULT> r = answer(hwnd, message, wParam, lParam))
            return *r;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The range takes in key-downs, key-ups and characters, plain and system ones alike, so a
// comparison also catches a message too many.
bool isKey(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }
// WM_SETCURSOR and the mouse messages of a window's frame lie outside this range.
bool isMouse(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }
// Focus messages are left out; the test that needs their order among these adds them in a filter
// of its own.
bool isActivation(UINT m) { return m == WM_ACTIVATEAPP || m == WM_NCACTIVATE || m == WM_ACTIVATE; }

// The messages of one kind sent or dispatched to any window (hwnd 0) or to one.
std::vector<Msg> messages(bool (*kind)(UINT), HWND hwnd = 0)
{
    // Keeps the order of arrival but drops lParam, so tests that care about its bits or
    // coordinates go through `sent` themselves.
    std::vector<Msg> out;
    for (const Sent& s : sent)
        if (kind(s.message) && (!hwnd || s.hwnd == hwnd))
            out.push_back({s.hwnd, s.message, s.wParam});
    return out;
}

// Gives each test two window classes that record their messages, and helpers for making windows
// and pressing buttons. The recording and the answer are globals that outlive a fixture, so they
// are reset for every test.
class InputTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        sent.clear();
        answer = nullptr;
        // The classes share procedure, brush and cursor and differ only in CS_DBLCLKS, so a
        // difference in how they take two presses comes from that style.
        for (auto [name, style] : {std::pair{"Plain", UINT(0)}, std::pair{"Clicks", UINT(CS_DBLCLKS)}})
            ASSERT_TRUE(registerClass(name, recordingProc, HBRUSH(GetStockObject(BLACK_BRUSH)), style,
                                      LoadCursor(0, IDC_ARROW)));
    }

    void TearDown() override
    {
        // An answer may hold references to locals of the test body, which are gone by now. It is
        // dropped before the base tear-down so that a message arriving then cannot call it.
        answer = nullptr;
        PlatformTest::TearDown();
    }

    // A top-level window with a one-pixel border: its client area begins at (x + 1, y + 1).
    HWND window(int x, int y, int width = 200, int height = 150, const char* className = "Plain")
    {
        return CreateWindowEx(0, className, "", WS_POPUP | WS_BORDER | WS_VISIBLE, x, y, width, height, 0, 0, instance,
                              NULL);
    }
    HWND child(HWND parent, int x, int y)
    {
        // The position is in the parent's client area. Without a border, the child's own client
        // area is the whole 40 x 30.
        return CreateWindowEx(0, "Plain", "", WS_CHILD | WS_VISIBLE, x, y, 40, 30, parent, 0, instance, NULL);
    }

    // Both events are at the same point and no motion is injected before them, so only the button
    // events come from here.
    void press(int x, int y, MouseButton button = MouseButton::Left)
    {
        mouse(InputEvent::Kind::ButtonDown, x, y, button);
        mouse(InputEvent::Kind::ButtonUp, x, y, button);
    }
    // Moves the fixture's clock forward instead of sleeping, so time limits can be tested to the
    // millisecond.
    void wait(Tick ms) { clock.advanceTo(clock.now() + ms); }
};

TEST_F(InputTest, KeysGoToTheFocusWindowAsSystemKeysWithAltAndTranslateToTheirCharacters)
{
    HWND top = window(100, 80);
    HWND other = child(top, 0, 0);
    HWND focus = child(top, 50, 0);
    // The focus goes to a child that is neither the top-level window nor its first child, so keys
    // sent to the wrong window would show by their handle.
    SetFocus(focus);
    settle();
    struct Case {
        const char* what;
        WORD vk;
        char ansi;
        std::uint8_t modifiers;
        std::vector<std::pair<UINT, WPARAM>> expected;
    };
    // The character comes between the key-down and the key-up, as it is made when the key-down is
    // translated. VK_LEFT has none and gives two messages only. With Alt all three turn into their
    // system forms, the character still being 'a'.
    const Case cases[] = {
        {"a letter", 'A', 'a', 0, {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
        {"a capital with Shift", 'A', 'A', display::ModShift, {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'A'}, {WM_KEYUP, 'A'}}},
        {"a digit", '7', '7', 0, {{WM_KEYDOWN, '7'}, {WM_CHAR, '7'}, {WM_KEYUP, '7'}}},
        {"a key that types nothing", VK_LEFT, 0, 0, {{WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}}},
        {"with Alt", 'A', 'a', display::ModAlt, {{WM_SYSKEYDOWN, 'A'}, {WM_SYSCHAR, 'a'}, {WM_SYSKEYUP, 'A'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        key(c.vk, c.ansi, c.modifiers);
        settle();
        std::vector<Msg> expected;
        for (auto [message, wParam] : c.expected)
            expected.push_back({focus, message, wParam});
        EXPECT_EQ(messages(isKey), expected);
        // Every key message of the row is checked, the character included, as it carries the Alt
        // bit of its key-down.
        for (const Sent& s : sent) {
            if (isKey(s.message)) {
                EXPECT_EQ((DWORD(s.lParam) >> 29) & 1, c.modifiers == display::ModAlt ? 1u : 0u)
                    << "bit 29: Alt held, message 0x" << std::hex << s.message;
            }
        }
    }
    EXPECT_TRUE(messages(isKey, other).empty());
}

// A key-down a program posts is translated as a typed one is: its character
// comes from its virtual key and the key state the program sees, which the
// keys held or toggled before it (typed on the keyboard) make.
TEST_F(InputTest, APostedKeyDownTranslatesToTheCharacterOfItsKeyInTheKeyState)
{
    HWND top = window(100, 80);
    HWND focus = child(top, 50, 0);
    SetFocus(focus);
    settle();
    // Each value is a bit of its own so that keys can be held together: shift | capsLock is 9,
    // which tests true for both.
    enum Held { none = 0, shift = 1, control = 2, alt = 4, capsLock = 8 };
    struct Case {
        const char* what;
        UINT message;
        WORD vk;
        int held;
        std::optional<std::pair<UINT, char>> translated;
    };
    // The expected character follows the keys held: Ctrl with 'C' gives 3, the letter's place in
    // the alphabet, and Shift with Caps Lock cancel out for 'Q'. In rows with nullopt only the
    // posted key-down itself may arrive.
    const Case cases[] = {
        {"a letter", WM_KEYDOWN, 'A', none, std::pair{UINT(WM_CHAR), 'a'}},
        {"a capital with Shift", WM_KEYDOWN, 'A', shift, std::pair{UINT(WM_CHAR), 'A'}},
        {"a capital with Caps Lock", WM_KEYDOWN, 'Q', capsLock, std::pair{UINT(WM_CHAR), 'Q'}},
        {"Shift undoes Caps Lock", WM_KEYDOWN, 'Q', shift | capsLock, std::pair{UINT(WM_CHAR), 'q'}},
        {"a digit", WM_KEYDOWN, '1', none, std::pair{UINT(WM_CHAR), '1'}},
        {"a digit's sign with Shift", WM_KEYDOWN, '1', shift, std::pair{UINT(WM_CHAR), '!'}},
        {"Caps Lock leaves digits", WM_KEYDOWN, '1', capsLock, std::pair{UINT(WM_CHAR), '1'}},
        {"punctuation with Shift", WM_KEYDOWN, VK_OEM_2, shift, std::pair{UINT(WM_CHAR), '?'}},
        {"the keypad", WM_KEYDOWN, VK_NUMPAD7, none, std::pair{UINT(WM_CHAR), '7'}},
        {"a control character", WM_KEYDOWN, 'C', control, std::pair{UINT(WM_CHAR), '\x03'}},
        {"Backspace", WM_KEYDOWN, VK_BACK, none, std::pair{UINT(WM_CHAR), '\b'}},
        {"a system key", WM_SYSKEYDOWN, 'F', alt, std::pair{UINT(WM_SYSCHAR), 'f'}},
        {"a key that types nothing", WM_KEYDOWN, VK_LEFT, shift, std::nullopt},
        {"Ctrl and Alt type nothing", WM_KEYDOWN, 'A', control | alt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Caps Lock first: each key typed tells the modifiers held with it.
        std::uint8_t modifiers = 0;
        if (c.held & capsLock)
            key(VK_CAPITAL);
        // The flags add up from key to key. For Ctrl and Alt, the Ctrl key-down tells Ctrl and the
        // Alt key-down then tells both.
        for (auto [flag, vk, mod] : {std::tuple{shift, VK_SHIFT, display::ModShift},
                                     std::tuple{control, VK_CONTROL, display::ModControl},
                                     std::tuple{alt, VK_MENU, display::ModAlt}})
            if (c.held & flag)
                keyDown(WORD(vk), 0, modifiers |= mod);
        settle();
        // The held keys send key messages of their own; they are handled and cleared away here so
        // that only the posted one counts.
        sent.clear();
        // A repeat count of 1, a scan code in bits 16 to 23 and, for a system key, bit 29:
        // 0x1E0001 or 0x201E0001. The scan code is the same in all rows, so the character can only
        // come from the virtual key.
        LPARAM lParam = LPARAM(1 | (0x1E << 16) | (c.message == WM_SYSKEYDOWN ? 1 << 29 : 0));
        // Posting only queues the message; it is translated and dispatched when the queue is
        // worked off in settle().
        PostMessage(focus, c.message, c.vk, lParam);
        settle();
        std::vector<Msg> expected = {{focus, c.message, c.vk}};
        // Going through an unsigned byte keeps a character above 127 from turning into a huge
        // wParam by sign extension.
        if (c.translated)
            expected.push_back({focus, c.translated->first, WPARAM(std::uint8_t(c.translated->second))});
        EXPECT_EQ(messages(isKey), expected);
        // A negative state means the key is down, so only keys still held are let go.
        for (WORD vk : {WORD(VK_MENU), WORD(VK_CONTROL), WORD(VK_SHIFT)})
            if (GetKeyState(vk) < 0)
                keyUp(vk);
        // Caps Lock is a toggle: letting it go does not end it, and a second full press is needed
        // to turn it off.
        if (c.held & capsLock)
            key(VK_CAPITAL);
        settle();
        // Stops the test here, since a key left down would change the character expected in each
        // later row.
        ASSERT_FALSE(GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0 ||
                     (GetKeyState(VK_CAPITAL) & 1))
            << "the keys are let go and Caps Lock off again";
    }
}

TEST_F(InputTest, AHeldKeyRepeatsItsKeyDownWithThePreviousStateBitSet)
{
    HWND w = window(100, 80);
    SetFocus(w);
    settle();
    sent.clear();
    // Three key-downs and one key-up, the second and third marked as repeats by the last argument.
    keyDown('B', 'b');
    keyDown('B', 'b', 0, true);
    keyDown('B', 'b', 0, true);
    keyUp('B');
    settle();
    struct Bits {
        UINT message;
        DWORD previous, released; // bits 30 and 31 of lParam
        bool operator==(const Bits&) const = default;
    };
    std::vector<Bits> keys;
    int chars = 0;
    for (const Sent& s : sent) {
        // The cast to an unsigned type makes the shift by 31 give 0 or 1; on a negative signed
        // value it would give -1.
        if (s.message == WM_KEYDOWN || s.message == WM_KEYUP)
            keys.push_back({s.message, (DWORD(s.lParam) >> 30) & 1, DWORD(s.lParam) >> 31});
        chars += s.message == WM_CHAR && s.wParam == 'b';
    }
    // The previous-state bit is clear only on the first key-down, when the key was up before. The
    // key-up has both bits set: the key was down and is now being released.
    const std::vector<Bits> expected = {
        {WM_KEYDOWN, 0, 0}, {WM_KEYDOWN, 1, 0}, {WM_KEYDOWN, 1, 0}, {WM_KEYUP, 1, 1}};
    EXPECT_TRUE(keys == expected) << "key-downs and key-up with bits 30 and 31 other than expected";
    EXPECT_EQ(chars, 3) << "each key-down types the character";
}

TEST_F(InputTest, MouseMessagesCarryClientCoordinatesAndButtonFlagsAndComeAfterWmSetCursor)
{
    HWND w = window(100, 80); // client area from (101, 81)
    settle();
    sent.clear();
    using K = InputEvent::Kind;
    // x and y are where the mouse is on the screen, cx and cy where the window must see it:
    // 151,111 less the client origin 101,81 gives 50,30.
    struct Step {
        K kind;
        int x, y;
        MouseButton button;
        std::uint8_t modifiers;
        UINT message;
        WPARAM keys;
        int cx, cy;
    };
    // The rows build on each other, as a button stays down until its own ButtonUp: the motion in
    // the third row carries MK_LBUTTON from the press before it. A button-up no longer carries its
    // own button, so the right one leaves only MK_CONTROL.
    const Step steps[] = {
        {K::Motion, 151, 111, MouseButton::Left, 0, WM_MOUSEMOVE, 0, 50, 30},
        {K::ButtonDown, 151, 111, MouseButton::Left, 0, WM_LBUTTONDOWN, MK_LBUTTON, 50, 30},
        {K::Motion, 160, 120, MouseButton::Left, 0, WM_MOUSEMOVE, MK_LBUTTON, 59, 39},
        {K::ButtonUp, 160, 120, MouseButton::Left, 0, WM_LBUTTONUP, 0, 59, 39},
        {K::ButtonDown, 160, 120, MouseButton::Right, display::ModControl, WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL,
         59, 39},
        {K::ButtonUp, 160, 120, MouseButton::Right, display::ModControl, WM_RBUTTONUP, MK_CONTROL, 59, 39},
        {K::Motion, 101, 81, MouseButton::Left, display::ModShift, WM_MOUSEMOVE, MK_SHIFT, 0, 0},
        {K::ButtonDown, 101, 81, MouseButton::Middle, 0, WM_MBUTTONDOWN, MK_MBUTTON, 0, 0},
        {K::ButtonUp, 101, 81, MouseButton::Middle, 0, WM_MBUTTONUP, 0, 0, 0},
    };
    for (const Step& s : steps) {
        mouse(s.kind, s.x, s.y, s.button, s.modifiers);
        wait(1000); // no press is near enough in time to another to pair with it
    }
    settle();

    std::vector<std::array<int, 4>> expected, got;
    for (const Step& s : steps)
        expected.push_back({int(s.message), int(s.keys), s.cx, s.cy});
    const Sent* previous = nullptr;
    // `previous` moves on with every message, whichever its window or kind, so anything slipped in
    // between WM_SETCURSOR and its mouse message fails the check. The pointer stays good because
    // no message is handled during the loop.
    for (const Sent& s : sent) {
        if (s.hwnd == w && isMouse(s.message)) {
            got.push_back({int(s.message), int(s.wParam), SHORT(LOWORD(s.lParam)), SHORT(HIWORD(s.lParam))});
            ASSERT_NE(previous, nullptr);
            EXPECT_EQ(previous->message, UINT(WM_SETCURSOR)) << "before message 0x" << std::hex << s.message;
            EXPECT_EQ(previous->wParam, w);
            // The low word is the part of the window hit, the high word the mouse message about to
            // follow.
            EXPECT_EQ(previous->lParam, MAKELPARAM(HTCLIENT, s.message));
        }
        previous = &s;
    }
    EXPECT_EQ(got, expected);
}

TEST_F(InputTest, TwoQuickNearPressesAreADoubleClickOnlyForAClassThatAsksForIt)
{
    struct Case {
        const char* what;
        const char* className;
        MouseButton button;
        Tick delay;
        int dx, dy;
        UINT second; // what the second press gives
    };
    // The limits are tried on both sides: 500 ms and 2 pixels still pair, 501 ms or 3 pixels on
    // either axis do not.
    const Case cases[] = {
        {"quick and in place", "Clicks", MouseButton::Left, 100, 0, 0, WM_LBUTTONDBLCLK},
        {"right button", "Clicks", MouseButton::Right, 100, 0, 0, WM_RBUTTONDBLCLK},
        {"middle button", "Clicks", MouseButton::Middle, 100, 0, 0, WM_MBUTTONDBLCLK},
        {"500 ms and 2 pixels each way", "Clicks", MouseButton::Left, 500, 2, -2, WM_LBUTTONDBLCLK},
        {"too slow", "Clicks", MouseButton::Left, 501, 0, 0, WM_LBUTTONDOWN},
        {"too far across", "Clicks", MouseButton::Left, 100, 3, 0, WM_LBUTTONDOWN},
        {"too far down", "Clicks", MouseButton::Left, 100, 0, 3, WM_LBUTTONDOWN},
        {"a class without CS_DBLCLKS", "Plain", MouseButton::Left, 100, 0, 0, WM_LBUTTONDOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = window(100, 80, 200, 150, c.className);
        settle();
        sent.clear();
        press(150, 100, c.button);
        wait(c.delay);
        press(150 + c.dx, 100 + c.dy, c.button);
        settle();
        std::vector<UINT> presses;
        // Motion and button-ups are dropped, leaving the two presses: either as two button-downs
        // or as a button-down and a double click.
        for (const Msg& m : messages(isMouse, w))
            if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP && m.message != WM_RBUTTONUP &&
                m.message != WM_MBUTTONUP)
                presses.push_back(m.message);
        // For each button the double-click message is numbered two above the button-down, so
        // WM_RBUTTONDBLCLK (0x206) less 2 is WM_RBUTTONDOWN (0x204). Rows that expect no double
        // click already name the button-down.
        UINT first = c.second == WM_LBUTTONDOWN ? WM_LBUTTONDOWN : c.second - 2;
        EXPECT_EQ(presses, (std::vector<UINT>{first, c.second}));
        DestroyWindow(w);
        // Longer than the 500 ms that still pair, so the next row's first press cannot form a
        // double click with this row's last.
        wait(1000);
    }
}

TEST_F(InputTest, TheCursorCanBeTakenAwayAndItsPositionStaysOnTheScreen)
{
    // Covers the area the mouse moves in below, so each motion asks this window for a cursor.
    HWND w = window(0, 0, 640, 480);
    settle();
    HCURSOR arrow = LoadCursor(0, IDC_ARROW);
    SetCursor(0);
    EXPECT_FALSE(screen.cursorVisible());
    SetCursor(arrow);
    EXPECT_TRUE(screen.cursorVisible());

    // A window that answers WM_SETCURSOR by taking the cursor away keeps
    // it away while the mouse moves over it.
    answer = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_SETCURSOR)
            return std::nullopt;
        // The answer keeps WM_SETCURSOR from DefWindowProc, which would put the class's cursor
        // back at each motion.
        SetCursor(0);
        return TRUE;
    };
    mouseMove(10, 10);
    mouseMove(20, 20);
    settle();
    EXPECT_FALSE(screen.cursorVisible());
    answer = nullptr;
    // Dropping the answer does not bring the cursor back by itself; it takes another motion to
    // send WM_SETCURSOR to the default handling.
    mouseMove(30, 30);
    settle();
    EXPECT_TRUE(screen.cursorVisible()) << "the default handling sets the class's cursor";

    struct Case {
        int x, y, expectedX, expectedY;
    };
    // Each axis is held to the screen by itself: 700,500 ends at 639,479, the last pixel of 640 x
    // 480, while 639,-1 keeps its x and only has y raised to 0.
    for (Case c : {Case{-10, -5, 0, 0}, Case{700, 500, 639, 479}, Case{639, -1, 639, 0}, Case{320, 200, 320, 200}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        SetCursorPos(c.x, c.y);
        POINT p;
        GetCursorPos(&p);
        EXPECT_EQ((std::array<int, 2>{p.x, p.y}), (std::array<int, 2>{c.expectedX, c.expectedY}));
        // The position the program reads and the one the screen holds must agree, or the pointer
        // would be drawn elsewhere than the program believes.
        EXPECT_EQ((std::array<int, 2>{screen.pointer().x, screen.pointer().y}),
                  (std::array<int, 2>{c.expectedX, c.expectedY}));
    }
    DestroyWindow(w);
}

// The platform's own cursors: 32 x 32 masks, each made once, with the hot
// spot where the shape points.
TEST_F(InputTest, TheStockCursorsAreThePlatformsShapesEachLoadedOnce)
{
    using Shade = CursorImage::Shade;
    struct Pixel {
        int x, y;
        Shade shade;
    };
    struct Case {
        const char* what;
        LPCSTR id;
        Point hotSpot;
        std::vector<Pixel> pixels;
    };
    // The pixels are samples, not whole shapes, picked to tell outline, inside and surroundings
    // apart. The hot spot need not be a drawn pixel: the cross-hair's, 15,15, is in its open
    // centre.
    const Case cases[] = {
        {"the arrow, black-outlined white", IDC_ARROW, {0, 0},
         {{0, 0, Shade::Black}, {1, 2, Shade::White}, {0, 18, Shade::Screen}, {1, 10, Shade::White},
          {10, 10, Shade::Black}, {8, 17, Shade::White}, {31, 31, Shade::Screen}}},
        {"the I-beam, inverting, pointing with its middle", IDC_IBEAM, {15, 16},
         {{15, 16, Shade::Inverted}, {14, 16, Shade::Screen}, {12, 8, Shade::Inverted}, {15, 8, Shade::Screen},
          {18, 24, Shade::Inverted}}},
        {"the hourglass", IDC_WAIT, {16, 16}, {{8, 5, Shade::Black}, {9, 6, Shade::White}, {0, 0, Shade::Screen}}},
        {"the cross-hair, open at its centre", IDC_CROSS, {15, 15},
         {{15, 6, Shade::Inverted}, {6, 15, Shade::Inverted}, {15, 15, Shade::Screen}, {24, 15, Shade::Inverted}}},
        {"the upward arrow", IDC_UPARROW, {15, 4}, {{15, 4, Shade::Black}, {15, 6, Shade::White}}},
    };
    std::vector<HCURSOR> handles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HCURSOR cursor = LoadCursor(0, c.id);
        ASSERT_NE(cursor, 0);
        EXPECT_EQ(LoadCursor(0, c.id), cursor) << "loaded once";
        // Handles of the earlier rows are kept so that two cursors sharing one handle would be
        // found.
        EXPECT_EQ(std::count(handles.begin(), handles.end(), cursor), 0) << "another cursor's handle";
        handles.push_back(cursor);
        const CursorImage* image = system->gdi().cursorImage(cursor);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ((std::array<int, 2>{image->width, image->height}), (std::array<int, 2>{32, 32}));
        EXPECT_EQ(image->hotSpot, c.hotSpot);
        for (const Pixel& p : c.pixels)
            EXPECT_EQ(int(image->at(p.x, p.y)), int(p.shade)) << "at " << p.x << "," << p.y;
    }
    // A number with no stock cursor gives 0 and not some default shape. In the next check the
    // instance sends the search to the module's own resources, so a stock id finds nothing there.
    EXPECT_EQ(LoadCursor(0, MAKEINTRESOURCE(32600)), 0) << "a cursor the platform does not have";
    EXPECT_EQ(LoadCursor(instance, IDC_ARROW), 0) << "the module holds no cursors";
}

// The default handling of WM_SETCURSOR gives the screen the class cursor of
// the window under the mouse, the arrow on a window's frame.
TEST_F(InputTest, TheScreenShowsTheClassCursorOfTheWindowUnderTheMouse)
{
    ASSERT_TRUE(registerClass("Beam", recordingProc, HBRUSH(GetStockObject(WHITE_BRUSH)), 0, LoadCursor(0, IDC_IBEAM)));
    ASSERT_TRUE(registerClass("Cross", recordingProc, HBRUSH(GetStockObject(WHITE_BRUSH)), 0, LoadCursor(0, IDC_CROSS)));
    HWND plain = window(0, 0);           // client area from (1, 1)
    HWND beam = window(300, 0, 200, 150, "Beam"); // from (301, 1)
    window(0, 200, 200, 150, "Cross");
    // Placed from the client origin 1,1, the field covers 11 to 90 across and 11 to 30 down on the
    // screen, so the point 50,20 below falls inside it.
    ASSERT_TRUE(CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 80, 20, plain, 0, instance,
                               NULL));
    // The button sits in the window with the I-beam but must show the arrow: its own class
    // decides, not its parent's.
    ASSERT_TRUE(CreateWindowEx(0, "Button", "OK", WS_CHILD | WS_VISIBLE, 10, 50, 80, 20, beam, 0, instance, NULL));
    settle();
    struct Case {
        const char* what;
        Point at;
        LPCSTR cursor;
    };
    // The window at 300,0 has its client area from 301,1, so 300,100 is on its one-pixel border,
    // where the class's I-beam must give way to the arrow.
    const Case cases[] = {
        {"over a window of a class with the arrow", {150, 100}, IDC_ARROW},
        {"over an edit field", {50, 20}, IDC_IBEAM},
        {"over a window of a class with the I-beam", {450, 100}, IDC_IBEAM},
        {"over a button", {350, 60}, IDC_ARROW},
        {"on the border of a window of a class with the I-beam", {300, 100}, IDC_ARROW},
        {"over a window of a class with the cross-hair", {100, 300}, IDC_CROSS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mouseMove(c.at.x, c.at.y);
        settle();
        // The screen has no cursor image while the cursor is hidden, so this must hold before the
        // pointer is followed.
        ASSERT_NE(screen.cursor(), nullptr) << "the cursor is hidden";
        EXPECT_TRUE(*screen.cursor() == *system->gdi().cursorImage(LoadCursor(0, c.cursor)));
    }
}

TEST_F(InputTest, TheCapturingWindowGetsEveryMouseMessageInItsClientCoordinates)
{
    HWND holder = window(100, 80);  // client area from (101, 81)
    HWND other = window(400, 300);
    settle();
    SetCapture(holder);
    EXPECT_EQ(GetCapture(), holder);
    sent.clear();
    // With 101,81 as the holder's client origin, 450,320 becomes 349,239, and the later motion to
    // 20,10 becomes -81,-71.
    press(450, 320);   // over the other window
    mouseMove(20, 10); // over no window
    settle();
    // The motion after the button-up still goes to the holder: a capture set by SetCapture lasts
    // past the release of the button.
    const std::vector<Msg> captured = {
        {holder, WM_LBUTTONDOWN, MK_LBUTTON}, {holder, WM_LBUTTONUP, 0}, {holder, WM_MOUSEMOVE, 0}};
    EXPECT_EQ(messages(isMouse), captured);
    // The coordinates are read as signed 16-bit values; taken as unsigned, -81 would come out as
    // 65455.
    std::vector<std::array<int, 2>> points;
    for (const Sent& s : sent)
        if (isMouse(s.message))
            points.push_back({SHORT(LOWORD(s.lParam)), SHORT(HIWORD(s.lParam))});
    EXPECT_EQ(points, (std::vector<std::array<int, 2>>{{349, 239}, {349, 239}, {-81, -71}}));

    ReleaseCapture();
    sent.clear();
    // The same press as before, so only the released capture can account for its now reaching the
    // other window.
    press(450, 320);
    settle();
    EXPECT_TRUE(messages(isMouse, holder).empty());
    EXPECT_FALSE(messages(isMouse, other).empty());
}

TEST_F(InputTest, AltF4AltEscAltShiftEscAndCtrlEscBecomeSystemCommandsOfTheTopLevelWindow)
{
    HWND top = window(100, 80);
    HWND focus = child(top, 10, 10);
    // The keys go to the child, yet the command must arrive at its top-level window; the handler
    // below checks the handle.
    SetFocus(focus);
    settle();
    std::vector<WPARAM> commands;
    answer = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        // Key messages must pass on to the default handling, for that is what turns them into
        // WM_SYSCOMMAND. The command itself is answered with 0 and not carried out, so Alt+F4
        // leaves the window standing for the later rows.
        if (message != WM_SYSCOMMAND)
            return std::nullopt;
        EXPECT_EQ(hwnd, top);
        commands.push_back(wParam);
        return 0;
    };
    struct Case {
        const char* what;
        WORD vk;
        std::uint8_t modifiers;
        WPARAM command;
    };
    // Escape appears three times and the modifiers alone decide: Alt goes to the next window,
    // Shift added to it to the previous one, and Ctrl asks for the task list.
    const Case cases[] = {
        {"Alt+F4", VK_F4, display::ModAlt, SC_CLOSE},
        {"Alt+Esc", VK_ESCAPE, display::ModAlt, SC_NEXTWINDOW},
        {"Alt+Shift+Esc", VK_ESCAPE, display::ModAlt | display::ModShift, SC_PREVWINDOW},
        {"Ctrl+Esc", VK_ESCAPE, display::ModControl, SC_TASKLIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        commands.clear();
        key(c.vk, c.vk == VK_ESCAPE ? '\x1b' : 0, c.modifiers);
        settle();
        // Comparing the whole list also makes sure that a key gives its command once, not again on
        // the key-up.
        EXPECT_EQ(commands, std::vector<WPARAM>{c.command});
    }

    // Left to the default handling, Alt+F4 closes the window, unless Close
    // is disabled in the window's own system menu.
    answer = nullptr;
    // GetSystemMenu with FALSE gives a copy belonging to this window, so Close is greyed here and
    // in no other window.
    EnableMenuItem(GetSystemMenu(top, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
    key(VK_F4, 0, display::ModAlt);
    settle();
    EXPECT_TRUE(IsWindow(top));
    // TRUE throws the changed copy away and brings back the standard menu, in which Close is
    // enabled, so the same key now destroys the window.
    GetSystemMenu(top, TRUE);
    key(VK_F4, 0, display::ModAlt);
    settle();
    EXPECT_FALSE(IsWindow(top));
}

using ActivationTest = InputTest;

// The messages of `first`, then those of `second`.
std::vector<Msg> then(std::vector<Msg> first, const std::vector<Msg>& second)
{
    // The list is taken by value and extended, so the caller's own is untouched and calls can be
    // nested to join three parts.
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST_F(ActivationTest, MessagesTellTheWindowsLosingAndGainingTheActivation)
{
    // Filled in by the steps below. The table is built while both are still 0, so its expected
    // messages are functions that read the handles only after the step has run.
    HWND a = 0, b = 0;
    // For each window the frame is told first by WM_NCACTIVATE, and WM_ACTIVATE follows.
    auto loses = [](HWND h) { return std::vector<Msg>{{h, WM_NCACTIVATE, FALSE}, {h, WM_ACTIVATE, WA_INACTIVE}}; };
    auto gains = [](HWND h) { return std::vector<Msg>{{h, WM_NCACTIVATE, TRUE}, {h, WM_ACTIVATE, WA_ACTIVE}}; };
    auto app = [](HWND h, BOOL active) { return std::vector<Msg>{{h, WM_ACTIVATEAPP, WPARAM(active)}}; };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<std::vector<Msg>()> expected;
    };
    // WM_ACTIVATEAPP comes first when the task becomes active and last when it stops being so;
    // between two windows of the task it is not sent at all. Destroying b sends nothing because it
    // had already lost the activation to a.
    const Step steps[] = {
        {"the first window shown: the task becomes active", [&] { a = window(10, 10); },
         [&] { return then(app(a, TRUE), gains(a)); }},
        {"a second window shown", [&] { b = window(300, 10); }, [&] { return then(loses(a), gains(b)); }},
        {"SetActiveWindow back to the first", [&] { SetActiveWindow(a); }, [&] { return then(loses(b), gains(a)); }},
        {"an inactive window goes", [&] { DestroyWindow(b); }, [] { return std::vector<Msg>{}; }},
        {"the last window hidden: the task is no longer active", [&] { ShowWindow(a, SW_HIDE); },
         [&] { return then(loses(a), app(a, FALSE)); }},
        {"shown again: the task is active again", [&] { ShowWindow(a, SW_SHOW); },
         [&] { return then(app(a, TRUE), gains(a)); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        sent.clear();
        // There is no settle() after the step: these messages are sent directly and have arrived
        // by the time the call returns.
        s.act();
        EXPECT_EQ(messages(isActivation), s.expected());
    }
    EXPECT_EQ(GetActiveWindow(), a);
}

// The desktop gives the keyboard to another program (InputEvent Deactivate,
// which the headless screen never sends of itself: the test injects it as a
// desktop would), then back: by its choice of a window, or by a press.
TEST_F(ActivationTest, TheKeyboardGoingToAnotherProgramDeactivatesTheTaskUntilItComesBack)
{
    // The second window is shown last, so it is both active and on top when the test starts, with
    // the focus in its child.
    HWND a = window(10, 10), b = window(300, 10);
    HWND control = child(b, 10, 10);
    SetFocus(control);
    settle();
    // It captures nothing, so it can be passed as the plain function pointer that messages()
    // takes.
    auto focusOrActivation = [](UINT m) { return isActivation(m) || m == WM_SETFOCUS || m == WM_KILLFOCUS; };
    auto desktop = [&](InputEvent::Kind kind, HWND chosen = 0) {
        InputEvent e;
        e.kind = kind;
        // The desktop knows a window by its screen id, not its HWND, so the handle is looked up
        // first; 0 stands for no window.
        e.window = chosen ? system->user().windows().get(chosen)->screenId : 0;
        e.time = clock.now();
        screen.inject(e);
        settle();
    };
    // WM_ACTIVATEAPP goes to every top-level window, topmost first.
    auto app = [&](BOOL active, HWND top, HWND beneath) {
        return std::vector<Msg>{{top, WM_ACTIVATEAPP, WPARAM(active)}, {beneath, WM_ACTIVATEAPP, WPARAM(active)}};
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<Msg> expected;
        HWND active, focus;
    };
    // When the keyboard comes back, the focus goes to b itself and not to the child that had it
    // before. The wParam of 0 in WM_SETFOCUS and WM_KILLFOCUS says that no window of the task is
    // on the other side of the change.
    const Step steps[] = {
        {"the keyboard goes to another program: the active window loses the activation, the task hears it is no "
         "longer active, then the focus window loses the focus",
         [&] { desktop(InputEvent::Kind::Deactivate); },
         then({{b, WM_NCACTIVATE, FALSE}, {b, WM_ACTIVATE, WA_INACTIVE}},
              then(app(FALSE, b, a), {{control, WM_KILLFOCUS, 0}})),
         0, 0},
        {"told again: nothing more", [&] { desktop(InputEvent::Kind::Deactivate); }, {}, 0, 0},
        {"the desktop gives the window that had it the keyboard back: the task is active first",
         [&] { desktop(InputEvent::Kind::Activate, b); },
         then(app(TRUE, b, a), {{b, WM_NCACTIVATE, TRUE}, {b, WM_ACTIVATE, WA_ACTIVE}, {b, WM_SETFOCUS, 0}}), b, b},
        {"away again, then a press on the other window", [&] {
             // Going away is only the preparation for this row, so its messages are cleared and
             // just those of the press are compared. The press is inside a and raises it, which is
             // why a, not b, hears WM_ACTIVATEAPP first.
             desktop(InputEvent::Kind::Deactivate);
             sent.clear();
             press(20, 20);
             settle();
         },
         then(app(TRUE, a, b), {{a, WM_NCACTIVATE, TRUE}, {a, WM_ACTIVATE, WA_ACTIVE}, {a, WM_SETFOCUS, 0}}), a, a},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        sent.clear();
        s.act();
        EXPECT_EQ(messages(focusOrActivation), s.expected);
        EXPECT_EQ(GetActiveWindow(), s.active);
        EXPECT_EQ(GetFocus(), s.focus);
    }
}

TEST_F(ActivationTest, AWindowAnsweringNcActivateFalseWithZeroKeepsTheActivation)
{
    HWND keeper = window(10, 10);
    // Captured by reference, so changing it later changes the answer without installing a new one.
    bool refuse = true;
    answer = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        // Only the loss of the activation is refused; WM_NCACTIVATE with TRUE goes on to the
        // default handling.
        if (hwnd == keeper && message == WM_NCACTIVATE && !wParam && refuse)
            return 0;
        return std::nullopt;
    };
    sent.clear();
    // Showing the new window already tries to activate it, and SetActiveWindow tries again. The
    // check below therefore accepts any number of refused messages, but no WM_ACTIVATE and nothing
    // sent to the other window.
    HWND other = window(300, 10);
    SetActiveWindow(other);
    EXPECT_EQ(GetActiveWindow(), keeper);
    for (const Msg& m : messages(isActivation))
        EXPECT_EQ(m, (Msg{keeper, WM_NCACTIVATE, FALSE})) << "nothing but the refused WM_NCACTIVATE";

    // The same call now succeeds, which shows that only the answer had held the activation back.
    refuse = false;
    SetActiveWindow(other);
    EXPECT_EQ(GetActiveWindow(), other);
}

} // namespace
