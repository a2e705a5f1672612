// Start-up: the command line chooses the mode, and every mode shares the
// instance, the help message and the F1 hook, taken down again at the end.
#include "support/scenario.h"

#include "saver.h"
#include "kernel/kernel.h"
#include "photoshow/photoshow.h"
#include "resources/resource.h"
#include "runtime/system.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace lumen;
using namespace lumen::test;

namespace {

// Gives 0 until a window of this class exists, so the tests poll it through waitUntil and can also
// use it to check that no saver window is up.
HWND saverWindowShown(ScriptedUser& user) { return user.windowOfClass("WindowsScreenSaverClass"); }
// The caption alone would not do: the password prompt and the incorrect-password notice are
// captioned "Lumenfolio" too. Asking for a window that also holds IDC_DELAY picks out the
// configuration dialog.
HWND configurationDialog(ScriptedUser& user) { return user.windowWith("Lumenfolio", IDC_DELAY); }

// What the program's message-filter hook passes on to the hook installed
// before it, from the dialogs' modal loops.
std::vector<MSG> passedOnByTheProgram;

// A hook procedure is a plain function and cannot capture, so it records into the namespace-level
// vector. It stores copies of the messages, because lParam points to a MSG that belongs to the
// calling loop.
LRESULT CALLBACK recordWhatIsPassedOn(int code, WPARAM, LPARAM lParam)
{
    // By the hook convention, a negative code must not be processed, so lParam is read only for
    // codes of zero and up.
    if (code >= 0)
        passedOnByTheProgram.push_back(*reinterpret_cast<const MSG*>(lParam));
    // Zero is a message filter's answer for "not handled"; a nonzero result would claim the
    // message.
    return 0;
}

} // namespace

// The switch must match as a whole, in either letter case. "/s" starts the saver, but "/s ", " /s"
// and "/s /c" each open the configuration dialog, as do an empty line and unknown switches such as
// "/a".
TEST(Startup, TheWholeCommandLineChoosesTheMode)
{
    struct Case {
        const char* commandLine;
        bool saver;
    };
    for (const Case& c : {Case{"/s", true}, Case{"-s", true}, Case{"s", true}, Case{"/S", true}, Case{"-S", true},
                          Case{"S", true}, Case{"/c", false}, Case{"-C", false}, Case{"c", false}, Case{"", false},
                          Case{"/a", false}, Case{"/p", false}, Case{"/s /c", false}, Case{" /s", false},
                          Case{"/s ", false}, Case{"/c:1234", false}}) {
        SCOPED_TRACE(std::string("command line \"") + c.commandLine + "\"");
        ScenarioSetup setup;
        setup.commandLine = c.commandLine;
        ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
            // The saver branch returns while the program is still running, which is why the exit
            // code is checked only for the configuration cases further down.
            if (c.saver) {
                user.waitUntil([&] { return saverWindowShown(user) != 0; }, "the saver window");
                EXPECT_FALSE(user.programEnded());
            } else {
                user.waitUntil([&] { return configurationDialog(user) != 0; }, "the configuration dialog");
                // Checked only once the dialog is up, when the mode has been chosen; asked
                // earlier, a missing saver window would prove nothing.
                EXPECT_EQ(saverWindowShown(user), 0);
                user.press(VK_ESCAPE, 0x1B);
                user.waitForExit();
            }
        });
        if (!c.saver) {
            EXPECT_TRUE(r.ended);
            EXPECT_EQ(r.exitCode, 1);
        }
    }
}

