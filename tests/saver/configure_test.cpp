// Configuration mode as a user meets it: the configuration dialog, the
// change-password dialog it opens, help, and a story across both modes.
#include "support/dialog_text.h"
#include "support/reswriter.h"
#include "support/scenario.h"

#include "saver.h"
#include "password/password.h"
#include "photoshow/photoshow.h"
#include "resources/resource.h"
#include "runtime/system.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace lumen;
using namespace lumen::test;

namespace {

// Runs the whole program once per scenario and works its dialogs as a user would, with keys,
// clicks and waits. A scenario sets the command line, the starting settings and at times other
// resources. Its script then finds windows by caption and control id, and compares control texts,
// focus and the bytes of the settings file. The change-password dialog is reached through the
// configuration dialog, which has to be up first. Input takes effect through the program's own
// message loop, so a script waits for a window to appear or go before relying on it.
HWND configDialog(ScriptedUser& user) { return user.windowWith("Lumenfolio", IDC_PROTECTED); }
// The message boxes of this dialog have the same caption, so the Old Password field's id is what
// tells the dialog from them.
HWND changeDialog(ScriptedUser& user) { return user.windowWith("Change Password", IDC_OLDPASSWORD); }
HWND helpViewer(ScriptedUser& user) { return user.windowWithCaption("Help"); }

// Configuration mode opens its dialog by itself, so there is nothing to click, just the window to
// wait for.
void openConfig(ScriptedUser& user)
{
    user.waitUntil([&] { return configDialog(user) != 0; }, "the configuration dialog");
}

void openChangePassword(ScriptedUser& user)
{
    openConfig(user);
    HWND config = configDialog(user);
    // Set Password is enabled only while the box is ticked. The box is clicked just when needed,
    // since a click on a box already ticked would clear it and disable the button.
    if (!IsWindowEnabled(GetDlgItem(config, IDC_SETPASSWORD)))
        user.clickWindow(GetDlgItem(config, IDC_PROTECTED));
    user.clickWindow(GetDlgItem(config, IDC_SETPASSWORD));
    user.waitUntil([&] { return changeDialog(user) != 0; }, "the change-password dialog");
}

bool enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)); }

// The dialog answers with the default button's id in the low word and a flag in the high word, so
// the high word is cut off before comparing.
WORD defaultId(HWND dialog) { return LOWORD(SendMessage(dialog, DM_GETDEFID, 0, 0)); }

// Replaces the delay field's text as the user would: select all, type.
void typeDelay(ScriptedUser& user, const std::string& value)
{
    HWND field = GetDlgItem(configDialog(user), IDC_DELAY);
    user.clickWindow(field);
    user.press(VK_HOME);
    // Shift+End from the start of the line selects the whole text, so the first character typed
    // replaces it.
    user.press(VK_END, 0, display::ModShift);
    // Typing nothing would leave the old text selected but still there, so an empty value needs
    // the Delete key.
    if (value.empty())
        user.press(VK_DELETE);
    else
        user.type(value);
}

// These texts are used to find a message box by what it says, so they have to match the program's
// wording to the letter, line breaks included.
const char* badOld =
    "The value for Old Password is not correct.\n\nCheck your screen-saver password, and then try again.";
const char* mismatch = "The values for New Password and Retype New Password do not match.\n\nTry again.";
const char* noHelp = "Not enough memory to start Help.\n\nQuit one or more applications to increase available "
                     "memory, and then try again.";

// The program's own resources with one string of its table replaced.
std::vector<std::byte> moduleWithString(std::uint16_t id, const std::string& text)
{
    std::vector<std::byte> all = moduleResources();
    auto module = kernel::ResourceModule::parse(all);
    // Type 6 is the standard resource type of string tables. They are left out of the copy below
    // and written anew, since one string cannot be swapped inside a packed table.
    const kernel::ResourceId stringTable = kernel::ResourceId::number(6);
    ResWriter res;
    for (const kernel::Resource& r : module->resources())
        if (!(r.type == stringTable))
            res.add(r.type, r.name, {r.data.begin(), r.data.end()}, r.language);
    std::map<std::uint16_t, std::string> strings;
    // Just the ids in this range are carried over, and one with no string becomes empty. A string
    // added to the program outside the range would be absent from the rebuilt module.
    for (std::uint16_t n = IDS_PROTECTEDKEY; n <= IDS_HELPFILENAME; ++n)
        strings[n] = module->loadString(n).value_or("");
    // Comes after the loop, which would otherwise put the original string back.
    strings[id] = text;
    res.addStringTable(strings);
    return res.bytes();
}

// A settings file as the program itself would leave it, with the password in its stored form. The
// flag defaults to 1, which has Set Password enabled at once and makes the saver ask when it
// wakes.
std::string settingsWithPassword(const std::string& typed, int protection = 1)
{
    return "[ScreenSaver.Lumenfol]\r\nPWProtected=" + std::to_string(protection) + "\r\n[ScreenSaver]\r\nPassword=" +
           scrambled(typed) + "\r\n";
}

} // namespace

TEST(Configure, WithNoSettingsShowsTheDefaultsAndTheBoxEnablesSetPassword)
{
    ScenarioSetup setup;
    // Selects configuration mode. Scenarios in this file that leave the command line alone run the
    // saver itself.
    setup.commandLine = "/c";
    ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
        openConfig(user);
        HWND d = configDialog(user);
        EXPECT_EQ(dialogItemText(d, IDC_DELAY), "20");
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_PROTECTED), 0u);
        EXPECT_FALSE(enabled(d, IDC_SETPASSWORD));
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_DELAY)) << "the first control with a tab stop has the focus";
        user.clickWindow(GetDlgItem(d, IDC_PROTECTED));
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_PROTECTED), 1u);
        EXPECT_TRUE(enabled(d, IDC_SETPASSWORD));
        user.clickWindow(GetDlgItem(d, IDC_PROTECTED));
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_PROTECTED), 0u);
        EXPECT_FALSE(enabled(d, IDC_SETPASSWORD));
        // Alt+P, the box's mnemonic, ticks it as a click does.
        user.press('P', 'p', display::ModAlt);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_PROTECTED), 1u);
        EXPECT_TRUE(enabled(d, IDC_SETPASSWORD));
        user.clickWindow(GetDlgItem(d, IDCANCEL));
        user.waitForExit();
        // Checked after the exit, so that a write made while the program closes would be seen as
        // well.
        EXPECT_EQ(user.settingsFile(), "") << "Cancel wrote something";
    });
    // Configuration mode ends with 1 whether the user chose OK or Cancel; the saver ends with 0.
    EXPECT_EQ(r.exitCode, 1);
}

