// Waking the saver: what wakes it, what does not, and the password prompt
// of a protected saver, all as a user meets them.
#include "support/dialog_text.h"
#include "support/scenario.h"
#include "support/wakewindows.h"

#include "saver.h"
#include "host/host.h"
#include "password/password.h"
#include "resources/resource.h"
#include "runtime/system.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace lumen;
using namespace lumen::test;

namespace {

std::string protectedSettings(const std::string& typedPassword, const char* flag = "1")
{
    std::string text = "[ScreenSaver.Lumenfol]\r\nPWProtected=" + std::string(flag) + "\r\n";
    if (!typedPassword.empty())
        text += "[ScreenSaver]\r\nPassword=" + scrambled(typedPassword) + "\r\n";
    return text;
}

// The saver window, up, and the mouse moved once over it, to (513, 384):
// the first move sets the anchor.
void waitForSaver(ScriptedUser& user)
{
    user.waitUntil([&] { return saverWindow && IsWindowVisible(saverWindow); }, "the saver window");
    EXPECT_FALSE(cursorAnchorSet) << "the anchor was set before the mouse moved";
    EXPECT_FALSE(user.cursorVisible()) << "the cursor shows over the saver";
    user.moveMouse(513, 384);
    EXPECT_TRUE(cursorAnchorSet);
    EXPECT_FALSE(user.programEnded()) << "the first move woke the saver";
}

int prompts(ScriptedUser& user)
{
    int n = 0;
    for (HWND h : user.windows())
        n += GetDlgItem(h, IDC_PROMPTPASSWORD) != 0;
    return n;
}

void waitForPrompt(ScriptedUser& user)
{
    user.waitUntil([&] { return prompt(user) != 0; }, "the password prompt");
}

// The saver up, then a key press that wakes it, and its prompt shown.
void wakeToPrompt(ScriptedUser& user, WORD key = 'A', char ansi = 'a')
{
    waitForSaver(user);
    user.press(key, ansi);
    waitForPrompt(user);
}

void moveBy(ScriptedUser& user, int dx, int dy)
{
    POINT p;
    GetCursorPos(&p);
    user.moveMouse(p.x + dx, p.y + dy);
}

// What the prompt and the notice answer when the platform's dialog machinery
// hands them an activation message or a system command: non-zero keeps a
// deactivation from taking effect, or refuses the command. `anyNonZero`
// stands for an answer where any non-zero value will do.
constexpr int anyNonZero = -1;

struct Answers {
    const char* name;
    UINT message;
    WPARAM wParam;
    int promptAlone;       // the prompt, no notice up
    int promptUnderNotice; // the prompt while the notice is up
    int notice;            // the notice, before any command has reached it
};

const Answers answerTable[] = {
    {"WM_ACTIVATE, inactive", WM_ACTIVATE, WA_INACTIVE, 1, 0, 0},
    {"WM_ACTIVATE, active", WM_ACTIVATE, WA_ACTIVE, 0, 0, 0},
    {"WM_ACTIVATE, click-active", WM_ACTIVATE, WA_CLICKACTIVE, 0, 0, 0},
    {"WM_ACTIVATEAPP, losing", WM_ACTIVATEAPP, FALSE, 1, 0, 0},
    {"WM_ACTIVATEAPP, gaining", WM_ACTIVATEAPP, TRUE, 0, 0, 0},
    {"WM_NCACTIVATE, losing", WM_NCACTIVATE, FALSE, 1, 0, 1},
    {"WM_NCACTIVATE, gaining", WM_NCACTIVATE, TRUE, 0, 0, 0},
    {"SC_NEXTWINDOW", WM_SYSCOMMAND, SC_NEXTWINDOW, anyNonZero, 0, anyNonZero},
    {"SC_PREVWINDOW", WM_SYSCOMMAND, SC_PREVWINDOW, anyNonZero, 0, anyNonZero},
    {"SC_CLOSE", WM_SYSCOMMAND, SC_CLOSE, 1, 1, 0},
    {"SC_TASKLIST", WM_SYSCOMMAND, SC_TASKLIST, 1, 1, 1},
    {"SC_HOTKEY", WM_SYSCOMMAND, SC_HOTKEY, 1, 1, 1},
    {"SC_MINIMIZE", WM_SYSCOMMAND, SC_MINIMIZE, 0, 0, 0},
};

void expectAnswers(DLGPROC proc, HWND dialog, int Answers::*column, const char* who)
{
    for (const Answers& a : answerTable) {
        BOOL answer = proc(dialog, a.message, a.wParam, 0);
        if (a.*column == anyNonZero)
            EXPECT_NE(answer, 0) << who << ": " << a.name;
        else
            EXPECT_EQ(answer, a.*column) << who << ": " << a.name;
    }
}

} // namespace