TEST(Startup, TheSaverWindowCoversTheScreenAboveEverything)
{
    ScenarioSetup setup;
    // A size unlike the 1024 by 768 used in other tests, so a window with fixed dimensions would
    // not pass by chance.
    setup.screen = {800, 600, 8};
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return saverWindowShown(user) != 0; }, "the saver window");
        HWND w = saverWindowShown(user);
        EXPECT_EQ(w, saverWindow);
        // WS_POPUP is the top bit, which makes the LONG from GetWindowLong negative; both sides
        // are cast to DWORD to compare as unsigned. Equality, rather than a bit test, also rejects
        // extra styles such as a caption or border.
        EXPECT_EQ(DWORD(GetWindowLong(w, GWL_STYLE)), DWORD(WS_POPUP | WS_VISIBLE));
        EXPECT_EQ(DWORD(GetWindowLong(w, GWL_EXSTYLE)), DWORD(WS_EX_TOPMOST));
        RECT r = user.screenRect(w);
        // RECT has no comparison operator, so its edges go into vectors, which also print readably
        // on failure. Right and bottom are exclusive, so on a screen of 800 by 600 they equal the
        // width and height.
        EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 0, 800, 600}));
        EXPECT_EQ(user.text(w), "");
        const user::WindowClass* cls = user.system().user().windows().get(w)->windowClass;
        EXPECT_EQ(cls->style, CS_SAVEBITS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
        EXPECT_EQ(cls->cursor, 0);
        EXPECT_EQ(cls->background, GetStockObject(BLACK_BRUSH));
        // Has to be checked apart from the next comparison, which would also hold if both loads
        // had failed and given 0.
        EXPECT_NE(cls->icon, 0) << "the icon IDI_SAVER did not load";
        // LoadIcon gives the same shared handle each time it loads the same resource, so comparing
        // handles identifies the icon.
        EXPECT_EQ(cls->icon, LoadIcon(saverInstance, MAKEINTRESOURCE(IDI_SAVER)));
        EXPECT_EQ(user.system().user().windows().active(), w);
    });
}

// F1 in each dialog the program shows, in every mode it starts in, reaches
// the program's F1 hook and becomes the help message to that dialog: the
// change-password dialog answers it by asking for its help topic, the
// others leave it unanswered. A hook installed before the program's sees
// what the program's passes on from the dialogs' loops: the help message
// on its way to the dialog, never the F1 key itself.
TEST(Startup, F1InTheDialogsOfEveryModeBecomesTheHelpMessage)
{
    // The protection flag and the password sit in different sections, and the password is stored
    // in scrambled form. With these settings a key press brings up the prompt, and "secret" is
    // what openNotice's "wrong" fails to match.
    const std::string protectedSettings = "[ScreenSaver.Lumenfol]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" +
                                          scrambled("secret") + "\r\n";
    const char* wrongPassword = "Incorrect password;\n\nCheck your screen saver password and try again.";
    auto openConfiguration = [](ScriptedUser& user) {
        user.waitUntil([&] { return configurationDialog(user) != 0; }, "the configuration dialog");
        return configurationDialog(user);
    };
    // This case starts from empty settings, so the protection box is clicked before the button
    // that opens the password dialog.
    auto openChangePassword = [&](ScriptedUser& user) {
        HWND config = openConfiguration(user);
        user.clickWindow(GetDlgItem(config, IDC_PROTECTED));
        user.clickWindow(GetDlgItem(config, IDC_SETPASSWORD));
        user.waitUntil([&] { return user.windowWith("Change Password", IDC_OLDPASSWORD) != 0; },
                       "the change-password dialog");
        return user.windowWith("Change Password", IDC_OLDPASSWORD);
    };
    // Waits for the saver window before pressing the key, so that the key has a window to go to.
    auto openPrompt = [](ScriptedUser& user) {
        user.waitUntil([&] { return saverWindowShown(user) != 0; }, "the saver window");
        user.press('A', 'a');
        user.waitUntil([&] { return user.windowWith("Lumenfolio", IDC_PROMPTPASSWORD) != 0; }, "the password prompt");
        return user.windowWith("Lumenfolio", IDC_PROMPTPASSWORD);
    };
    // Goes through the prompt first. The notice shares the prompt's caption, so it is found by its
    // message text instead.
    auto openNotice = [&](ScriptedUser& user) {
        openPrompt(user);
        user.type("wrong");
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return user.windowWithText("Lumenfolio", wrongPassword) != 0; },
                       "the incorrect-password notice");
        return user.windowWithText("Lumenfolio", wrongPassword);
    };
    struct Case {
        const char* what;
        const char* commandLine;
        std::string settings;
        // The openers are lambdas of different types; std::function lets one table hold them all.
        std::function<HWND(ScriptedUser&)> open; // shows the dialog and gives it
        bool asksForHelp;                        // the dialog answers with its topic
    };
    const Case cases[] = {
        {"the configuration dialog, with its switch", "/c", "", openConfiguration, false},
        {"the configuration dialog, without a switch", "", "", openConfiguration, false},
        {"the change-password dialog", "/c", "", openChangePassword, true},
        {"the wake prompt", "/s", protectedSettings, openPrompt, false},
        {"the incorrect-password notice", "/s", protectedSettings, openNotice, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScenarioSetup setup;
        setup.commandLine = c.commandLine;
        setup.settings = c.settings;
        // Runs before the program installs its own hook, which makes the recorder the earlier hook
        // in the chain. The vector outlives each scenario, so it is emptied here to keep one
        // case's messages out of the next.
        setup.beforeWinMain = [] {
            passedOnByTheProgram.clear();
            SetWindowsHook(WH_MSGFILTER, recordWhatIsPassedOn);
        };
        runScenario(setup, [&](ScriptedUser& user) {
            // A failed ASSERT leaves only this lambda, so the remaining cases still run.
            HWND dialog = c.open(user);
            ASSERT_NE(dialog, 0);
            // Registering the same string gives the same message number throughout the system, so
            // the test learns the program's number without access to its variables.
            const UINT helpMessageOfTheProgram = RegisterWindowMessage("ScreenSaver.Lumenfol");
            // Opening the dialog took clicks and keys of its own; clearing again leaves only what
            // follows F1.
            passedOnByTheProgram.clear();
            user.press(VK_F1);
            // A fixed wait, since part of what is checked is that something does not happen, and
            // that cannot be polled for.
            user.wait(100);

            std::vector<HWND> helpMessagesTo;
            for (const MSG& msg : passedOnByTheProgram) {
                EXPECT_FALSE(msg.message == WM_KEYDOWN && msg.wParam == VK_F1) << "F1 was passed on";
                if (msg.message == helpMessageOfTheProgram)
                    helpMessagesTo.push_back(msg.hwnd);
            }
            // Comparing whole vectors checks count and target together: no message, a second one,
            // or one sent to a control inside the dialog would each fail.
            EXPECT_EQ(helpMessagesTo, std::vector<HWND>{dialog}) << "F1 did not become one help message to the dialog";
            EXPECT_TRUE(IsWindow(dialog)) << "F1 ended the dialog";

            const std::vector<user::HelpRequest>& asked = user.system().user().helpRequests;
            if (c.asksForHelp) {
                // Must be an ASSERT, because asked[0] below is out of bounds when no request was
                // made.
                ASSERT_EQ(asked.size(), 1u);
                EXPECT_EQ(asked[0].file, "control.hlp");
                EXPECT_EQ(asked[0].command, UINT(HELP_CONTEXT));
                EXPECT_EQ(asked[0].data, 9000u);
                HWND help = user.windowWithCaption("Help");
                ASSERT_NE(help, 0) << "the help window did not open";
                EXPECT_EQ(user.text(user.children(help).at(0)), "Help file: control.hlp\nContext 9000");
            } else {
                EXPECT_TRUE(asked.empty());
                EXPECT_EQ(user.windowWithCaption("Help"), 0);
            }
        });
    }
}