TEST(Configure, OkStoresTheDelayBroughtIntoRangeThenTheFlag)
{
    struct Case {
        std::string typed;
        std::string stored;
    };
    // The delay is kept within 5 to 30, so 3 becomes 5 and 99 becomes 30. Text without a number
    // gives the default of 20, while a typed 0 counts as a number and becomes 5.
    for (const Case& c : {Case{"25", "25"}, Case{"3", "5"}, Case{"99", "30"}, Case{"", "20"}, Case{"abc", "20"},
                          Case{"0", "5"}, Case{"5", "5"}, Case{"30", "30"}}) {
        SCOPED_TRACE("typed \"" + c.typed + "\"");
        ScenarioSetup setup;
        setup.commandLine = "/c";
        ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
            openConfig(user);
            typeDelay(user, c.typed);
            // The field shows what was typed, out of range or not; the value is corrected when it
            // is stored.
            EXPECT_EQ(dialogItemText(configDialog(user), IDC_DELAY), c.typed);
            // Enter presses the default button, which is OK, although the focus is in the delay
            // field.
            user.press(VK_RETURN, '\r');
            user.waitForExit();
            EXPECT_EQ(user.settingsFile(), "[ScreenSaver.Lumenfol]\r\nSpeed=" + c.stored + "\r\nPWProtected=0\r\n");
        });
        EXPECT_EQ(r.exitCode, 1);
    }
}

// OK stores both settings in their lines, and every other line of the file
// (the section's own comments and keys, other sections) stays as it was.
TEST(Configure, OkKeepsTheRestOfTheSettingsFile)
{
    // The lines end in a bare line feed, and the same key names stand elsewhere: another section
    // has a Speed of its own. Neither the line ends nor that other Speed may change.
    const std::string before = "; shared by every saver\n[ScreenSaver]\nPassword=\n\n[ScreenSaver.Lumenfol]\n"
                               "; the saver's own\nPWProtected=1\nOther=kept\nSpeed=9\n\n[Another.Saver]\nSpeed=3\n";
    struct Case {
        const char* what;
        bool change;
        std::string after;
    };
    // In the first case OK writes back the values already there, so the file has to come out byte
    // for byte the same.
    const Case cases[] = {
        {"OK alone", false, before},
        {"both changed", true,
         "; shared by every saver\n[ScreenSaver]\nPassword=\n\n[ScreenSaver.Lumenfol]\n"
         "; the saver's own\nPWProtected=0\nOther=kept\nSpeed=12\n\n[Another.Saver]\nSpeed=3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScenarioSetup setup;
        setup.commandLine = "/c";
        setup.settings = before;
        runScenario(setup, [&](ScriptedUser& user) {
            openConfig(user);
            HWND d = configDialog(user);
            EXPECT_EQ(dialogItemText(d, IDC_DELAY), "9");
            EXPECT_EQ(IsDlgButtonChecked(d, IDC_PROTECTED), 1u);
            EXPECT_TRUE(enabled(d, IDC_SETPASSWORD));
            if (c.change) {
                typeDelay(user, "12");
                // The stored flag is 1, so the box starts ticked and this click clears it, which
                // gives the PWProtected=0 of the expected file.
                user.clickWindow(GetDlgItem(d, IDC_PROTECTED));
            }
            user.clickWindow(GetDlgItem(d, IDOK));
            user.waitForExit();
            EXPECT_EQ(user.settingsFile(), c.after);
        });
    }
}

TEST(Configure, AStoredFlagOfTwoShowsTickedAndAClickMakesItThree)
{
    ScenarioSetup setup;
    setup.commandLine = "/c";
    // The flag is stored as a number, and any value but zero counts as ticked.
    setup.settings = "[ScreenSaver.Lumenfol]\nPWProtected=2\n";
    runScenario(setup, [&](ScriptedUser& user) {
        openConfig(user);
        HWND d = configDialog(user);
        EXPECT_EQ(passwordProtected, 2);
        EXPECT_NE(IsDlgButtonChecked(d, IDC_PROTECTED), 0u) << "the box does not show ticked";
        EXPECT_TRUE(enabled(d, IDC_SETPASSWORD));
        user.clickWindow(GetDlgItem(d, IDC_PROTECTED));
        // A click flips the lowest bit of the flag and does not set it to 0 or 1: 2 becomes 3,
        // then 2 again. Both are nonzero, so the box stays ticked and the button enabled
        // throughout.
        EXPECT_EQ(passwordProtected, 3);
        EXPECT_NE(IsDlgButtonChecked(d, IDC_PROTECTED), 0u);
        EXPECT_TRUE(enabled(d, IDC_SETPASSWORD));
        user.clickWindow(GetDlgItem(d, IDC_PROTECTED));
        EXPECT_EQ(passwordProtected, 2);
        EXPECT_TRUE(enabled(d, IDC_SETPASSWORD));
        user.clickWindow(GetDlgItem(d, IDOK));
        user.waitForExit();
        // What is written is the box's state, 1, and not the 2 held in the variable. The search
        // ends in a bare line feed because the file came with such line ends.
        EXPECT_NE(user.settingsFile().find("PWProtected=1\n"), std::string::npos)
            << "OK stores what the box reports: " << user.settingsFile();
    });
}

TEST(Configure, TheDesktopsCloseCommandCancelsTheDialog)
{
    ScenarioSetup setup;
    setup.commandLine = "/c";
    ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
        openConfig(user);
        // Leaves an unsaved change in the dialog, so that a close that stored anything would show
        // in the file.
        typeDelay(user, "9");
        // While the change-password dialog is up, the configuration dialog
        // is disabled and the command does nothing.
        user.press('P', 'p', display::ModAlt);
        // Alt+P before it ticked the box; without that, the button is disabled and its mnemonic
        // would open nothing.
        user.press('S', 's', display::ModAlt);
        user.waitUntil([&] { return changeDialog(user) != 0; }, "the change-password dialog");
        user.askToClose(configDialog(user));
        EXPECT_NE(configDialog(user), 0);
        // The inner dialog goes first. Once it has gone, its owner is enabled again and the same
        // command closes it.
        user.askToClose(changeDialog(user));
        user.waitUntil([&] { return changeDialog(user) == 0; }, "the change-password dialog to go");
        user.askToClose(configDialog(user));
        user.waitForExit();
        EXPECT_EQ(user.settingsFile(), "") << "closing the dialog stored something";
    });
    EXPECT_EQ(r.exitCode, 1);
}