TEST(Wake, MovementWakesOnlyBeyondThreePixelsFromTheAnchor)
{
    struct Case {
        std::vector<std::pair<int, int>> moves;
        bool wakes;
    };
    std::vector<Case> cases = {
        {{{3, 0}}, false},  {{{0, -3}}, false},         {{{1, 2}}, false},
        {{{4, 0}}, true},   {{{2, 2}}, true},           {{{-2, -2}}, true},
        {{{2, 0}, {2, 0}}, true}, // small moves that add up carry the cursor away from the anchor
        {{{3, 0}, {-3, 0}, {-3, 0}, {3, 3}, {0, -3}}, false}, // moving about within 3 pixels never wakes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.moves));
        ScenarioResult r = runScenario({}, [&](ScriptedUser& user) {
            waitForSaver(user);
            POINT anchor = cursorAnchor;
            EXPECT_EQ(anchor.x, 513);
            EXPECT_EQ(anchor.y, 384);
            for (auto [dx, dy] : c.moves)
                moveBy(user, dx, dy);
            if (c.wakes)
                EXPECT_EQ(user.waitForExit(), 0);
            else
                user.wait(1000);
            EXPECT_EQ(user.programEnded(), c.wakes);
        });
        EXPECT_EQ(r.ended, c.wakes);
    }
}

