// The system menu as the user opens it with Alt+Space.
#include "windows.h"

#include "support/platform_fixture.h"
#include "gdi/gdi.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumen;
using namespace lumen::test;

namespace {

// Both lists sit at namespace scope because framedProc and recordingHook are plain callbacks that
// cannot reach the fixture. SetUp empties them before each test, and a test with several rounds
// clears `commands` itself between them.
std::vector<WPARAM> commands;
std::vector<int> hookCodes;

LRESULT CALLBACK framedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The command is noted before DefWindowProc acts on it, so one that follows from its handling
    // is listed after it: SC_KEYMENU, then SC_CLOSE.
    if (message == WM_SYSCOMMAND)
        commands.push_back(wParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK recordingHook(int code, WPARAM, LPARAM)
{
    hookCodes.push_back(code);
    // Zero lets the menu handle the message as usual; any other value would swallow it, and Escape
    // would not close the menu.
    return 0;
}

class SystemMenu : public PlatformTest {
protected:
    HWND window = 0;

    void SetUp() override
    {
        PlatformTest::SetUp();
        commands.clear();
        hookCodes.clear();
        registerClass("Framed", framedProc);
        window = make(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
    }

    HWND make(DWORD style)
    {
        HWND w = CreateWindowEx(0, "Framed", "Framed", style, 100, 100, 200, 120, 0, 0, instance, NULL);
        // Keys go to the window with the focus, so the newest window made is the one that
        // Alt+Space addresses.
        SetFocus(w);
        return w;
    }

    // Finds an open menu by "#32768", the class name Windows gives its popup menus. Hidden windows
    // of that class are passed over, and 0 means that no menu is up.
    HWND menu()
    {
        for (HWND h : system->user().windows().stack())
            if (system->user().windows().get(h)->windowClass->name == "#32768" && IsWindowVisible(h))
                return h;
        return 0;
    }

    void altSpace() { key(VK_SPACE, ' ', display::ModAlt); }

    // Opens the menu, then, once it is up, gives it `keys`.
    void openAndPress(const std::function<void()>& keys)
    {
        // Noted inside the callback, because by the time settle() returns the menu should be gone
        // again, as the last check demands.
        bool seen = false;
        altSpace();
        whenIdle([&] {
            seen = menu() != 0;
            keys();
        });
        settle();
        EXPECT_TRUE(seen) << "the system menu did not open";
        EXPECT_EQ(menu(), 0) << "the system menu stayed open";
    }
};

} // namespace

TEST_F(SystemMenu, ChoosingCloseClosesTheWindow)
{
    struct Case {
        const char* what;
        std::function<void()> keys;
    };
    auto mnemonic = [&] { type("c"); };
    auto arrows = [&] {
        // Five steps down land on Close. The count depends on the menu's items and on where the
        // highlight starts, so it changes with either.
        for (int i = 0; i < 5; ++i)
            key(VK_DOWN);
        key(VK_RETURN, '\r');
    };
    for (const Case& c : {Case{"its mnemonic", mnemonic}, Case{"arrows and Enter", arrows}}) {
        SCOPED_TRACE(c.what);
        // Choosing Close destroys the window, so the second case needs a new one.
        if (!IsWindow(window))
            window = make(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
        commands.clear();
        openAndPress(c.keys);
        // SC_KEYMENU comes from Alt+Space and SC_CLOSE from the choice. The whole list is
        // compared, so a command sent twice fails too.
        EXPECT_EQ(commands, (std::vector<WPARAM>{SC_KEYMENU, SC_CLOSE}));
        EXPECT_FALSE(IsWindow(window));
    }
}

TEST_F(SystemMenu, LinesSetCloseApartFromTheItemsAboveAndBelowIt)
{
    // Close chosen with the arrows, as the highlighted item.
    std::vector<int> lines; // rows black from side to side inside the border
    // -1 means that no highlighted row has been seen. closeBottom is one past the last such row: a
    // highlight on rows 90 to 107 gives 90 and 108.
    int closeTop = -1, closeBottom = -1;
    openAndPress([&] {
        for (int i = 0; i < 5; ++i)
            key(VK_DOWN);
        // Waits a second time so that the arrows have taken effect before the picture is read.
        // Escape comes only after the reading, since it takes the menu's window away.
        whenIdle([&] {
            const Surface shown = surfaceOf(menu());
            const Pixel black = gdi::fromColorRef(GetSysColor(COLOR_MENUTEXT));
            const Pixel highlight = gdi::fromColorRef(GetSysColor(COLOR_HIGHLIGHT));
            // Both loops leave out the outermost pixel on every side, so that the border is not
            // taken for a separator.
            for (int y = 1; y < shown.height() - 1; ++y) {
                bool line = true;
                for (int x = 1; x < shown.width() - 1; ++x)
                    line = line && shown.at(x, y) == black;
                if (line)
                    lines.push_back(y);
                if (shown.at(1, y) == highlight) {
                    closeTop = closeTop < 0 ? y : closeTop;
                    closeBottom = y + 1;
                }
            }
            key(VK_ESCAPE, 0x1B);
        });
    });
    // Stops the test here if the count differs, because both elements are indexed below. With a
    // highlight on rows 90 to 107, the first line must lie in rows 81 to 89 and the second in 108
    // to 116.
    ASSERT_EQ(lines.size(), 2u) << "the separators above Close and above Switch To";
    ASSERT_GE(closeTop, 0) << "no item is highlighted";
    EXPECT_LT(lines[0], closeTop);
    EXPECT_GE(lines[0], closeTop - 9) << "the first line is not right above Close";
    EXPECT_GE(lines[1], closeBottom);
    EXPECT_LT(lines[1], closeBottom + 9) << "the second line is not right below Close";
}

TEST_F(SystemMenu, AGreyedItemOrEscapeDoesNothing)
{
    openAndPress([&] { key(VK_ESCAPE, 0x1B); });
    EXPECT_EQ(commands, std::vector<WPARAM>{SC_KEYMENU});

    // FALSE asks for this window's own menu to change; TRUE would put the standard menu back.
    EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
    commands.clear();
    // No Escape follows the letter: openAndPress also checks that the menu went away, so the
    // mnemonic of a greyed item must still close it.
    openAndPress([&] { type("c"); });
    EXPECT_EQ(commands, std::vector<WPARAM>{SC_KEYMENU}) << "a greyed item sent its command";
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(SystemMenu, AWindowWithoutOneHasNoMenuAndTheHookSeesTheMenusLoop)
{
    // Without WS_SYSMENU. It has the focus from make(), so Alt+Space goes to it and not to the
    // fixture's window.
    HWND plain = make(WS_POPUP | WS_VISIBLE | WS_CAPTION);
    altSpace();
    settle();
    EXPECT_EQ(menu(), 0);
    DestroyWindow(plain);

    // The focus went to the plain window, now destroyed, and must come back before the next
    // Alt+Space.
    SetFocus(window);
    HOOKPROC previous = SetWindowsHook(WH_MSGFILTER, recordingHook);
    openAndPress([&] { key(VK_ESCAPE, 0x1B); });
    // Taken off before the checks, because a failing ASSERT leaves the test at once and would
    // leave the hook in place.
    UnhookWindowsHook(WH_MSGFILTER, recordingHook);
    EXPECT_EQ(previous, nullptr);
    ASSERT_FALSE(hookCodes.empty());
    for (int code : hookCodes)
        EXPECT_EQ(code, MSGF_MENU);
}

namespace {

RECT rectOf(HWND hwnd)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    return r;
}

} // namespace

TEST_F(SystemMenu, DraggingTheCaptionMovesTheWindow)
{
    RECT before = rectOf(window);
    // For a window at 100, 100 that is 200 wide this is the point 200, 110: halfway along the
    // caption, well away from the box at its left.
    int x = before.left + 100, y = before.top + 10; // on the caption
    mouseMove(x, y);
    mouse(display::InputEvent::Kind::ButtonDown, x, y);
    // Both moves are measured from the point of the press, so the window ends 50 right and 40
    // down, not the sum of 80 and 60.
    mouseMove(x + 30, y + 20);
    mouseMove(x + 50, y + 40);
    mouse(display::InputEvent::Kind::ButtonUp, x + 50, y + 40);
    settle();
    RECT after = rectOf(window);
    EXPECT_EQ(after.left - before.left, 50);
    EXPECT_EQ(after.top - before.top, 40);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    // The drag must let go of the mouse when the button comes up.
    EXPECT_EQ(GetCapture(), 0);
}

TEST_F(SystemMenu, TheBoxOpensTheMenuAndMoveWorksFromTheKeyboard)
{
    RECT before = rectOf(window);
    bool opened = false;
    click(before.left + 10, before.top + 10); // the box at the caption's left
    whenIdle([&] {
        opened = menu() != 0;
        key(VK_ESCAPE, 0x1B);
    });
    settle();
    EXPECT_TRUE(opened) << "a click on the box did not open the system menu";
    EXPECT_EQ(rectOf(window).left, before.left) << "the click on the box moved the window";

    // Move, then two steps right and one down, then Enter.
    openAndPress([&] {
        type("m");
        key(VK_RIGHT);
        key(VK_RIGHT);
        key(VK_DOWN);
        key(VK_RETURN, '\r');
    });
    settle();
    RECT moved = rectOf(window);
    // Each arrow key moves the window by 8 pixels: two to the right make 16, one down makes 8.
    EXPECT_EQ(moved.left - before.left, 16);
    EXPECT_EQ(moved.top - before.top, 8);

    // Escape puts the window back where the move began.
    openAndPress([&] {
        type("m");
        key(VK_LEFT);
        key(VK_ESCAPE, 0x1B);
    });
    settle();
    // Compared with `moved`, not `before`: Escape undoes only the step left of this move and keeps
    // the earlier, finished one.
    EXPECT_EQ(rectOf(window).left, moved.left);
}

// A second press on the box while the menu the first one opened is up: a
// double click within the double-click time and distance closes the window
// (Close, unless the window's menu greys it); any other press there only
// closes the menu.
TEST_F(SystemMenu, ADoubleClickOnTheBoxClosesTheWindow)
{
    struct Case {
        const char* what;
        Tick later;
        int dx;
        bool greyClose;
        bool closes;
    };
    // The limits are inclusive: 500 ticks and 2 pixels still count as a double click, 501 or 3 do
    // not. The case that greys Close comes last because its window stays open and would keep the
    // greyed item.
    const Case cases[] = {
        {"at once, on the same spot", 100, 0, false, true},
        {"within the time and the distance", 500, 2, false, true},
        {"too late", 501, 0, false, false},
        {"too far, still on the box", 100, 3, false, false},
        {"with Close greyed", 100, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!IsWindow(window))
            window = make(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
        if (c.greyClose)
            EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
        commands.clear();
        RECT frame = rectOf(window);
        // 8 pixels in, so that the largest shift, 3, still presses on the box.
        const int x = frame.left + 8, y = frame.top + 10; // on the box
        bool opened = false;
        click(x, y);
        whenIdle([&] {
            opened = menu() != 0;
            // The test's clock is moved by hand between the two presses, so the cases do not
            // depend on how fast the test runs.
            clock.advanceTo(clock.now() + c.later);
            click(x + c.dx, y);
        });
        settle();
        EXPECT_TRUE(opened) << "the first press did not open the menu";
        EXPECT_EQ(menu(), 0) << "the menu stayed open";
        // The mouse opened the menu, hence SC_MOUSEMENU where the keyboard tests have SC_KEYMENU.
        if (c.closes)
            EXPECT_EQ(commands, (std::vector<WPARAM>{WPARAM(SC_MOUSEMENU), WPARAM(SC_CLOSE)}));
        else
            EXPECT_EQ(commands, std::vector<WPARAM>{WPARAM(SC_MOUSEMENU)});
        EXPECT_EQ(IsWindow(window), !c.closes);
    }
}

// The platform has no task list to switch to: Switch To is greyed, and
// neither it nor Ctrl+Esc does anything.
TEST_F(SystemMenu, SwitchToIsGreyedAndDoesNothing)
{
    bool greyedShown = false;
    openAndPress([&] {
        whenIdle([&] {
            // The item's row, the last one: its text in the grey of text that cannot be chosen.
            const Surface shown = surfaceOf(menu());
            const Pixel grey = gdi::fromColorRef(GetSysColor(COLOR_GRAYTEXT));
            // The last 17 rows above the bottom border: rows 102 to 118 of a menu 120 high. One
            // grey pixel among them is enough.
            for (int y = shown.height() - 18; y < shown.height() - 1; ++y)
                for (int x = 1; x < shown.width() - 1; ++x)
                    greyedShown = greyedShown || shown.at(x, y) == grey;
            type("w");
        });
    });
    EXPECT_TRUE(greyedShown) << "Switch To is not drawn greyed";
    EXPECT_EQ(commands, std::vector<WPARAM>{WPARAM(SC_KEYMENU)}) << "its mnemonic chose it";
    // Ctrl+Esc, with the menu already closed; the window must survive it and stay active.
    key(VK_ESCAPE, 0x1B, display::ModControl);
    settle();
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(GetActiveWindow(), window);
}