TEST(Configure, FewerThanTwoPhotosDisableTheDelay)
{
    for (int photos : {0, 1, 2}) {
        SCOPED_TRACE(photos);
        // Starts from a module with no photos and adds the wanted number under consecutive ids, so
        // the count is exact.
        ResWriter res = moduleWithoutPhotos();
        for (int i = 0; i < photos; ++i)
            res.addBitmap(std::uint16_t(IDB_FIRSTPHOTO + i), makePackedDib(8, 8, 0));
        ScenarioSetup setup;
        setup.commandLine = "/c";
        setup.resources = res.bytes();
        runScenario(setup, [&](ScriptedUser& user) {
            openConfig(user);
            HWND d = configDialog(user);
            // With no photo or a single one there is nothing to change between, so a delay has no
            // use.
            EXPECT_EQ(enabled(d, IDC_DELAY), photos >= 2);
            EXPECT_EQ(dialogItemText(d, IDC_DELAY), "20");
            user.press(VK_RETURN, '\r');
            user.waitForExit();
            // The field is disabled but still holds the default, and OK stores it as usual.
            EXPECT_NE(user.settingsFile().find("Speed=20"), std::string::npos);
        });
    }
}

TEST(Configure, F1IsConsumedInTheConfigurationDialog)
{
    ScenarioSetup setup;
    setup.commandLine = "/c";
    runScenario(setup, [&](ScriptedUser& user) {
        openConfig(user);
        user.press(VK_F1);
        // There is no event to wait for when nothing should happen, so a fixed time is given in
        // which help could have appeared.
        user.wait(100);
        EXPECT_EQ(helpViewer(user), 0);
        EXPECT_TRUE(user.system().user().helpRequests.empty());
        EXPECT_EQ(dialogItemText(configDialog(user), IDC_DELAY), "20");
        // Counting the windows also catches a message box or some other window that the checks
        // above do not name.
        EXPECT_EQ(user.windows().size(), 1u);
    });
}

TEST(ChangePassword, WithNoPasswordStoredCancelIsTheDefaultUntilNewHasText)
{
    ScenarioSetup setup;
    setup.commandLine = "/c";
    runScenario(setup, [&](ScriptedUser& user) {
        openChangePassword(user);
        HWND d = changeDialog(user);
        // With nothing stored there is no old password to ask for. The field and its label are
        // disabled, and the focus starts in New.
        EXPECT_FALSE(enabled(d, IDC_OLDPASSWORD));
        EXPECT_FALSE(enabled(d, IDC_OLDLABEL));
        EXPECT_FALSE(enabled(d, IDOK));
        // A disabled button cannot take Enter, so the default moves to Cancel with OK disabled and
        // back once New has text.
        EXPECT_EQ(defaultId(d), IDCANCEL);
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_NEWPASSWORD));
        user.type("n");
        EXPECT_TRUE(enabled(d, IDOK));
        EXPECT_EQ(defaultId(d), IDOK);
        user.press(VK_BACK, '\b');
        EXPECT_FALSE(enabled(d, IDOK));
        EXPECT_EQ(defaultId(d), IDCANCEL);
        // Enter with an empty New field cancels.
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return changeDialog(user) == 0; }, "the change-password dialog to go");
        HWND config = configDialog(user);
        EXPECT_EQ(GetFocus(), GetDlgItem(config, IDOK)) << "the focus goes to OK after the dialog";
        // Ticking the box in the outer dialog is not stored either, since that dialog's own OK has
        // not been pressed.
        EXPECT_EQ(user.settingsFile(), "");
    });
}