TEST(Wake, KeysAndButtonPressesWakeButReleasesCharactersAndDoubleClicksDoNot)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedUser&)> act;
        bool wakes;
    };
    std::vector<Case> cases = {
        {"a key", [](ScriptedUser& u) { u.press('A', 'a'); }, true},
        {"F1", [](ScriptedUser& u) { u.press(VK_F1); }, true},
        {"Alt", [](ScriptedUser& u) { u.press(VK_MENU, 0, display::ModAlt); }, true},
        {"a left click", [](ScriptedUser& u) { u.click(512, 384); }, true},
        {"a right click", [](ScriptedUser& u) { u.click(512, 384, display::MouseButton::Right); }, true},
        {"a middle click", [](ScriptedUser& u) { u.click(512, 384, display::MouseButton::Middle); }, true},
        {"a key release", [](ScriptedUser& u) { u.post(saverWindow, WM_KEYUP, 'A', 0xC0000001); }, false},
        {"a system key release", [](ScriptedUser& u) { u.post(saverWindow, WM_SYSKEYUP, VK_MENU, 0xC0000001); }, false},
        {"a character", [](ScriptedUser& u) { u.post(saverWindow, WM_CHAR, 'a', 1); }, false},
        {"a button release", [](ScriptedUser& u) { u.post(saverWindow, WM_LBUTTONUP, 0, MAKELPARAM(512, 384)); }, false},
        {"a double click", [](ScriptedUser& u) { u.post(saverWindow, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(512, 384)); }, false},
        {"a right double click", [](ScriptedUser& u) { u.post(saverWindow, WM_RBUTTONDBLCLK, MK_RBUTTON, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioResult r = runScenario({}, [&](ScriptedUser& user) {
            waitForSaver(user);
            c.act(user);
            user.wait(1000);
        });
        EXPECT_EQ(r.ended, c.wakes);
        if (c.wakes) {
            EXPECT_EQ(r.exitCode, 0);
        }
    }
}

TEST(Wake, TheSaverRefusesTheCommandsThatWouldEndItAndKeepsTheActivation)
{
    runScenario({}, [&](ScriptedUser& user) {
        waitForSaver(user);
        EXPECT_EQ(SendMessage(saverWindow, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
        EXPECT_EQ(SendMessage(saverWindow, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
        EXPECT_EQ(SendMessage(saverWindow, WM_NCACTIVATE, FALSE, 0), 0);
        EXPECT_NE(SendMessage(saverWindow, WM_NCACTIVATE, TRUE, 0), 0);
        user.post(saverWindow, WM_SYSCOMMAND, SC_CLOSE);
        user.wait(1000);
        EXPECT_FALSE(user.programEnded());
        EXPECT_TRUE(IsWindow(saverWindow));
        EXPECT_FALSE(user.cursorVisible());
    });
}

// Losing the activation, as the window or as the program, counts as a move
// to where the cursor is: with no anchor it sets one, too far from the
// anchor it wakes the saver.
TEST(Wake, ADeactivationCountsAsAMove)
{
    for (UINT message : {UINT(WM_ACTIVATE), UINT(WM_ACTIVATEAPP)}) {
        SCOPED_TRACE(message);
        ScenarioResult r = runScenario({}, [&](ScriptedUser& user) {
            waitForSaver(user);
            // The cursor moves without a message reaching the saver.
            user.system().user().input().setCursorPos({600, 384});
            user.system().user().queue().dropWindow(saverWindow);
            cursorAnchorSet = FALSE;
            user.post(saverWindow, message, 0, 0);
            user.wait(1000);
            EXPECT_FALSE(user.programEnded()) << "with no anchor the deactivation only sets one";
            EXPECT_TRUE(cursorAnchorSet);
            EXPECT_EQ(cursorAnchor.x, 600);

            user.system().user().input().setCursorPos({700, 384});
            user.system().user().queue().dropWindow(saverWindow);
            user.post(saverWindow, message, 1, 0);
            user.wait(1000);
            EXPECT_FALSE(user.programEnded()) << "becoming active is no move";
            user.post(saverWindow, message, 0, 0);
            EXPECT_EQ(user.waitForExit(), 0);
        });
        EXPECT_TRUE(r.ended);
    }
}

// Where the cursor is counts, read when the message is handled, not the
// position a mouse message carries; and only the two commands themselves
// are refused, other values go to the default handling.
TEST(Wake, TheCursorDecidesNotTheMessageAndOnlyTheExactCommandsAreRefused)
{
    runScenario({}, [&](ScriptedUser& user) {
        waitForSaver(user);
        user.post(saverWindow, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
        user.wait(1000);
        EXPECT_FALSE(user.programEnded()) << "the message's far position woke the saver";
    });
    ScenarioResult r = runScenario({}, [&](ScriptedUser& user) {
        waitForSaver(user);
        user.post(saverWindow, WM_SYSCOMMAND, SC_CLOSE | 1);
        EXPECT_EQ(user.waitForExit(), 0) << "a close command with its low bits set is the default's to carry out";
    });
    EXPECT_TRUE(r.ended);
}

// The prompt as it comes up, and what opens the saver: the password typed
// into it, compared by its stored form, which is read again at every OK.
TEST(Prompt, TheRightPasswordClosesTheSaver)
{
    // Stored forms written as they stand in the cases below.
    ASSERT_EQ(scrambled("!sr"), "\"q\"");
    ASSERT_EQ(scrambled("password"), "IkaX0>Ma");
    const std::string protection = "[ScreenSaver.Lumenfol]\r\nPWProtected=1\r\n";
    struct Case {
        const char* what;
        std::string settings;
        std::string typed;
        std::string field = "";                         // what the field then holds; `typed` when empty
        std::function<void(ScriptedUser&)> before = {}; // done with the prompt up, before typing
    };
    const Case cases[] = {
        {"the password in another letter case", protectedSettings("Secret"), "sEcReT"},
        // Written byte for byte, as any saver writes it, the quotes are
        // part of the stored form.
        {"a stored form in double quotes", protection + "[ScreenSaver]\r\nPassword=\"q\"\r\n", "!SR"},
        // As another program may have stored it: stored forms are compared
        // without regard to case.
        {"a stored form in another letter case", protection + "[ScreenSaver]\r\nPassword=iKAx0>mA\r\n", "password"},
        {"the stored form changed while the prompt is up", protectedSettings("first"), "second", "",
         [](ScriptedUser& user) { user.writeSettingsFile(protectedSettings("second")); }},
        {"the stored form changed after a wrong password", protectedSettings("first"), "second", "",
         [](ScriptedUser& user) {
             user.type("second");
             user.press(VK_RETURN, '\r');
             user.waitUntil([&] { return notice(user) != 0; }, "the incorrect-password notice");
             user.press(VK_RETURN, '\r');
             user.waitUntil([&] { return prompt(user) == 0; }, "the prompt to go");
             user.writeSettingsFile(protectedSettings("second"));
             user.press('A', 'a');
             waitForPrompt(user);
         }},
        {"no password stored", protectedSettings(""), ""},
        {"no password stored, protection 2", protectedSettings("", "2"), ""},
        {"twenty characters, the most the field takes", protectedSettings("12345678901234567890"),
         "1234567890123456789012345", "12345678901234567890"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScenarioSetup setup;
        setup.settings = c.settings;
        ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
            wakeToPrompt(user, 'X', 'x');
            HWND p = prompt(user);
            EXPECT_EQ(user.text(p), "Lumenfolio");
            RECT rc = user.screenRect(p);
            int w = rc.right - rc.left, h = rc.bottom - rc.top;
            EXPECT_EQ(rc.left, 512 - w / 2);
            EXPECT_EQ(rc.top, 384 - h / 2);
            EXPECT_EQ(SendDlgItemMessage(p, IDC_WARNINGICON, STM_GETICON, 0, 0), LoadIcon(0, IDI_EXCLAMATION));
            EXPECT_EQ(GetFocus(), GetDlgItem(p, IDC_PROMPTPASSWORD));
            EXPECT_TRUE(GetWindowLong(GetDlgItem(p, IDC_PROMPTPASSWORD), GWL_STYLE) & ES_PASSWORD);
            EXPECT_EQ(dialogItemText(p, IDC_PROMPTPASSWORD), "")
                << "the key that woke the saver must not reach the prompt";
            if (c.before) {
                c.before(user);
                p = prompt(user);
            }
            user.type(c.typed);
            EXPECT_EQ(dialogItemText(p, IDC_PROMPTPASSWORD), c.field.empty() ? c.typed : c.field);
            user.press(VK_RETURN, '\r');
            EXPECT_EQ(notice(user), 0) << "the password was taken for a wrong one";
            user.waitForExit();
        });
        EXPECT_EQ(r.exitCode, 0);
    }
}

// Settings files as editors and other programs leave them still protect:
// the prompt comes up, an empty password does not open the saver, and the
// right one does.
TEST(Prompt, SettingsFilesOfEveryShapeStillAskForThePassword)
{
    const std::string password = "[ScreenSaver]\r\nPassword=" + scrambled("secret") + "\r\n";
    struct Case {
        const char* what;
        std::string settings;
    };
    const Case cases[] = {
        {"a byte-order mark", "\xEF\xBB\xBF" + password + "[ScreenSaver.Lumenfol]\r\nPWProtected=1\r\n"},
        {"LF CR line ends", "[ScreenSaver.Lumenfol]\n\rPWProtected=1\n\r[ScreenSaver]\n\rPassword=" +
                                scrambled("secret") + "\n\r"},
        {"lone CR line ends", "[ScreenSaver.Lumenfol]\rPWProtected=1\r[ScreenSaver]\rPassword=" + scrambled("secret")},
        {"a flag in double quotes", "[ScreenSaver.Lumenfol]\r\nPWProtected=\"1\"\r\n" + password},
        {"a flag in single quotes", "[ScreenSaver.Lumenfol]\r\nPWProtected='1'\r\n" + password},
        {"a flag with a plus sign", "[ScreenSaver.Lumenfol]\r\nPWProtected=+1\r\n" + password},
        {"a file over 16 MiB", "; " + std::string(17 << 20, 'x') + "\r\n[ScreenSaver.Lumenfol]\r\nPWProtected=1\r\n" +
                                   password},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScenarioSetup setup;
        setup.settings = c.settings;
        ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
            wakeToPrompt(user);
            user.press(VK_RETURN, '\r');
            user.waitUntil([&] { return notice(user) != 0; }, "the notice for an empty password");
            user.press(VK_RETURN, '\r');
            user.waitUntil([&] { return prompt(user) == 0; }, "the prompt to go");
            user.press('A', 'a');
            waitForPrompt(user);
            user.type("secret");
            user.press(VK_RETURN, '\r');
            user.waitForExit();
        });
        EXPECT_EQ(r.exitCode, 0);
    }
}

TEST(Prompt, AWrongPasswordShowsTheNoticeThenTheSlideshowGoesOn)
{
    ScenarioSetup setup;
    setup.settings = protectedSettings("Secret");
    runScenario(setup, [&](ScriptedUser& user) {
        waitForSaver(user);
        user.click(512, 384);
        waitForPrompt(user);
        user.type("wrong");
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return notice(user) != 0; }, "the incorrect-password notice");
        HWND n = notice(user);
        EXPECT_EQ(SendDlgItemMessage(n, IDC_WARNINGICON, STM_GETICON, 0, 0), LoadIcon(0, IDI_HAND));
        EXPECT_NE(prompt(user), 0) << "the prompt stays under the notice";
        user.clickWindow(GetDlgItem(n, IDOK));
        user.waitUntil([&] { return notice(user) == 0; }, "the notice to go");
        user.waitUntil([&] { return prompt(user) == 0; }, "the prompt to go");
        EXPECT_FALSE(user.programEnded());
        EXPECT_EQ(saverClosing, 0);
        EXPECT_EQ(GetFocus(), saverWindow);
        EXPECT_TRUE(IsWindowEnabled(saverWindow));

        // The next wake brings a fresh, empty prompt.
        user.press('A', 'a');
        waitForPrompt(user);
        EXPECT_EQ(dialogItemText(prompt(user), IDC_PROMPTPASSWORD), "");
        user.type("secret");
        user.press(VK_RETURN, '\r');
        user.waitForExit();
    });
}

TEST(Prompt, CancelKeepsTheSaverAndALaterMoveFromTheOldAnchorWakesAgain)
{
    ScenarioSetup setup;
    setup.settings = protectedSettings("Secret");
    runScenario(setup, [&](ScriptedUser& user) {
        wakeToPrompt(user);
        user.press(VK_ESCAPE, 0x1B);
        user.waitUntil([&] { return prompt(user) == 0; }, "the prompt to go");
        EXPECT_TRUE(cursorAnchorSet) << "a key press keeps the anchor";
        moveBy(user, 5, 0);
        waitForPrompt(user);
        user.clickWindow(GetDlgItem(prompt(user), IDCANCEL));
        user.waitUntil([&] { return prompt(user) == 0; }, "the prompt to go");
        EXPECT_FALSE(cursorAnchorSet) << "after a move, the next move only sets a new anchor";
        moveBy(user, 10, 0);
        user.wait(1000);
        EXPECT_EQ(prompts(user), 0);
        EXPECT_TRUE(cursorAnchorSet);
    });
}

TEST(Prompt, CloseIsGreyedAndRefusedAndNoSecondPromptOpens)
{
    ScenarioSetup setup;
    setup.settings = protectedSettings("Secret");
    runScenario(setup, [&](ScriptedUser& user) {
        wakeToPrompt(user);
        HWND p = prompt(user);
        const std::vector<user::MenuItem>* items = user.system().user().systemMenus().items(p);
        ASSERT_NE(items, nullptr);
        for (const user::MenuItem& item : *items) {
            if (item.id == SC_CLOSE) {
                EXPECT_EQ(item.flags & (MF_GRAYED | MF_DISABLED), UINT(MF_GRAYED | MF_DISABLED));
            }
        }
        user.press(VK_F4, 0, display::ModAlt);
        user.post(p, WM_SYSCOMMAND, SC_CLOSE);
        user.wait(500);
        EXPECT_EQ(prompt(user), p) << "the prompt was closed";
        EXPECT_FALSE(IsWindowEnabled(saverWindow)) << "the prompt disables the saver window";

        // Wake events that still reach the saver window start nothing.
        user.post(saverWindow, WM_KEYDOWN, 'B', 1);
        user.post(saverWindow, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        // A move far from the anchor, too: the cursor moves without a
        // message reaching the saver, then a move message comes.
        user.system().user().input().setCursorPos({600, 384});
        user.system().user().queue().dropWindow(saverWindow);
        user.post(saverWindow, WM_MOUSEMOVE, 0, 0);
        user.wait(500);
        ASSERT_EQ(prompts(user), 1);
        EXPECT_EQ(saverClosing, 1);
        // Sent directly, with the prompt already up, the move is answered 0.
        EXPECT_EQ(SendMessage(saverWindow, WM_MOUSEMOVE, 0, 0), 0);
        // While the prompt runs, the saver lets the activation go.
        EXPECT_NE(SendMessage(saverWindow, WM_NCACTIVATE, FALSE, 0), 0);
    });
}

TEST(Prompt, ProtectionIsReadAtEachWake)
{
    runScenario({}, [&](ScriptedUser& user) {
        waitForSaver(user);
        user.writeSettingsFile(protectedSettings("Secret"));
        user.press('A', 'a');
        waitForPrompt(user);
        user.press(VK_ESCAPE, 0x1B);
        user.waitUntil([&] { return prompt(user) == 0; }, "the prompt to go");
        user.writeSettingsFile("[ScreenSaver.Lumenfol]\r\nPWProtected=0\r\n");
        user.press('A', 'a');
        EXPECT_EQ(user.waitForExit(), 0);
    });
}

// The prompt's and the notice's answers, asked directly while each state
// holds: the prompt alone; both while the notice is up; the notice once a
// command has reached it. The second wake shows both flags back at their
// starting values, and Close in the notice's system menu ending it.
TEST(Prompt, ActivationAndSystemCommandAnswersFollowTheNotice)
{
    ScenarioSetup setup;
    setup.settings = protectedSettings("Secret");
    runScenario(setup, [&](ScriptedUser& user) {
        waitForSaver(user);
        for (int wake = 1; wake <= 2; ++wake) {
            SCOPED_TRACE("wake " + std::to_string(wake));
            user.press('A', 'a');
            waitForPrompt(user);
            HWND p = prompt(user);
            expectAnswers(DLGGETPASSWORD, p, &Answers::promptAlone, "the prompt alone");
            user.type("wrong");
            user.press(VK_RETURN, '\r');
            user.waitUntil([&] { return notice(user) != 0; }, "the incorrect-password notice");
            HWND n = notice(user);
            expectAnswers(DLGGETPASSWORD, p, &Answers::promptUnderNotice, "the prompt under the notice");
            expectAnswers(DLGINVALIDPASSWORD, n, &Answers::notice, "the notice");
            if (wake == 1) {
                // The command ends the notice, which from then on lets the
                // activation go; the window is up until its loop sees the end.
                SendMessage(n, WM_COMMAND, IDOK, 0);
                ASSERT_TRUE(IsWindow(n));
                EXPECT_EQ(DLGINVALIDPASSWORD(n, WM_NCACTIVATE, FALSE, 0), 0)
                    << "the notice keeps the activation after a command reached it";
            } else {
                // Alt+F4: Close, which the notice leaves to the default handling.
                user.press(VK_F4, 0, display::ModAlt);
            }
            user.waitUntil([&] { return notice(user) == 0; }, "the notice to go");
            user.waitUntil([&] { return prompt(user) == 0; }, "the prompt to go");
            EXPECT_FALSE(user.programEnded());
        }
    });
}
