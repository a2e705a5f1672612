// The F1 hook on its own: which calls it takes, which it passes on, and
// where the help message goes.
#include "support/platform_fixture.h"

#include "saver.h"
#include "host/host.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumen;
using namespace lumen::test;

namespace {

// Holds the hook code of each call that reached nextHook. SetUp empties it, so calls made in one
// test are not counted in the next.
std::vector<int> passedOn;

LRESULT CALLBACK nextHook(int code, WPARAM, LPARAM)
{
    passedOn.push_back(code);
    // 77 differs from the filter's own results, 0 and 1, so getting it back shows that the filter
    // returned what the next hook gave.
    return 77;
}

LRESULT CALLBACK plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class HelpHook : public PlatformTest {
protected:
    HWND dialog = 0, control = 0;

    void SetUp() override
    {
        PlatformTest::SetUp();
        passedOn.clear();
        helpMessage = RegisterWindowMessage("ScreenSaver.Lumenfol");
        // The filter's next hook is set straight in the program's variable. No hook is installed
        // here: call() runs the filter directly.
        helpHookHandle = nextHook;
        registerClass("Plain", plainProc);
        dialog = CreateWindowEx(0, "Plain", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, 0, 0, instance, NULL);
        control = CreateWindowEx(0, "Plain", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, dialog, HMENU(5), instance, NULL);
        // This window is two levels below the dialog, so a search for the dialog that climbs one
        // parent and stops would miss it.
        HWND inner = CreateWindowEx(0, "Plain", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, control, 0, instance, NULL);
        deepest = inner;
    }

    void TearDown() override
    {
        helpMessage = 0;
        helpHookHandle = nullptr;
        PlatformTest::TearDown();
    }

    LRESULT call(int code, HWND hwnd, UINT message, WPARAM key)
    {
        MSG msg{};
        msg.hwnd = hwnd;
        msg.message = message;
        msg.wParam = key;
        return HELPMESSAGEFILTERHOOKFUNCTION(code, 0, reinterpret_cast<LPARAM>(&msg));
    }

    // The help messages waiting in the queue, by the window they go to.
    std::vector<HWND> helpMessagesPosted()
    {
        std::vector<HWND> to;
        MSG msg;
        // Using helpMessage as both ends of the range leaves other messages in the queue.
        // PM_REMOVE takes out what is found, so each call reports just the messages posted since
        // the last one.
        while (PeekMessage(&msg, 0, helpMessage, helpMessage, PM_REMOVE))
            to.push_back(msg.hwnd);
        return to;
    }

    HWND deepest = 0;
};

} // namespace

TEST_F(HelpHook, F1InADialogIsTakenAndPostedToTheDialogItself)
{
    for (HWND from : {deepest, control, dialog}) {
        EXPECT_EQ(call(MSGF_DIALOGBOX, from, WM_KEYDOWN, VK_F1), 1);
        EXPECT_EQ(helpMessagesPosted(), std::vector<HWND>{dialog});
    }
    EXPECT_TRUE(passedOn.empty()) << "a consumed F1 was passed on";

    // Holding F1 down: every repeated key-down posts one more.
    for (int i = 0; i < 3; ++i)
        call(MSGF_DIALOGBOX, control, WM_KEYDOWN, VK_F1);
    EXPECT_EQ(helpMessagesPosted().size(), 3u);
}

TEST_F(HelpHook, EverythingElseIsPassedOnOrLeftAlone)
{
    struct Case {
        const char* what;
        int code;
        UINT message;
        WPARAM key;
        LRESULT result;
        bool passed;
    };
    // A row with 77 must reach nextHook once. The two rows with 0 must not reach it, although
    // their key is F1 going down: there the code alone makes the difference.
    for (const Case& c : {Case{"a negative code", -1, WM_KEYDOWN, VK_F1, 77, true},
                          Case{"the release of F1", MSGF_DIALOGBOX, WM_KEYUP, VK_F1, 77, true},
                          Case{"another key", MSGF_DIALOGBOX, WM_KEYDOWN, VK_F2, 77, true},
                          Case{"F1 with Alt", MSGF_DIALOGBOX, WM_SYSKEYDOWN, VK_F1, 77, true},
                          Case{"F1 in a menu's loop", MSGF_MENU, WM_KEYDOWN, VK_F1, 0, false},
                          Case{"F1 in a scroll bar's loop", MSGF_SCROLLBAR, WM_KEYDOWN, VK_F1, 0, false}}) {
        SCOPED_TRACE(c.what);
        passedOn.clear();
        EXPECT_EQ(call(c.code, control, c.message, c.key), c.result);
        EXPECT_EQ(passedOn.size(), c.passed ? 1u : 0u);
        EXPECT_TRUE(helpMessagesPosted().empty());
    }
}

TEST_F(HelpHook, WithNoWindowInTheMessageTheHelpMessageGoesToTheActiveWindow)
{
    // With window 0 there is no parent chain to climb, yet the key still counts as taken and the
    // result is 1.
    EXPECT_EQ(call(MSGF_DIALOGBOX, 0, WM_KEYDOWN, VK_F1), 1);
    EXPECT_EQ(helpMessagesPosted(), std::vector<HWND>{GetActiveWindow()});
}