// A press on Set Password gives that button the focus, not the default
// border: behind the change-password dialog, and once it has gone, the
// configuration dialog draws OK as its default button.
TEST(ChangePassword, APressOnSetPasswordLeavesOkDrawnAsTheDefaultBehindIt)
{
    // The low four bits of a button's style hold its kind. Collecting all buttons drawn as the
    // default, and not just looking at OK, also shows a second one drawn so at the same time.
    auto drawnDefault = [](HWND dialog) {
        std::vector<int> ids;
        for (int id : {IDOK, IDCANCEL, IDC_SETPASSWORD})
            if ((GetWindowLong(GetDlgItem(dialog, id), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON)
                ids.push_back(id);
        return ids;
    };
    ScenarioSetup setup;
    setup.commandLine = "/c";
    runScenario(setup, [&](ScriptedUser& user) {
        openChangePassword(user);
        HWND config = configDialog(user);
        EXPECT_EQ(drawnDefault(config), std::vector<int>{IDOK}) << "behind the change-password dialog";
        user.press(VK_ESCAPE, '\x1b');
        user.waitUntil([&] { return changeDialog(user) == 0; }, "the change-password dialog to go");
        EXPECT_EQ(drawnDefault(config), std::vector<int>{IDOK}) << "once it has gone";
    });
}

// OK writes the stored form of the new password, once the old one (if one
// is stored) is right: the old one is checked by its stored form, without
// regard to case, so a stored form written in another letter case still
// accepts it; empty New and Retype fields clear the password.
TEST(ChangePassword, OkStoresTheNewPasswordsStoredForm)
{
    // Fixes the stored form that the second case below spells out with its letter case swapped. If
    // the scrambling changed, that case would test nothing meaningful, so the test stops here.
    ASSERT_EQ(scrambled("Morning"), "HwnM%1Y");
    struct Case {
        const char* what;
        std::string settings;
        std::vector<std::string> fields; // typed into the enabled fields in turn
        std::string file;                // the settings file after OK
    };
    // The first case types New and Retype in different letter case: they count as equal, and the
    // form of New is the one stored. The last case types just the old password, so New and Retype
    // are both empty and the password is cleared.
    const Case cases[] = {
        {"no password stored", "", {"Secret", "sEcReT"}, "[ScreenSaver]\r\nPassword=" + scrambled("Secret") + "\r\n"},
        {"a stored form in another letter case", "[ScreenSaver]\r\nPassword=hWNm%1y\r\n", {"Morning", "next", "next"},
         "[ScreenSaver]\r\nPassword=" + scrambled("next") + "\r\n"},
        {"empty New and Retype", settingsWithPassword("old"), {"old"},
         "[ScreenSaver.Lumenfol]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScenarioSetup setup;
        setup.commandLine = "/c";
        setup.settings = c.settings;
        runScenario(setup, [&](ScriptedUser& user) {
            // This ticks the box where the settings have no flag. The tick is not in the expected
            // files, because this dialog's OK stores the password alone.
            openChangePassword(user);
            for (std::size_t i = 0; i < c.fields.size(); ++i) {
                // The focus starts in the first enabled field, so a Tab is needed between fields
                // but not before the first.
                if (i)
                    user.press(VK_TAB);
                user.type(c.fields[i]);
            }
            user.press(VK_RETURN, '\r');
            // Two windows are the two dialogs, and a third is a message box. Waiting for either
            // outcome lets the checks below say which complaint came up, instead of the wait
            // running out.
            user.waitUntil([&] { return changeDialog(user) == 0 || user.windows().size() > 2; },
                           "the dialog to end or report");
            EXPECT_EQ(user.windowWithText("Change Password", badOld), 0) << "the old password was refused";
            EXPECT_EQ(user.windowWithText("Change Password", mismatch), 0) << "New and Retype were taken to differ";
            EXPECT_EQ(changeDialog(user), 0);
            EXPECT_EQ(user.settingsFile(), c.file);
            EXPECT_EQ(GetFocus(), GetDlgItem(configDialog(user), IDOK)) << "the focus goes to OK after the dialog";
            // The next opening asks for the old password only when one is stored.
            bool stored = c.file.find("Password=\r\n") == std::string::npos;
            user.clickWindow(GetDlgItem(configDialog(user), IDC_SETPASSWORD));
            user.waitUntil([&] { return changeDialog(user) != 0; }, "the change-password dialog");
            EXPECT_EQ(enabled(changeDialog(user), IDC_OLDPASSWORD), stored);
        });
    }
}

TEST(ChangePassword, DifferingNewAndRetypeAreReportedAndEmptied)
{
    ScenarioSetup setup;
    setup.commandLine = "/c";
    runScenario(setup, [&](ScriptedUser& user) {
        openChangePassword(user);
        user.type("one");
        user.press(VK_TAB);
        user.type("two");
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return user.windowWithText("Change Password", mismatch) != 0; }, "the mismatch message");
        // A message box has to disable its owner, or the user could go on typing in the dialog
        // behind it.
        EXPECT_FALSE(IsWindowEnabled(changeDialog(user))) << "the message box left its owner usable";
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return user.windowWithText("Change Password", mismatch) == 0; }, "the message to go");
        HWND d = changeDialog(user);
        // Both fields are emptied, so the user starts again from New and never has to guess which
        // of the two was mistyped.
        EXPECT_EQ(dialogItemText(d, IDC_NEWPASSWORD), "");
        EXPECT_EQ(dialogItemText(d, IDC_RETYPEPASSWORD), "");
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_NEWPASSWORD));
        EXPECT_FALSE(enabled(d, IDOK)) << "with no password stored, an empty New field disables OK";
        EXPECT_EQ(defaultId(d), IDCANCEL);
        EXPECT_EQ(user.settingsFile(), "");
    });
}

