// The program's dialogs as they look on the screen, pixel by pixel: the
// frames of the edit fields after whatever repaints a dialog, controls
// that keep their look while a modal window is up, the stop icon drawn
// whole, the default-button border following the focus, and the text
// drawn in the platform's bitmap dialog face.
#include "support/ink.h"
#include "support/scenario.h"

#include "gdi/gdi.h"
#include "saver.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace lumen;
using namespace lumen::test;

namespace {

constexpr Pixel black = rgb(0, 0, 0);
constexpr Pixel white = rgb(255, 255, 255);
// A function and not a constant, because the system colour has to be asked for at run time.
Pixel grey() { return gdi::fromColorRef(GetSysColor(COLOR_GRAYTEXT)); }

// The caption alone would not do, since the password prompt is also called "Lumenfolio"; the
// control id tells them apart. The result is 0 while the dialog is not up, and the waits below
// rely on that.
HWND configDialog(ScriptedUser& user) { return user.windowWith("Lumenfolio", IDC_PROTECTED); }
HWND changeDialog(ScriptedUser& user) { return user.windowWith("Change Password", IDC_OLDPASSWORD); }

// The right and bottom edges lie just outside the window, so the last column is right - 1 and the
// last row is bottom - 1.
Rect screenRectOf(ScriptedUser& user, HWND hwnd)
{
    RECT r = user.screenRect(hwnd);
    return {r.left, r.top, r.right, r.bottom};
}

// Every pixel of the field's one-pixel border is black.
::testing::AssertionResult frameWhole(ScriptedUser& user, HWND field)
{
    // One snapshot serves the whole check, so all the pixels come from the same moment.
    const Surface screen = user.screen();
    const Rect r = screenRectOf(user, field);
    int missing = 0;
    for (int x = r.left; x < r.right; ++x)
        missing += (screen.at(x, r.top) != black) + (screen.at(x, r.bottom - 1) != black);
    // The two rows above already covered the corners, so the side columns leave them out and no
    // pixel is counted twice. A field of 26 by 20 has 2 * 26 + 2 * 18 = 88 border pixels.
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
        missing += (screen.at(r.left, y) != black) + (screen.at(r.right - 1, y) != black);
    if (missing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << missing << " pixels of the frame of field "
                                         << GetWindowWord(field, GWW_ID) << " are not black";
}

::testing::AssertionResult framesWhole(ScriptedUser& user, HWND dialog, std::initializer_list<int> fields)
{
    // Stops at the first field whose frame is broken; the failure passed on carries that field's
    // id.
    for (int id : fields)
        if (::testing::AssertionResult r = frameWhole(user, GetDlgItem(dialog, id)); !r)
            return r;
    return ::testing::AssertionSuccess();
}

// A push button shows the default border: its outline two pixels thick.
bool showsDefaultBorder(ScriptedUser& user, HWND button)
{
    const Rect r = screenRectOf(user, button);
    // Looks one pixel in from the left edge, at half height. A thin outline covers just the edge
    // column, so black here means that the outline is two pixels thick.
    return user.pixel(r.left + 1, (r.top + r.bottom) / 2) == black;
}

void openChangePassword(ScriptedUser& user)
{
    user.waitUntil([&] { return configDialog(user) != 0; }, "the configuration dialog");
    HWND config = configDialog(user);
    user.clickWindow(GetDlgItem(config, IDC_PROTECTED));
    user.clickWindow(GetDlgItem(config, IDC_SETPASSWORD));
    user.waitUntil([&] { return changeDialog(user) != 0; }, "the change-password dialog");
}

// With no password stored: two different new passwords, and the message
// box that says so.
void mismatchMessage(ScriptedUser& user)
{
    openChangePassword(user);
    // The Old field is disabled while no password is stored, so typing begins in the New field and
    // a single Tab leads to the retype field.
    user.type("one");
    user.press(VK_TAB, '\t');
    user.type("two");
    user.press(VK_RETURN, '\r');
    // The three windows are the configuration dialog, the change-password dialog and the message
    // box. A caller can tell that the box has gone when the count is back to two.
    user.waitUntil([&] { return user.windows().size() == 3; }, "the message box");
}

} // namespace

TEST(Looks, EditFramesStayAfterAMessageBoxAChildDialogAndAMove)
{
    ScenarioSetup setup;
    setup.commandLine = "/c";
    runScenario(setup, [&](ScriptedUser& user) {
        mismatchMessage(user);
        HWND change = changeDialog(user);
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return user.windows().size() == 2; }, "the message box to go");
        EXPECT_TRUE(framesWhole(user, change, {IDC_OLDPASSWORD, IDC_NEWPASSWORD, IDC_RETYPEPASSWORD}))
            << "after the message box";

        user.press(VK_ESCAPE, 0x1B);
        user.waitUntil([&] { return changeDialog(user) == 0; }, "the change-password dialog to go");
        HWND config = configDialog(user);
        EXPECT_TRUE(framesWhole(user, config, {IDC_DELAY})) << "after the change-password dialog";

        // Taken before the move, because the wait below recognises the move by a changed left
        // edge.
        const RECT before = user.screenRect(config);
        // Alt+Space opens the system menu and M picks Move. The arrow keys then shift the dialog
        // and Enter ends the move; Right is the key that changes the left edge.
        user.press(VK_SPACE, ' ', display::ModAlt);
        user.type("m");
        user.press(VK_RIGHT);
        user.press(VK_DOWN);
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return user.screenRect(config).left != before.left; }, "the dialog to move");
        EXPECT_TRUE(framesWhole(user, config, {IDC_DELAY})) << "after a move";
        user.press(VK_ESCAPE, 0x1B);
        user.waitForExit();
    });
}

