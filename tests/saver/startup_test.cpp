// Start-up: the command line chooses the mode, and every mode shares the
// instance, the help message and the F1 hook, taken down again at the end.
#include "support/scenario.h"

#include "host/host.h"
#include "kernel/kernel.h"
#include "photoshow/photoshow.h"
#include "resources/resource.h"
#include "runtime/system.h"
#include "user/user.h"

#include <gtest/gtest.h>

using namespace lumen;
using namespace lumen::test;

namespace {

HWND saverWindowShown(ScriptedUser& user) { return user.windowOfClass("WindowsScreenSaverClass"); }
HWND configurationDialog(ScriptedUser& user) { return user.windowWith("Lumenfolio", IDC_DELAY); }

} // namespace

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
            if (c.saver) {
                user.waitUntil([&] { return saverWindowShown(user) != 0; }, "the saver window");
                EXPECT_FALSE(user.programEnded());
            } else {
                user.waitUntil([&] { return configurationDialog(user) != 0; }, "the configuration dialog");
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
    setup.screen = {800, 600, 8};
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return saverWindowShown(user) != 0; }, "the saver window");
        HWND w = saverWindowShown(user);
        EXPECT_EQ(w, saverWindow);
        EXPECT_EQ(DWORD(GetWindowLong(w, GWL_STYLE)), DWORD(WS_POPUP | WS_VISIBLE));
        EXPECT_EQ(DWORD(GetWindowLong(w, GWL_EXSTYLE)), DWORD(WS_EX_TOPMOST));
        RECT r = user.screenRect(w);
        EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 0, 800, 600}));
        EXPECT_EQ(user.text(w), "");
        const user::WindowClass* cls = user.system().user().windows().get(w)->windowClass;
        EXPECT_EQ(cls->style, CS_SAVEBITS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
        EXPECT_EQ(cls->cursor, 0);
        EXPECT_EQ(cls->background, GetStockObject(BLACK_BRUSH));
        EXPECT_NE(cls->icon, 0) << "the icon IDI_SAVER did not load";
        EXPECT_EQ(cls->icon, LoadIcon(saverInstance, MAKEINTRESOURCE(IDI_SAVER)));
        EXPECT_EQ(user.system().user().windows().active(), w);
    });
}

TEST(Startup, SetsUpTheHelpMessageAndHookInEveryMode)
{
    for (const char* commandLine : {"/s", "/c"}) {
        SCOPED_TRACE(commandLine);
        ScenarioSetup setup;
        setup.commandLine = commandLine;
        runScenario(setup, [&](ScriptedUser& user) {
            user.wait(10);
            if (!user.programEnded()) {
                EXPECT_STREQ(saverSection, "ScreenSaver.Lumenfol");
                EXPECT_EQ(saverInstance, kernel::Module::instanceHandle);
                EXPECT_NE(helpMessage, 0u);
                EXPECT_EQ(helpMessage, RegisterWindowMessage("ScreenSaver.Lumenfol"));
                EXPECT_TRUE(user.system().user().msgFilterHooks().installed((HOOKPROC)helpHookProc));
                EXPECT_EQ(helpHookHandle, nullptr) << "no hook was installed before the saver's";
                return;
            }
            ADD_FAILURE() << "the program ended";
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
            SetActiveWindow(starter);
        };
        ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
            user.waitUntil([&] { return configurationDialog(user) != 0; }, "the configuration dialog");
            ASSERT_NE(starter, 0);
            HWND dialog = configurationDialog(user);
            EXPECT_EQ(HWND(GetWindowWord(dialog, GWW_HWNDPARENT)), c.owned ? starter : HWND(0));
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
            user.press(VK_ESCAPE, 0x1B);
            user.waitForExit();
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
    ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) { user.waitForExit(); });
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0);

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
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return saverWindowShown(user) != 0; }, "the saver window");
        EXPECT_EQ(user.system().kernel().procInstances().live(), 1) << "only the hook's instance is live";
    });
}