TEST(ChangePassword, WithAPasswordStoredTheOldOneMustBeRight)
{
    ScenarioSetup setup;
    setup.commandLine = "/c";
    setup.settings = settingsWithPassword("old");
    runScenario(setup, [&](ScriptedUser& user) {
        openChangePassword(user);
        HWND d = changeDialog(user);
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_OLDPASSWORD));
        // With a password stored, the order is forced: New and Retype stay disabled until Old has
        // some text, right or not. Whether it is right is checked when OK is pressed.
        for (int id : {IDC_NEWPASSWORD, IDC_RETYPEPASSWORD, IDC_NEWLABEL, IDC_RETYPELABEL})
            EXPECT_FALSE(enabled(d, id)) << id;
        // Unlike the case with nothing stored, OK is enabled with New empty, because an empty new
        // password is how the stored one is cleared.
        EXPECT_TRUE(enabled(d, IDOK));
        EXPECT_EQ(defaultId(d), IDOK);
        user.type("x");
        for (int id : {IDC_NEWPASSWORD, IDC_RETYPEPASSWORD, IDC_NEWLABEL, IDC_RETYPELABEL})
            EXPECT_TRUE(enabled(d, id)) << id;
        user.press(VK_TAB);
        user.type("new");
        // Emptying Old disables New and Retype again but keeps their text.
        user.clickWindow(GetDlgItem(d, IDC_OLDPASSWORD));
        user.press(VK_HOME);
        // Old holds the single character typed above, so one Delete from the start empties it.
        user.press(VK_DELETE);
        EXPECT_FALSE(enabled(d, IDC_NEWPASSWORD));
        EXPECT_EQ(dialogItemText(d, IDC_NEWPASSWORD), "new");

        // A wrong old password is reported, even with New and Retype differing too.
        user.type("wrong");
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return user.windowWithText("Change Password", badOld) != 0; }, "the wrong-old message");
        // New holds "new" and Retype is empty, so both complaints would apply. Just the one about
        // the old password appears, which shows that it is checked first.
        EXPECT_EQ(user.windowWithText("Change Password", mismatch), 0);
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return user.windowWithText("Change Password", badOld) == 0; }, "the message to go");
        for (int id : {IDC_OLDPASSWORD, IDC_NEWPASSWORD, IDC_RETYPEPASSWORD})
            EXPECT_EQ(dialogItemText(d, id), "") << id;
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_OLDPASSWORD));
        // Emptying Old after the message disables New again, by the same rule as when the user
        // deletes the text.
        EXPECT_FALSE(enabled(d, IDC_NEWPASSWORD));

        // The old password in another letter case is right.
        user.type("OLD");
        user.press(VK_TAB);
        user.type("next");
        user.press(VK_TAB);
        user.type("NEXT");
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return changeDialog(user) == 0; }, "the change-password dialog to go");
        EXPECT_NE(user.settingsFile().find("Password=" + scrambled("next") + "\r\n"), std::string::npos);
    });
}

TEST(ChangePassword, EachFieldTakesTwentyCharacters)
{
    ScenarioSetup setup;
    setup.commandLine = "/c";
    setup.settings = settingsWithPassword("old");
    runScenario(setup, [&](ScriptedUser& user) {
        openChangePassword(user);
        HWND d = changeDialog(user);
        // Old first: its text enables New and Retype.
        for (int id : {IDC_OLDPASSWORD, IDC_NEWPASSWORD, IDC_RETYPEPASSWORD}) {
            // Also shows the Tab order. If the focus were elsewhere, the typing below would land
            // in another field, so the test stops here.
            ASSERT_EQ(GetFocus(), GetDlgItem(d, id)) << id;
            // Twenty-five characters are typed and the last five have to be dropped, while the
            // first twenty stay as they are.
            user.type("1234567890123456789012345");
            EXPECT_EQ(dialogItemText(d, id), "12345678901234567890") << id;
            user.press(VK_TAB);
        }
    });
}

// The help topic the program ships for the change-password dialog's
// context: the settings by the labels the dialogs show them under, and what
// the password protects and what not.
TEST(ChangePassword, HelpShowsTheProgramsTopicForTheDialog)
{
    ScenarioSetup setup;
    setup.commandLine = "/c";
    // Uses the topics the program ships. Without this the viewer shows just the file name and the
    // context number, which another test relies on.
    setup.helpTopics = LUMEN_HELP_TOPICS;
    runScenario(setup, [&](ScriptedUser& user) {
        openChangePassword(user);
        user.clickWindow(GetDlgItem(changeDialog(user), IDC_PASSWORDHELP));
        user.waitUntil([&] { return helpViewer(user) != 0; }, "the help viewer");
        const std::string topic = user.text(user.children(helpViewer(user)).at(0));
        EXPECT_TRUE(topic.starts_with("Lumenfolio: the screen saver's settings\n\n")) << topic;
        auto label = [&](int id) {
            std::string text = dialogItemText(configDialog(user), id);
            // The ampersand in a label marks its mnemonic and is not shown, so the topic's text
            // does not contain it.
            std::erase(text, '&');
            return text;
        };
        // The delay's label is two controls with the field between them. They are joined with a
        // space, as the topic names the setting.
        const std::string time = user.text(user.childWithText(configDialog(user), "Time between")) + " "
            + user.text(GetDlgItem(configDialog(user), 3));
        // The labels are read from the running dialogs, so renaming a control without updating the
        // topic fails here.
        for (const std::string& named : {time, label(IDC_PROTECTED) + ":", label(IDC_SETPASSWORD) + ":",
                                         std::string("control.ini"), std::string("What the password protects:"),
                                         std::string("What it does not protect:")})
            EXPECT_NE(topic.find(named), std::string::npos) << "the topic does not name \"" << named << "\"";
    });
}