// The configuration dialog belongs to the window that was active when the
// program started (the desktop settings that start it with /c), and is
// disabled while the dialog runs; on any other command line it has no owner.
TEST(Startup, OnlyTheConfigureSwitchesGiveTheDialogAnOwner)
{
    struct Case {
        const char* commandLine;
        bool owned;
    };
    for (const Case& c : {Case{"/c", true}, Case{"-C", true}, Case{"c", true}, Case{"", false}, Case{"/a", false},
                          Case{"/c:1234", false}}) {
        SCOPED_TRACE(std::string("command line \"") + c.commandLine + "\"");
        // Declared outside both lambdas: beforeWinMain fills it in, and the script reads it by
        // reference once the program is running.
        HWND starter = 0;
        ScenarioSetup setup;
        setup.commandLine = c.commandLine;
        setup.beforeWinMain = [&] {
            WNDCLASS wc{};
            wc.lpfnWndProc = DefWindowProc;
            wc.hInstance = GetModuleHandle(NULL);
            wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
            wc.lpszClassName = "DesktopSettings";
            RegisterClass(&wc);
            starter = CreateWindow("DesktopSettings", "Desktop", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100, 100,
                                   300, 200, 0, 0, GetModuleHandle(NULL), NULL);
            // Makes this the active window before the program starts, so it is the one the program
            // can take as owner.
            SetActiveWindow(starter);
        };
        ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
            user.waitUntil([&] { return configurationDialog(user) != 0; }, "the configuration dialog");
            // Without this, a failed CreateWindow would leave 0 on both sides of the owner
            // comparison, and the owned cases could pass with no owner at all.
            ASSERT_NE(starter, 0);
            HWND dialog = configurationDialog(user);
            // For a top-level window this word holds the owner, or 0 if there is none.
            EXPECT_EQ(HWND(GetWindowWord(dialog, GWW_HWNDPARENT)), c.owned ? starter : HWND(0));
            // A modal dialog disables its owner while it runs, so the starter stays enabled
            // exactly when it is not the owner.
            EXPECT_EQ(IsWindowEnabled(starter), !c.owned);
            user.press(VK_ESCAPE, 0x1B);
            user.waitForExit();
        });
        EXPECT_EQ(r.exitCode, 1);
    }
}