TEST(Looks, AModalWindowLeavesTheControlsBeneathAsTheyWere)
{
    ScenarioSetup setup;
    setup.commandLine = "/c";
    runScenario(setup, [&](ScriptedUser& user) {
        mismatchMessage(user);
        HWND change = changeDialog(user);
        // The message box must really have disabled its owner, or the checks below would say
        // nothing about controls beneath a modal window.
        ASSERT_FALSE(IsWindowEnabled(change));
        const Surface screen = user.screen();
        // With no password stored the Old field and its label are disabled,
        // and OK is: those are drawn grey. Everything else keeps black text.
        for (int id :
             {IDC_NEWLABEL, IDC_NEWPASSWORD, IDC_RETYPELABEL, IDC_RETYPEPASSWORD, IDC_PASSWORDHELP, IDCANCEL}) {
            SCOPED_TRACE(id);
            HWND control = GetDlgItem(change, id);
            // Disabling a dialog does not disable its children, so each control still counts as
            // enabled and has no reason to be drawn grey.
            EXPECT_TRUE(IsWindowEnabled(control));
            Rect inside = screenRectOf(user, control);
            // A push button has a black outline, which would pass for black text. Taking four
            // pixels off each side leaves the label to be judged alone.
            if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)
                inside = {inside.left + 4, inside.top + 4, inside.right - 4, inside.bottom - 4}; // the label
            EXPECT_TRUE(inkIn(screen, inside, grey()).pixels().empty()) << "drawn grey";
            EXPECT_FALSE(inkIn(screen, inside, black).pixels().empty()) << "no black text";
        }
        // The opposite case: a control that is itself disabled must show grey, which also proves
        // that the search for grey ink can find some.
        EXPECT_FALSE(inkIn(screen, screenRectOf(user, GetDlgItem(change, IDC_OLDLABEL)), grey()).pixels().empty())
            << "the disabled Old label is grey";
        // Enter closes the message box, then one Escape closes each of the two dialogs, the inner
        // one first.
        user.press(VK_RETURN, '\r');
        user.press(VK_ESCAPE, 0x1B);
        user.press(VK_ESCAPE, 0x1B);
        user.waitForExit();
    });
}

TEST(Looks, TheStopIconIsDrawnWholeInItsControl)
{
    ScenarioSetup setup;
    // The password is stored in its scrambled form, as the program keeps it. With protection on, a
    // key press brings up the prompt instead of ending the saver.
    setup.settings = "[ScreenSaver.Lumenfol]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" + scrambled("right") +
                     "\r\n";
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return saverWindow && IsWindowVisible(saverWindow); }, "the saver window");
        user.press('A', 'a');
        user.waitUntil([&] { return user.windowWith("Lumenfolio", IDC_PROMPTPASSWORD) != 0; }, "the prompt");
        user.type("wrong");
        user.press(VK_RETURN, '\r');
        // The saver window, the prompt and the notice make three, and the notice, opened last, is
        // at the front of the list.
        user.waitUntil([&] { return user.windows().size() == 3; }, "the notice");
        HWND notice = user.windows().front();
        HWND iconControl = GetDlgItem(notice, IDC_WARNINGICON);
        const Rect at = screenRectOf(user, iconControl);
        EXPECT_EQ(at.size(), (Size{32, 32})) << "the control takes its icon's size";

        // Each of the icon's opaque pixels that is not white shows, its
        // right-hand columns included.
        const gdi::Icon stop = gdi::makeStockIcon(0x7F01); // IDI_HAND
        ASSERT_EQ(stop.width, 32);
        const Surface screen = user.screen();
        int hidden = 0, drawn = 0;
        for (int y = 0; y < stop.height; ++y)
            for (int x = 0; x < stop.width; ++x) {
                // The top byte is the pixel's opacity, and below 0x80 it counts as transparent.
                // White pixels are left out because white on the screen is the sign of a hidden
                // pixel, so a white one could not be judged.
                std::uint32_t argb = stop.argb[std::size_t(y * stop.width + x)];
                if ((argb >> 24) < 0x80 || (argb & 0xFFFFFF) == 0xFFFFFF)
                    continue;
                ++drawn;
                hidden += screen.at(at.left + x, at.top + y) == white;
            }
        // Without this, an icon with no pixels to compare would pass, since nothing would be found
        // hidden.
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(hidden, 0);
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return user.windows().size() == 1; }, "the notice and the prompt to go");
    });
}