// The topic reads with the keyboard once help has it: the arrows move it a
// line, Page Down and Page Up a window less a line, Home and End to either
// end and no further; Escape closes help and gives the dialog the keys back.
TEST(ChangePassword, HelpsTopicScrollsWithTheKeys)
{
    ScenarioSetup setup;
    setup.commandLine = "/c";
    setup.helpTopics = LUMEN_HELP_TOPICS;
    runScenario(setup, [&](ScriptedUser& user) {
        openChangePassword(user);
        HWND dialog = changeDialog(user);
        user.press(VK_F1);
        user.waitUntil([&] { return helpViewer(user) != 0; }, "the help viewer");
        HWND text = user.children(helpViewer(user)).at(0);
        // The click makes help the active window. Before it, the keys would go to the dialog that
        // asked for help.
        user.clickWindow(text);
        user.waitUntil([&] { return GetActiveWindow() == helpViewer(user); }, "help to be active");
        // The text column, left of the scroll bar.
        RECT r = user.screenRect(text);
        auto shown = [&] {
            const Surface screen = user.screen();
            // Leaves out 24 pixels on the right, where the scroll bar is. Its thumb moves as the
            // text scrolls and would spoil the comparison.
            Surface column(r.right - r.left - 24, r.bottom - r.top);
            for (int y = 0; y < column.height(); ++y)
                for (int x = 0; x < column.width(); ++x)
                    column.set(x, y, screen.at(r.left + x, r.top + y));
            return column;
        };
        // How far `after` shows the text moved up from `before`: the
        // smallest shift that makes one the other; -1 for none.
        auto movedUp = [](const Surface& before, const Surface& after) {
            // Row y of the later picture has to equal row y + d of the earlier one, over all rows
            // the two share. A text moved up by 16 pixels matches at d = 16; an unchanged one
            // matches at 0 at once.
            for (int d = 0; d < before.height(); ++d) {
                bool same = true;
                for (int y = 0; y + d < before.height() && same; ++y)
                    for (int x = 0; x < before.width() && same; ++x)
                        same = after.at(x, y) == before.at(x, y + d);
                if (same)
                    return d;
            }
            return -1;
        };
        const Surface top = shown();
        user.press(VK_DOWN);
        const Surface down = shown();
        const int line = movedUp(top, down);
        // The line height depends on the font, so it is measured and merely held to a plausible
        // range. The later checks are worked out from the measured value.
        EXPECT_GT(line, 8) << "Down moves the text a line";
        EXPECT_LT(line, 24);
        user.press(VK_UP);
        EXPECT_EQ(movedUp(top, shown()), 0) << "Up moves it back";
        user.press(VK_NEXT);
        const Surface page = shown();
        // The number of whole lines in the window. The floor of 1 avoids a division by zero when
        // the text did not move, which the check above has then already reported.
        const int lines = top.height() / std::max(1, line);
        // With a window 200 pixels high and lines of 16, for example, 12 lines fit, and the page
        // moves by 11 * 16 = 176 pixels.
        EXPECT_EQ(movedUp(top, page), (lines - 1) * line) << "Page Down keeps one line of the last page";
        user.press(VK_PRIOR);
        EXPECT_EQ(movedUp(top, shown()), 0);
        user.press(VK_UP);
        EXPECT_EQ(movedUp(top, shown()), 0) << "no further than the top";
        user.press(VK_END);
        const Surface end = shown();
        // Has to be above zero, not just different from it, because -1 means that no shift fits
        // the two pictures.
        EXPECT_GT(movedUp(top, end), 0);
        // A line down and then a page down from the end, neither of which may move the text.
        user.press(VK_DOWN);
        user.press(VK_NEXT);
        EXPECT_EQ(movedUp(end, shown()), 0) << "no further than the end";
        user.press(VK_HOME);
        EXPECT_EQ(movedUp(top, shown()), 0);

        user.press(VK_ESCAPE, 0x1B);
        user.waitUntil([&] { return helpViewer(user) == 0; }, "help to close");
        // The same handle as before shows that the dialog stayed open and was not closed and
        // opened again.
        EXPECT_EQ(changeDialog(user), dialog) << "Escape in help is help's alone";
        EXPECT_EQ(GetActiveWindow(), dialog);
        // This second Escape goes to the dialog, which is active again, and cancels it.
        user.press(VK_ESCAPE, 0x1B);
        user.waitUntil([&] { return changeDialog(user) == 0; }, "the change-password dialog to go");
    });
}