TEST(Startup, GivesBackWhatItSetUp)
{
    // The configuration dialog, the message for a screen too small, and a
    // slideshow that has drawn both photos and is woken by a key.
    struct Case {
        const char* commandLine;
        display::ScreenFormat screen;
        bool slideshow;
    };
    // The two "/s" cases differ in screen size: 640 by 400 ends in the message, 1024 by 768 runs
    // the slideshow.
    for (const Case& c : {Case{"/c", {1024, 768, 8}, false}, Case{"", {1024, 768, 8}, false},
                          Case{"/s", {640, 400, 8}, false}, Case{"/s", {1024, 768, 8}, true}}) {
        SCOPED_TRACE(c.commandLine);
        ScenarioSetup setup;
        setup.commandLine = c.commandLine;
        setup.screen = c.screen;
        setup.settings = "[ScreenSaver.Lumenfol]\r\nSpeed=5\r\n";
        runScenario(setup, [&](ScriptedUser& user) {
            if (c.slideshow)
                user.waitUntil([&] { return currentPhoto == 2; }, "the second photo", 6000);
            else
                user.waitUntil([&] { return user.windowWithCaption("Lumenfolio") != 0; }, "the dialog or message");
            // One key serves all four cases: it closes the dialog or the message, and wakes the
            // slideshow.
            user.press(VK_ESCAPE, 0x1B);
            user.waitForExit();
            // Read only after waitForExit, since the program legitimately holds these resources
            // while it runs.
            const ScriptedUser::Leftovers& left = user.leftovers();
            EXPECT_EQ(left.procInstances, 0) << "a procedure instance was not freed";
            EXPECT_FALSE(left.hooks) << "the help hook was not removed";
            EXPECT_EQ(left.windows, 0u);
            EXPECT_EQ(left.gdiObjects, 0u);
            EXPECT_EQ(left.deviceContexts, 0u);
            EXPECT_EQ(left.resourceLocks, 0);
            EXPECT_EQ(left.localBlocks, 0u);
        });
    }
}

TEST(Startup, ASecondCopyOfTheSaverEndsAtOnce)
{
    ScenarioSetup setup;
    setup.anotherCopyRunning = true;
    // The script presses nothing, so the program has to end by itself. Its exit code is 0, unlike
    // the 1 that follows a configuration run.
    ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) { user.waitForExit(); });
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0);

    // The setup is reused with anotherCopyRunning still true; only the command line changes.
    setup.commandLine = "/c";
    r = runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return configurationDialog(user) != 0; }, "the configuration dialog");
        user.press(VK_ESCAPE, 0x1B);
        user.waitForExit();
    });
    EXPECT_EQ(r.exitCode, 1) << "configuration mode does not care about another copy";
}

TEST(Startup, ProcedureInstancesAndTheHookAreGivenBack)
{
    // The configuration runner makes and frees its dialog procedure's
    // instance; the start-up code frees the hook's at the end. Seen from
    // inside the run through the platform's own count.
    ScenarioSetup setup;
    // Counts while the saver is showing, whereas GivesBackWhatItSetUp counts after the end. A
    // total of 2 here would mean that another procedure instance was still held alongside the
    // hook's.
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return saverWindowShown(user) != 0; }, "the saver window");
        EXPECT_EQ(user.system().kernel().procInstances().live(), 1) << "only the hook's instance is live";
    });
}