TEST(Looks, TheDefaultBorderFollowsTheFocusAmongThePushButtons)
{
    ScenarioSetup setup;
    setup.commandLine = "/c";
    setup.settings = "[ScreenSaver.Lumenfol]\r\nPWProtected=1\r\n";
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return configDialog(user) != 0; }, "the configuration dialog");
        HWND config = configDialog(user);
        // Here focus is the control that must have the focus after the step, and border is the one
        // push button that must show the thick outline. They differ when the focus is on the delay
        // field or the check box: the outline then goes back to OK.
        struct Step {
            const char* what;
            std::function<void()> act;
            int focus;
            int border;
        };
        auto tab = [&] { user.press(VK_TAB, '\t'); };
        // Each step starts from the focus that the one before it left, so the order matters.
        // Shift+Tab, for example, reaches OK because the step before put the focus on Cancel.
        const Step steps[] = {
            {"at opening", [] {}, IDC_DELAY, IDOK},
            {"Tab to OK", tab, IDOK, IDOK},
            {"Tab to Cancel", tab, IDCANCEL, IDCANCEL},
            {"Tab to Set Password", tab, IDC_SETPASSWORD, IDC_SETPASSWORD},
            {"Tab to the check box", tab, IDC_PROTECTED, IDOK},
            {"WM_NEXTDLGCTL to Cancel",
             [&] { user.post(config, WM_NEXTDLGCTL, WPARAM(GetDlgItem(config, IDCANCEL)), TRUE); }, IDCANCEL,
             IDCANCEL},
            {"Shift+Tab to OK", [&] { user.press(VK_TAB, '\t', display::ModShift); }, IDOK, IDOK},
            {"the check box's mnemonic", [&] { user.press('P', 'p', display::ModAlt); }, IDC_PROTECTED, IDOK},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.act();
            // Gives the program time to handle the input and repaint before its pixels are read.
            user.wait(10);
            EXPECT_EQ(GetFocus(), GetDlgItem(config, step.focus));
            for (int id : {IDOK, IDCANCEL, IDC_SETPASSWORD})
                EXPECT_EQ(showsDefaultBorder(user, GetDlgItem(config, id)), id == step.border) << "button " << id;
            // The outline moves with the focus, but the dialog's own default id must stay OK.
            // DM_GETDEFID returns that id in the low word and a flag in the high word, hence
            // LOWORD.
            EXPECT_EQ(LOWORD(SendMessage(config, DM_GETDEFID, 0, 0)), IDOK) << "the default button changed";
        }
        user.press(VK_ESCAPE, 0x1B);
        user.waitForExit();
    });
}

// Compares the button labels with text drawn straight from the face, then checks the layout that
// follows from it. The delay field works out as 17 * 6 / 4 = 25.5 and 12 * 13 / 8 = 19.5, which
// round to 26 by 20.
TEST(Looks, DialogTextIsDrawnInTheBitmapFace)
{
    if (!bitmapFaceInstalled())
        GTEST_SKIP() << "the bitmap face " << bitmapDialogFace << " is missing: install Debian's fonts-wine";
    const Surface ok = bitmapFaceInk("OK"), cancel = bitmapFaceInk("Cancel");
    // Empty reference ink would make the comparison below meaningless, so the test stops here.
    ASSERT_FALSE(ok.pixels().empty()) << "the face cannot be opened";
    ScenarioSetup setup;
    setup.commandLine = "/c";
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return configDialog(user) != 0; }, "the configuration dialog");
        HWND config = configDialog(user);
        const Surface screen = user.screen();
        for (auto [id, expected] : {std::pair{IDOK, &ok}, std::pair{IDCANCEL, &cancel}}) {
            SCOPED_TRACE(id);
            const Rect button = screenRectOf(user, GetDlgItem(config, id));
            // The inset drops the button's black outline, which would otherwise count as ink of
            // the label.
            const Rect label{button.left + 4, button.top + 4, button.right - 4, button.bottom - 4};
            EXPECT_TRUE(sameInk(inkIn(screen, label, black), *expected));
        }
        // The dialog's layout follows the face: 4 by 8 dialog units are 6 by
        // 13 pixels, so the delay field (17 by 12 units) is 26 by 20.
        EXPECT_EQ(screenRectOf(user, GetDlgItem(config, IDC_DELAY)).size(), (Size{26, 20}));
        user.press(VK_ESCAPE, 0x1B);
        user.waitForExit();
    });
}