// Help in the change-password dialog: F1 and the Help button ask for the
// dialog's topic; help that was started is closed when the dialog ends, or
// by a later opening, but not after a request that failed; F1 in the system
// menu's loop is the menu's.
TEST(ChangePassword, HelpIsAskedForInTheDialogAndClosedAfterIt)
{
    struct Case {
        const char* what;
        std::function<void(ScriptedUser&, HWND dialog)> act;
        // Help is closed with a request of its own, so the expected list shows both when it was
        // opened and whether the program asked to close it.
        std::vector<UINT> commands; // what help was asked to do, in order
    };
    auto gone = [](ScriptedUser& user) {
        user.waitUntil([&] { return changeDialog(user) == 0; }, "the change-password dialog to go");
    };
    const Case cases[] = {
        {"F1, the Help button, then leaving",
         [&](ScriptedUser& user, HWND d) {
             user.press(VK_F1);
             user.waitUntil([&] { return helpViewer(user) != 0; }, "the help viewer");
             // This scenario gives no topics, so the viewer shows the file and the context it was
             // asked for.
             EXPECT_EQ(user.text(user.children(helpViewer(user)).at(0)), "Help file: control.hlp\nContext 9000");
             EXPECT_EQ(changeDialog(user), d) << "F1 reached the dialog";
             // The click brings the dialog to the front again, so the Escape after it leaves the
             // dialog and does not close the viewer by itself.
             user.clickWindow(GetDlgItem(d, IDC_PASSWORDHELP));
             user.press(VK_ESCAPE, 0x1B);
             gone(user);
             EXPECT_EQ(helpViewer(user), 0) << "leaving the dialog did not close help";
         },
         {HELP_CONTEXT, HELP_CONTEXT, HELP_QUIT}},
        // Whether help was started outlives the dialog: OK closes help
        // started in its opening, and a later opening that never asked for
        // help closes it again.
        {"F1, then OK, then another opening",
         [&](ScriptedUser& user, HWND) {
             user.press(VK_F1);
             user.waitUntil([&] { return helpViewer(user) != 0; }, "the help viewer");
             user.type("Secret");
             user.press(VK_TAB);
             user.type("Secret");
             user.press(VK_RETURN, '\r');
             gone(user);
             EXPECT_NE(user.settingsFile().find("Password=" + scrambled("Secret")), std::string::npos);
             EXPECT_EQ(helpViewer(user), 0) << "ending the dialog with OK did not close help";
             // This opening asks for no help, yet ends with a second HELP_QUIT: the note that help
             // was started is not cleared by closing it.
             user.clickWindow(GetDlgItem(configDialog(user), IDC_SETPASSWORD));
             user.waitUntil([&] { return changeDialog(user) != 0; }, "the change-password dialog");
             user.press(VK_ESCAPE, 0x1B);
             gone(user);
         },
         {HELP_CONTEXT, HELP_QUIT, HELP_QUIT}},
        // Help starts once, then can no longer: leaving must not close it.
        {"help that cannot start",
         [&](ScriptedUser& user, HWND d) {
             user.clickWindow(GetDlgItem(d, IDC_PASSWORDHELP));
             user.waitUntil([&] { return helpViewer(user) != 0; }, "the help viewer");
             // From here on a request for help fails, as if there were no memory to start it.
             user.system().user().helpAvailable = false;
             user.clickWindow(GetDlgItem(d, IDC_PASSWORDHELP));
             user.waitUntil([&] { return user.windowWithText("Lumenfolio", noHelp) != 0; }, "the no-help message");
             // The failed request clears the note left by the successful one. That is why this
             // case expects no HELP_QUIT, although the viewer was opened.
             EXPECT_EQ(helpStarted, 0);
             user.press(VK_RETURN, '\r');
             user.waitUntil([&] { return user.windowWithText("Lumenfolio", noHelp) == 0; }, "the message to go");
             EXPECT_EQ(changeDialog(user), d);
             user.press(VK_ESCAPE, 0x1B);
             gone(user);
         },
         {HELP_CONTEXT, HELP_CONTEXT}},
        {"F1 in the system menu's loop, then in the dialog",
         [&](ScriptedUser& user, HWND d) {
             user.press(VK_SPACE, ' ', display::ModAlt);
             // "#32768" is the class name Windows gives to menu windows.
             auto menuShown = [&] { return user.windowOfClass("#32768") != 0; };
             EXPECT_TRUE(menuShown()) << "Alt+Space did not open the system menu";
             user.press(VK_F1);
             // While a menu is open it has its own message loop, and F1 pressed there must not
             // turn into the dialog's help request.
             EXPECT_TRUE(user.system().user().helpRequests.empty()) << "F1 in a menu became the help message";
             user.press(VK_ESCAPE, 0x1B);
             EXPECT_FALSE(menuShown());
             EXPECT_EQ(changeDialog(user), d);
             // The same key after the menu has gone does ask for help, so the silence above was
             // due to the menu. The dialog is still open when the commands are compared, so no
             // HELP_QUIT is expected.
             user.press(VK_F1);
         },
         {HELP_CONTEXT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScenarioSetup setup;
        setup.commandLine = "/c";
        runScenario(setup, [&](ScriptedUser& user) {
            openChangePassword(user);
            c.act(user, changeDialog(user));
            std::vector<UINT> commands;
            for (const user::HelpRequest& r : user.system().user().helpRequests) {
                commands.push_back(r.command);
                EXPECT_EQ(r.file, "control.hlp");
                if (r.command == HELP_CONTEXT) {
                    // The data is the topic's context number, which has a meaning for HELP_CONTEXT
                    // but none for HELP_QUIT.
                    EXPECT_EQ(r.data, 9000u);
                }
            }
            EXPECT_EQ(commands, c.commands);
        });
    }
}

TEST(ChangePassword, F1InTheWakePromptIsConsumed)
{
    ScenarioSetup setup;
    // No command line is set, so this runs the saver; the stored password and the flag of 1 make
    // it ask when woken.
    setup.settings = settingsWithPassword("Secret");
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return saverWindow != 0; }, "the saver");
        user.press('A', 'a');
        user.waitUntil([&] { return user.windowWith("Lumenfolio", IDC_PROMPTPASSWORD) != 0; }, "the prompt");
        user.press(VK_F1);
        user.wait(100);
        EXPECT_NE(user.windowWith("Lumenfolio", IDC_PROMPTPASSWORD), 0);
        EXPECT_TRUE(user.system().user().helpRequests.empty());
        // The password in another letter case is accepted, and the exit shows that the prompt
        // still worked after F1.
        user.type("secret");
        user.press(VK_RETURN, '\r');
        EXPECT_EQ(user.waitForExit(), 0);
    });
}

TEST(Story, APasswordSetInConfigurationIsAskedWhenTheSaverWakes)
{
    // mkdtemp writes the name it chose over the six X's, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/lumenfolio-story-XXXXXX";
    std::filesystem::path home = mkdtemp(pattern);
    ScenarioSetup configure;
    configure.commandLine = "/c";
    // Both runs use this folder, so the settings file is the one thing carried from the first to
    // the second.
    configure.settingsDirectory = home;
    ScenarioResult first = runScenario(configure, [&](ScriptedUser& user) {
        openConfig(user);
        user.press('P', 'p', display::ModAlt);  // tick "Password Protected"
        user.press('S', 's', display::ModAlt);  // "Set Password..."
        user.waitUntil([&] { return changeDialog(user) != 0; }, "the change-password dialog");
        user.type("Morning");
        user.press(VK_TAB);
        user.type("Morning");
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return changeDialog(user) == 0; }, "the change-password dialog to go");
        user.press(VK_RETURN, '\r'); // OK, which has the focus now
        user.waitForExit();
    });
    EXPECT_EQ(first.exitCode, 1);

    ScenarioSetup saver;
    saver.settingsDirectory = home;
    ScenarioResult second = runScenario(saver, [&](ScriptedUser& user) {
        user.waitUntil([&] { return saverWindow != 0; }, "the saver");
        user.press(VK_SPACE, ' ');
        user.waitUntil([&] { return user.windowWith("Lumenfolio", IDC_PROMPTPASSWORD) != 0; },
                       "the password prompt");
        // Typed in the opposite letter case to the password set above, since the check disregards
        // case.
        user.type("mORNING");
        user.press(VK_RETURN, '\r');
        user.waitForExit();
    });
    EXPECT_EQ(second.exitCode, 0);
    std::filesystem::remove_all(home);
}

