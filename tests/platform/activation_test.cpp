// Owned windows and activation: an owned window lies above its owner and
// the screen is told who owns it; a press on a window that a modal window
// it owns has disabled activates that modal window instead, and so does the
// desktop's choice of such a window (InputEvent Activate, which the headless
// screen never sends of itself: the test injects it as a desktop would).
#include "support/messagelog.h"
#include "support/platform_fixture.h"

#include "user/user.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace lumen;
using namespace lumen::test;
using display::InputEvent;

namespace {

class OwnedWindowsTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        received.clear();
        ASSERT_TRUE(registerClass("Owned", recordingProc, HBRUSH(GetStockObject(BLACK_BRUSH))));
    }

    // A top-level window owned by `owner` (0: nobody), shown with `show`.
    HWND window(const char* name, int x, int y, HWND owner = 0, int show = SW_SHOW)
    {
        HWND h = CreateWindowEx(0, "Owned", name, WS_POPUP | WS_BORDER, x, y, 200, 150, owner, 0, instance, NULL);
        ShowWindow(h, show);
        return h;
    }

    std::uint32_t screenId(HWND h) { return system->user().windows().get(h)->screenId; }

    // The windows' names as the screen last showed them, topmost first.
    std::vector<std::string> shown()
    {
        settle();
        std::vector<std::string> names;
        for (const display::ScreenWindow& w : screen.windows())
            names.push_back(w.title);
        return names;
    }
    // The name of the window shown active, as the screen was last told.
    std::string shownActive()
    {
        settle();
        for (const display::ScreenWindow& w : screen.windows())
            if (w.active)
                return w.title;
        return {};
    }

    void press(int x, int y)
    {
        click(x, y);
        settle();
    }

    // What the desktop does when its window manager gives `h` the keyboard.
    void desktopChooses(HWND h)
    {
        InputEvent e;
        e.kind = InputEvent::Kind::Activate;
        e.window = screenId(h);
        e.time = clock.now();
        screen.inject(e);
        settle();
    }

    bool got(HWND h, UINT message)
    {
        return std::any_of(received.begin(), received.end(),
                           [&](const Received& r) { return r.hwnd == h && r.message == message; });
    }
};

TEST_F(OwnedWindowsTest, TheScreenIsToldWhoOwnsAWindowAndAnOwnedWindowStaysAboveItsOwner)
{
    HWND owner = window("Owner", 10, 10);
    HWND dialog = window("Dialog", 60, 60, owner);
    HWND other = window("Other", 400, 10);
    settle();
    for (const display::ScreenWindow& w : screen.windows()) {
        SCOPED_TRACE(w.title);
        EXPECT_EQ(w.owner, w.title == "Dialog" ? screenId(owner) : 0u);
    }

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> stack;
    };
    const Step steps[] = {
        {"the owner activated: its dialog comes up with it, above it", [&] { SetActiveWindow(owner); },
         {"Dialog", "Owner", "Other"}},
        {"another window activated", [&] { SetActiveWindow(other); }, {"Other", "Dialog", "Owner"}},
        {"the owner pressed", [&] { press(20, 140); }, {"Dialog", "Owner", "Other"}},
        {"the dialog activated", [&] { SetActiveWindow(dialog); }, {"Dialog", "Owner", "Other"}},
        {"the next window (Alt+Esc), the owner: the dialog goes down, but not beneath it",
         [&] { SendMessage(dialog, WM_SYSCOMMAND, SC_NEXTWINDOW, 0); }, {"Dialog", "Owner", "Other"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(shown(), s.stack);
    }
    EXPECT_EQ(GetActiveWindow(), owner);
}

// The configuration dialog, its modal change-password dialog, the help
// viewer that the change-password dialog owns, and a window of nobody's.
class ModalChainTest : public OwnedWindowsTest {
protected:
    void SetUp() override
    {
        OwnedWindowsTest::SetUp();
        owner = window("Owner", 10, 10);
        dialog = window("Dialog", 60, 60, owner);
        EnableWindow(owner, FALSE);
        help = window("Help", 400, 300, dialog, SW_SHOWNA);
        other = window("Other", 400, 10);
        settle();
        received.clear();
    }

    HWND owner = 0, dialog = 0, help = 0, other = 0;
    // Where a press reaches the owner and nothing else.
    static constexpr int ownerX = 20, ownerY = 140;
};

TEST_F(ModalChainTest, APressOnAWindowItsModalWindowDisabledActivatesThatWindowAboveIt)
{
    ASSERT_EQ(GetActiveWindow(), other);
    press(ownerX, ownerY);
    EXPECT_EQ(GetActiveWindow(), dialog) << "the modal dialog, not the help viewer above it, nor nothing";
    EXPECT_EQ(shownActive(), "Dialog");
    EXPECT_EQ(shown(), (std::vector<std::string>{"Help", "Dialog", "Owner", "Other"}));
    EXPECT_FALSE(got(owner, WM_LBUTTONDOWN)) << "a disabled window gets no press";
    EXPECT_TRUE(got(dialog, WM_ACTIVATE));

    // A modal window of the modal window's: the press goes to the end of
    // the chain, through the dialog, itself disabled now.
    HWND box = window("Box", 300, 200, dialog);
    EnableWindow(dialog, FALSE);
    SetActiveWindow(other);
    press(ownerX, ownerY);
    EXPECT_EQ(GetActiveWindow(), box);
    SetActiveWindow(other);
    press(70, 200); // on the dialog, beneath the box
    EXPECT_EQ(GetActiveWindow(), box);
    EXPECT_EQ(shown().front(), "Box");

    // A disabled window that owns nothing enabled takes no activation.
    DestroyWindow(box);
    DestroyWindow(help);
    EnableWindow(dialog, TRUE);
    EnableWindow(owner, TRUE);
    HWND lone = window("Lone", 10, 300);
    EnableWindow(lone, FALSE);
    SetActiveWindow(other);
    press(20, 400);
    EXPECT_EQ(GetActiveWindow(), other);
}

TEST_F(ModalChainTest, TheDesktopsChoiceOfAWindowActivatesItOrTheModalWindowThatDisabledIt)
{
    struct Step {
        const char* what;
        HWND chosen;
        HWND active;
    };
    const Step steps[] = {
        {"the disabled owner", owner, dialog},
        {"the help viewer, which is enabled", help, help},
        {"the other window", other, other},
        {"the owner again", owner, dialog},
        {"the modal dialog itself", dialog, dialog},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        received.clear();
        desktopChooses(s.chosen);
        EXPECT_EQ(GetActiveWindow(), s.active);
        std::string name(64, '\0');
        name.resize(std::size_t(GetWindowText(s.active, name.data(), int(name.size()))));
        EXPECT_EQ(shownActive(), name) << "the screen is told which window is active";
        if (s.chosen != s.active) {
            EXPECT_FALSE(got(s.chosen, WM_ACTIVATE)) << "the chosen window is not activated";
        }
    }
    EXPECT_EQ(shown(), (std::vector<std::string>{"Help", "Dialog", "Owner", "Other"}))
        << "the modal dialog above its owner, the help viewer above the dialog";

    // A hidden window chosen (the desktop had not heard yet) changes nothing.
    ShowWindow(help, SW_HIDE);
    desktopChooses(help);
    EXPECT_EQ(GetActiveWindow(), dialog);
}

// The help viewer belongs to the window that asked for help: it lies above
// it and goes with it.
TEST_F(OwnedWindowsTest, TheHelpViewerIsOwnedByTheWindowThatAskedForIt)
{
    HWND asking = window("Asking", 10, 10);
    HWND control = CreateWindowEx(0, "Owned", "", WS_CHILD | WS_VISIBLE, 5, 5, 40, 20, asking, 0, instance, NULL);
    ASSERT_TRUE(WinHelp(control, "saver.hlp", HELP_INDEX, 0));
    settle();
    HWND viewer = FindWindow("HelpViewer", NULL);
    ASSERT_NE(viewer, 0);
    EXPECT_EQ(GetParent(viewer), asking) << "owned by the top-level window of the control that asked";
    EXPECT_EQ(GetActiveWindow(), asking) << "help shows without taking the activation";
    EXPECT_EQ(shown(), (std::vector<std::string>{"Help", "Asking"}));
    DestroyWindow(asking);
    EXPECT_FALSE(IsWindow(viewer));
}

} // namespace