// A settings file that cannot be written is said, in a message box with
// where the file is and why, and the dialog stays up with nothing lost: the
// file keeps what it held, byte for byte, and Cancel still leaves. The
// configuration dialog's OK stores its two settings together or neither,
// so a new delay is typed there first: a failure must not leave it stored.
TEST(SettingsFailure, OkInEitherDialogSaysWhyAndKeepsTheDialogAndTheFile)
{
    const std::string held = "[ScreenSaver.Lumenfol]\r\nSpeed=9\r\n";
    auto write = [](const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    };
    // The descriptor of the lock that the first case takes, or -1 when none is held. It is kept
    // outside the case because the lock must last for the whole run and be released after it.
    int heldLock = -1;
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> prepare;
        std::string reason;
        // Set for failures that concern the saver's own section. The change-password dialog writes
        // the password to another section, so it would not run into them.
        bool configurationOnly = false;
        std::optional<std::vector<std::byte>> resources;
    };
    // The filler comes straight after the saver's own section header and Speed line, so it all
    // counts as part of that section.
    std::string large = held; // more than the saver reads of its section at once
    for (int i = 0; large.size() < 5000; ++i)
        large += "Photo" + std::to_string(i) + "=a caption kept for another program\r\n";
    const Case cases[] = {
        {"the lock held by another program",
         [&](const std::filesystem::path& dir) {
             write(dir / "control.ini", held);
             // A lock taken with flock belongs to the opened file, not to the process. The program
             // therefore finds it taken even if it runs in the same process as this test.
             heldLock = ::open((dir / ".control.ini.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             ASSERT_EQ(::flock(heldLock, LOCK_EX), 0);
         },
         "Another program is writing the file and has kept it locked for too long.", false, std::nullopt},
        // The flag's key, from the string table, is one no settings file
        // can hold, while the delay's is fine.
        {"a key the file cannot hold",
         [&](const std::filesystem::path& dir) { write(dir / "control.ini", held); },
         "The name or the value cannot be kept in a settings file.", true,
         moduleWithString(IDS_PROTECTEDKEY, ";PWProtected")},
        {"a section too large to be read whole",
         [&](const std::filesystem::path& dir) { write(dir / "control.ini", large); },
         "The file holds more than the program has room for.", true, std::nullopt},
        {"a read-only file",
         [&](const std::filesystem::path& dir) {
             std::ofstream(dir / "control.ini", std::ios::binary) << held;
             std::filesystem::permissions(dir / "control.ini", std::filesystem::perms::owner_read |
                                                                   std::filesystem::perms::group_read |
                                                                   std::filesystem::perms::others_read);
         },
         "The file, or the disk it is on, is read-only.", false, std::nullopt},
        {"a folder in the file's place",
         [](const std::filesystem::path& dir) { std::filesystem::create_directory(dir / "control.ini"); },
         "Something other than a file stands where the file should be, or other than a folder where its folder "
         "should be.",
         false, std::nullopt},
    };
    for (const Case& c : cases) {
        for (bool changePassword : {false, true}) {
            // Skipped before the folder is made or anything is prepared, so there is nothing to
            // undo.
            if (changePassword && c.configurationOnly)
                continue;
            SCOPED_TRACE(std::string(c.what) + (changePassword ? ", change password" : ", configuration"));
            char pattern[] = "/tmp/lumenfolio-failure-XXXXXX";
            std::filesystem::path dir = mkdtemp(pattern);
            c.prepare(dir);
            auto contents = [&] {
                // A folder cannot be read as a file, so it gets a fixed text. If the program had
                // replaced it with a file, the comparison at the end would show that.
                if (std::filesystem::is_directory(dir / "control.ini"))
                    return std::string("(a folder)");
                std::ifstream in(dir / "control.ini", std::ios::binary);
                return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            };
            const std::string before = contents();
            // The whole message is compared, with the folder's path and the reason, so a failure
            // reported with the wrong cause is not accepted.
            const std::string message = "The settings could not be saved in control.ini (in the folder " +
                                        dir.string() + ").\n\n" + c.reason;
            ScenarioSetup setup;
            setup.commandLine = "/c";
            setup.settingsDirectory = dir;
            setup.resources = c.resources;
            ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
                HWND dialog;
                if (changePassword) {
                    openChangePassword(user);
                    // No password is stored in these files, so the focus starts in New and the old
                    // one is not asked for.
                    user.type("new");
                    user.press(VK_TAB);
                    user.type("new");
                    dialog = changeDialog(user);
                } else {
                    openConfig(user);
                    // The file holds 9, so if the delay were stored before the flag failed, the
                    // contents would differ at the end.
                    typeDelay(user, "12");
                    dialog = configDialog(user);
                }
                user.clickWindow(GetDlgItem(dialog, IDOK));
                user.waitUntil([&] { return user.windowWithText("Lumenfolio", message) != 0; }, "the failure message");
                user.press(VK_RETURN, '\r');
                user.waitUntil([&] { return user.windowWithText("Lumenfolio", message) == 0; }, "the message to go");
                // Looks at the handle taken before OK was pressed: it must be the same dialog, not
                // one opened again.
                EXPECT_TRUE(IsWindow(dialog)) << "the dialog ended as if the settings had been saved";
                user.clickWindow(GetDlgItem(dialog, IDCANCEL));
                if (changePassword) {
                    user.waitUntil([&] { return changeDialog(user) == 0; }, "the change-password dialog to go");
                    // Cancelling the inner dialog returns to the configuration dialog, which has
                    // to be cancelled too before the program ends.
                    user.clickWindow(GetDlgItem(configDialog(user), IDCANCEL));
                }
                user.waitForExit();
            });
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(contents(), before);
            // Closing the descriptor releases the lock, which is safe to do now that the program
            // has ended. The exchange puts -1 back, so the next round does not close the same
            // number again.
            if (heldLock >= 0)
                ::close(std::exchange(heldLock, -1));
            std::filesystem::remove_all(dir);
        }
    }
}
