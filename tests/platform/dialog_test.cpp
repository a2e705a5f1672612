// The dialog manager as a program meets it: dialogs made from the templates
// of fixtures/dialogs.rc, placed and laid out in pixels, run modally, and
// driven with the keyboard through the default dialog handling; the
// message-filter hook over modal loops; the system menu; the item functions.
#include "support/platform_fixture.h"

#include "gdi/gdi.h"
#include "user/user.h"

#include "dialogFixture.h"

#include <array>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

using namespace lumen;
using namespace lumen::test;

namespace {

// The templates and their controls.
constexpr WORD form = 100, absolute = 200, edge = 300;
// These ids belong to the controls of the form template. Its OK and Cancel buttons have no
// constant here, because they use IDOK and IDCANCEL.
constexpr WORD nameLabel = 201, nameField = 101, countLabel = 202, countField = 102, lockedLabel = 203,
               lockedField = 103, applyButton = 104, resetButton = 105, keepBox = 106;
// The controls of the absolute template, in tab order: the first is disabled and the second
// hidden, so firstButton is the earliest that can take the focus.
constexpr WORD offButton = 301, unseenButton = 302, firstButton = 303, secondButton = 304;

// Differs from the -1 that DialogBox answers when the template does not exist, so the two outcomes
// can be told apart.
constexpr int notEnded = -2; // what a test's own EndDialog gives, when nothing else ended the dialog
// Posted by a test to end its dialog, as a program ends one: EndDialog
// while handling a message, with lParam the result.
constexpr UINT endMessage = WM_USER + 99;

// One message as the dialog procedure received it; lParam is not kept, so tests can match on the
// message and wParam only.
struct Seen {
    UINT message;
    WPARAM wParam;
};

// What the dialog procedure saw. By default it handles WM_INITDIALOG
// (answering TRUE) and records the buttons pressed (WM_COMMAND, BN_CLICKED;
// the edit fields' notifications left out) without ending the dialog;
// `answer` may decide otherwise (nullopt: the default).
struct DialogLog {
    // Set at WM_INITDIALOG and not cleared when the dialog goes, so after a run it still holds the
    // destroyed dialog's handle, and a later run overwrites it.
    HWND dialog = 0;
    std::vector<Seen> messages;
    // Grows over every run of a test, so a test that runs several dialogs clears it in a step
    // before the input it wants to measure.
    std::vector<WPARAM> commands;
    // Called for each message except endMessage, after the message has been recorded. It may
    // capture a test's locals by reference, which must then live as long as a dialog can still
    // call it.
    std::function<std::optional<BOOL>(HWND, UINT, WPARAM, LPARAM)> answer;
};
// Global because dialogProc is a plain callback that gets no pointer to the fixture. SetUp and
// TearDown both reset it, so nothing passes from one test to the next.
DialogLog record;

// Records first and decides afterwards, so even messages that `answer` takes over are in the log.
// A zero result leaves the message to the dialog manager's default handling, which is what most of
// these tests exercise.
BOOL CALLBACK dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    record.messages.push_back({message, wParam});
    if (message == WM_INITDIALOG)
        record.dialog = hwnd;
    // The notification code is in the high word of lParam and BN_CLICKED is 0, so a WM_COMMAND
    // with a zero lParam counts as a press too. The edit fields' own codes are non-zero and fall
    // out here.
    if (message == WM_COMMAND && HIWORD(lParam) == BN_CLICKED)
        record.commands.push_back(wParam);
    // Handled before `answer` is asked, so a test's own answer cannot keep its dialog from ending.
    // The result travels in lParam and becomes the value of DialogBox.
    if (message == endMessage) {
        EndDialog(hwnd, int(lParam));
        return TRUE;
    }
    if (record.answer)
        if (std::optional<BOOL> r = record.answer(hwnd, message, wParam, lParam))
            return *r;
    // WM_COMMAND is claimed as handled but does nothing more, so pressing OK or Cancel leaves the
    // dialog open for the next step.
    return message == WM_INITDIALOG || message == WM_COMMAND;
}

bool saw(UINT message)
{
    for (const Seen& s : record.messages)
        if (s.message == message)
            return true;
    return false;
}

// Gives at most 63 characters, as the last byte of the buffer is for the terminating zero. Longer
// texts come back cut.
std::string textOf(HWND dialog, int id)
{
    char buffer[64];
    GetDlgItemText(dialog, id, buffer, sizeof buffer);
    return buffer;
}

// An array compares with == and is printed by the test framework element by element, which a RECT
// does not offer.
std::array<int, 4> edges(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Every message a modal loop's message-filter hook saw.
struct Filtered {
    int code;
    UINT message;
    WPARAM wParam;
    HWND hwnd;
    // Compares all four members, which both the comparison of whole key sequences and the
    // std::find for a single message rely on.
    bool operator==(const Filtered&) const = default;
};
// Lets a failed comparison print the message readably. std::hex stays in force on the stream, so
// std::dec puts it back for whatever is printed next.
std::ostream& operator<<(std::ostream& out, const Filtered& f)
{
    return out << "{code " << f.code << ", message 0x" << std::hex << f.message << ", wParam 0x" << f.wParam
               << ", hwnd 0x" << f.hwnd << std::dec << "}";
}
std::vector<Filtered> filtered;

// Sees every message first; consumes Escape's key-down.
LRESULT CALLBACK filterHook(int code, WPARAM, LPARAM lParam)
{
    // For this hook lParam points to the MSG the modal loop has just fetched. Its members are
    // copied into the log, so the log does not depend on that MSG living on.
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    filtered.push_back({code, msg->message, msg->wParam, msg->hwnd});
    // Non-zero tells the loop to drop the message. Only the key-down is dropped: Escape's key-up
    // goes on, and no WM_CHAR follows for Escape, since a consumed key-down is never translated.
    return msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE;
}

// Keeps the keyboard messages in the order they were seen, leaving out paints, mouse messages and
// posted ones that may lie between them, so a test can compare the exact sequence.
std::vector<Filtered> keysFiltered()
{
    std::vector<Filtered> out;
    for (const Filtered& f : filtered)
        if (f.message >= WM_KEYFIRST && f.message <= WM_KEYLAST)
            out.push_back(f);
    return out;
}

// Every dialog test starts with one visible owner window and an empty log, and drives its dialogs
// through run(). The helpers below look at record.dialog, so they mean something only once
// WM_INITDIALOG has arrived.
class DialogTest : public PlatformTest {
protected:
    HWND owner = 0;

    // Supplies the compiled dialog templates as the module's resources; the two pointers are the
    // range the vector copies.
    std::vector<std::byte> makeResources() override
    {
        const auto* bytes = reinterpret_cast<const std::byte*>(dialogFixture);
        return {bytes, bytes + dialogFixtureSize};
    }

    void SetUp() override
    {
        // The base class comes first, since registering a class and creating the owner need the
        // platform it sets up.
        PlatformTest::SetUp();
        record = {};
        filtered.clear();
        ASSERT_TRUE(registerClass("Owner", DefWindowProc, HBRUSH(GetStockObject(BLACK_BRUSH))));
        // No frame: its client area is its window, at (50, 60).
        owner = CreateWindowEx(0, "Owner", "", WS_POPUP | WS_VISIBLE, 50, 60, 400, 300, 0, 0, instance, NULL);
        ASSERT_NE(owner, 0);
    }

    void TearDown() override
    {
        // Cleared before the base class tears down, so that a late message cannot reach an
        // `answer` whose captured locals ended with the test body.
        record = {};
        PlatformTest::TearDown();
    }

    // Runs a dialog of the module: each step is done the next time its modal
    // loop waits for input, and after the last one the dialog is ended with
    // `result` if it is still open. Steps never end the dialog themselves:
    // each is then sure to be taken by this run.
    int run(WORD templateId, std::vector<std::function<void()>> steps, HWND ownerWindow, int result = notEnded)
    {
        // All steps are queued before DialogBox is called, because that call does not return until
        // the dialog has ended. The loop's idle moments are the only chance for the test to act.
        for (auto& step : steps)
            whenIdle(std::move(step));
        // record.dialog is read when this step runs, not when it is queued, as the dialog does not
        // exist yet at this point. Posting the message makes EndDialog run inside the dialog
        // procedure.
        whenIdle([result] { PostMessage(record.dialog, endMessage, 0, result); });
        return DialogBox(instance, MAKEINTRESOURCE(templateId), ownerWindow, dialogProc);
    }
    int run(WORD templateId, std::vector<std::function<void()>> steps)
    {
        return run(templateId, std::move(steps), owner);
    }

    HWND item(int id) { return GetDlgItem(record.dialog, id); }
    // Gives 0 when the focus is outside the dialog or on the dialog itself, since only a direct
    // child of the dialog has it as parent.
    WORD focusId() { return GetParent(GetFocus()) == record.dialog ? GetWindowWord(GetFocus(), GWW_ID) : 0; }
    // The low word is the start of the selection and the high word its end, so a fully selected
    // "abc" reads as MAKELONG(0, 3).
    DWORD selectionOf(int id) { return DWORD(SendDlgItemMessage(record.dialog, id, EM_GETSEL, 0, 0)); }

    // The push buttons and check boxes of the dialog drawing the focus mark.
    std::vector<WORD> buttonsShowingFocus()
    {
        std::vector<WORD> out;
        // The dialog code is asked first, because BM_GETSTATE has a meaning for buttons only; an
        // edit field or a label is passed over before it is sent. The mask picks the focus bit out
        // of the button's state.
        for (HWND c : system->user().windows().get(record.dialog)->children)
            if ((SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) && (SendMessage(c, BM_GETSTATE, 0, 0) & 0x0008))
                out.push_back(GetWindowWord(c, GWW_ID));
        return out;
    }
};

TEST_F(DialogTest, DialogBoxRunsAModalLoopWithTheOwnerDisabledAndDestroysTheDialogBeforeReturning)
{
    // A template that does not exist fails before any window is made, which the empty log then
    // confirms. This must come before the real run, as that fills the log.
    EXPECT_EQ(DialogBox(instance, MAKEINTRESOURCE(999), owner, dialogProc), -1);
    EXPECT_TRUE(record.messages.empty()) << "no template, no dialog procedure called";

    std::optional<bool> visibleAtInit;
    // Looks at the dialog from inside WM_INITDIALOG, the one moment before the modal loop shows
    // it. Returning nullopt keeps the default TRUE, so the start of the dialog is otherwise
    // unchanged.
    record.answer = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<BOOL> {
        if (message == WM_INITDIALOG)
            visibleAtInit = IsWindowVisible(hwnd) != 0;
        return std::nullopt;
    };
    int result = run(form, {[&] {
                         EXPECT_TRUE(IsWindowVisible(record.dialog)) << "shown when the loop starts";
                         EXPECT_FALSE(IsWindowEnabled(owner));
                         EXPECT_EQ(GetActiveWindow(), record.dialog);
                     }},
                     owner, 1234);
    EXPECT_EQ(result, 1234) << "DialogBox answers EndDialog's value";
    EXPECT_EQ(visibleAtInit, std::optional<bool>(false)) << "the template has no WS_VISIBLE";
    EXPECT_TRUE(saw(WM_DESTROY));
    // The handle is the one recorded at WM_INITDIALOG, so this shows that the window itself is
    // gone by the time DialogBox returns.
    EXPECT_FALSE(IsWindow(record.dialog));
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogTest, TheTemplatePlacesTheClientAreaInDialogUnitsAndTheDialogStaysOnTheScreen)
{
    // 4 horizontal units are 6 pixels, 8 vertical units 13, rounded; the
    // modal frame is 4 pixels and the caption 20, round the client area.
    struct Case {
        const char* what;
        WORD templateId;
        bool owned;
        std::array<int, 4> window;
        std::array<int, 2> clientOrigin;
        std::array<int, 2> clientSize;
    };
    // The form's client area is 240 by 156, and the frame and caption add 8 and 28, giving a 248
    // by 184 window. Owned, its client origin (61, 68) is (11, 8) from the owner's (50, 60).
    // Without an owner the client top would be 8 and the window top 8 - 24 = -16, so the window is
    // moved down to 0 and the client origin to 24. The edge window ends exactly at the screen's
    // corner, (640, 480).
    const Case cases[] = {
        {"relative to the owner's client area", form, true, {57, 44, 305, 228}, {61, 68}, {240, 156}},
        {"relative to the screen without an owner, moved down onto it", form, false, {7, 0, 255, 184}, {11, 24},
         {240, 156}},
        {"DS_ABSALIGN: relative to the screen, in another font", absolute, true, {26, 2, 214, 128}, {30, 26},
         {180, 98}},
        {"past the bottom right corner: moved back onto the screen", edge, true, {482, 387, 640, 480}, {486, 411},
         {150, 65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(c.templateId, {[&] {
                RECT window, client;
                GetWindowRect(record.dialog, &window);
                GetClientRect(record.dialog, &client);
                // The client's own (0, 0) mapped to the screen gives the origin; GetClientRect
                // cannot, since its left and top are zero by definition.
                POINT origin{0, 0};
                ClientToScreen(record.dialog, &origin);
                EXPECT_EQ(edges(window), c.window);
                EXPECT_EQ((std::array<int, 2>{origin.x, origin.y}), c.clientOrigin);
                EXPECT_EQ((std::array<int, 2>{client.right, client.bottom}), c.clientSize);
            }},
            c.owned ? owner : HWND(0));
    }
}

TEST_F(DialogTest, ControlsAreMadeInTemplateOrderWithTheirRectanglesInPixels)
{
    struct Control {
        WORD id;
        std::array<int, 4> rect; // the dialog's client coordinates
    };
    // The order of the rows is the order of the children and is checked too. With 6 pixels to 4
    // units and 13 to 8, a label at (6, 13) lies at 4 and 8 units; a top of 4 units is 6.5 pixels
    // and becomes 7.
    const Control expected[] = {
        {nameLabel, {6, 13, 51, 26}},    {nameField, {60, 7, 182, 28}},     {countLabel, {6, 39, 51, 52}},
        {countField, {60, 39, 120, 60}}, {lockedLabel, {6, 65, 51, 78}},    {lockedField, {60, 65, 120, 86}},
        {applyButton, {135, 65, 195, 88}}, {resetButton, {135, 91, 195, 114}}, {IDOK, {45, 117, 105, 140}},
        {IDCANCEL, {135, 117, 195, 140}}, {keepBox, {6, 91, 66, 107}},
    };
    run(form, {[&] {
        const std::vector<HWND>& children = system->user().windows().get(record.dialog)->children;
        // Leaves the step at once on a mismatch, because the loop below indexes `expected` by the
        // child's position. The run still ends the dialog, as that is a separate step.
        ASSERT_EQ(children.size(), std::size(expected));
        POINT origin{0, 0};
        ClientToScreen(record.dialog, &origin);
        for (std::size_t i = 0; i < children.size(); ++i) {
            SCOPED_TRACE(expected[i].id);
            EXPECT_EQ(GetWindowWord(children[i], GWW_ID), expected[i].id) << "control " << i;
            RECT r;
            GetWindowRect(children[i], &r);
            // Window rectangles are in screen coordinates, so the dialog's client origin is taken
            // off to make them independent of where the dialog stands.
            EXPECT_EQ((std::array<int, 4>{r.left - origin.x, r.top - origin.y, r.right - origin.x,
                                          r.bottom - origin.y}),
                      expected[i].rect);
        }
    }});
}

TEST_F(DialogTest, InitDialogNamesTheFirstTabStopThatCanTakeTheFocusAndItsAnswerDecidesTheFocus)
{
    // The first two tab stops of the template are disabled and hidden.
    struct Case {
        const char* what;
        BOOL answer;
        WORD focusedByTheProcedure;
        WORD focus;
    };
    const Case cases[] = {
        {"non-zero: the named control gets the focus", TRUE, 0, firstButton},
        {"zero: the focus stays where the procedure put it", FALSE, secondButton, secondButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND named = 0;
        // A new answer is installed for each case and captures that case and `named` by reference.
        // Both outlive the run, which has destroyed the dialog before the iteration ends.
        record.answer = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<BOOL> {
            if (message != WM_INITDIALOG)
                return std::nullopt;
            // wParam of WM_INITDIALOG is the handle of the control about to get the focus,
            // compared below with the first enabled and visible button.
            named = HWND(wParam);
            // In the first case this is 0 and the focus is left alone; in the second the procedure
            // moves it to secondButton, and the FALSE answer must keep it there.
            if (c.focusedByTheProcedure)
                SetFocus(GetDlgItem(hwnd, c.focusedByTheProcedure));
            return c.answer;
        };
        run(absolute, {[&] {
            EXPECT_EQ(named, item(firstButton));
            EXPECT_TRUE(IsWindowVisible(record.dialog));
            EXPECT_EQ(focusId(), c.focus);
            // Comparing the whole list catches a button that still draws the mark after the focus
            // has moved on, which focusId alone would miss.
            EXPECT_EQ(buttonsShowingFocus(), std::vector<WORD>{c.focus}) << "one control shows the focus";
        }});
    }
}

TEST_F(DialogTest, TabAndShiftTabGoRoundTheEnabledVisibleTabStopsAndSelectAFieldsText)
{
    // The form's tab stops in order: Name, Count, (Locked: disabled), Apply,
    // (Reset: disabled), OK, Cancel, Keep.
    struct Move {
        const char* what;
        std::function<void()> act;
        WORD focus;
    };
    auto tab = [this] { key(VK_TAB, '\t'); };
    auto backTab = [this] { key(VK_TAB, '\t', display::ModShift); };
    const Move moves[] = {
        {"Tab", tab, countField},
        {"Tab passes a disabled field", tab, applyButton},
        {"Tab passes a disabled button", tab, IDOK},
        {"Tab", tab, IDCANCEL},
        {"Tab", tab, keepBox},
        {"Tab goes round", tab, nameField},
        {"Shift+Tab goes round backwards", backTab, keepBox},
        {"Shift+Tab", backTab, IDCANCEL},
        {"WM_NEXTDLGCTL naming a control",
         [this] { SendMessage(record.dialog, WM_NEXTDLGCTL, item(countField), TRUE); }, countField},
    };
    std::vector<std::function<void()>> steps;
    // Checks the initial focus and fills both fields, so that a selection of the whole text has a
    // length to compare: 5 for Count, 3 for Name. Then it makes the first move.
    steps.push_back([&, this] {
        EXPECT_EQ(focusId(), nameField);
        SetDlgItemText(record.dialog, countField, "12345");
        SetDlgItemText(record.dialog, nameField, "abc");
        moves[0].act();
    });
    // Step i checks where move i led and then makes move i + 1, so the modal loop handles each key
    // between two steps. Nine moves give ten steps, and the last makes no move. i is captured by
    // value because the steps run after this loop is over.
    for (std::size_t i = 0; i < std::size(moves); ++i)
        steps.push_back([&, i] {
            SCOPED_TRACE(moves[i].what);
            EXPECT_EQ(focusId(), moves[i].focus);
            if (moves[i].focus == countField) {
                EXPECT_EQ(selectionOf(countField), DWORD(MAKELONG(0, 5))) << "the text is selected";
            }
            if (moves[i].focus == nameField) {
                EXPECT_EQ(selectionOf(nameField), DWORD(MAKELONG(0, 3))) << "the text is selected";
            }
            if (i + 1 < std::size(moves))
                moves[i + 1].act();
        });
    run(form, std::move(steps));
}

TEST_F(DialogTest, TheDefaultHandlingOfEnterEscapeCloseAndMnemonics)
{
    struct Case {
        const char* what;
        WORD startFocus;
        std::function<void()> act;
        std::vector<WPARAM> commands; // the buttons pressed (WM_COMMAND, BN_CLICKED) then
        WORD focus = 0;               // where the focus then is, when it matters
    };
    auto enter = [this] { key(VK_RETURN, '\r'); };
    // Turns the letter into its virtual key, which is the upper-case code: 'n' - 'a' + 'A' is 'N'.
    // The character itself is passed in lower case.
    auto alt = [this](char c) { return [this, c] { key(WORD(c - 'a' + 'A'), c, display::ModAlt); }; };
    const Case cases[] = {
        {"Enter presses the default button", nameField, enter, {IDOK}},
        {"Enter on a check box presses the default button", keepBox, enter, {IDOK}},
        {"Enter presses the button DM_SETDEFID names", nameField,
         [&, this] {
             // The answer holds the id in the low word and DC_HASDEFID in the high word. Changing
             // the default must also swap the two button styles, whose type is in the low four
             // bits.
             EXPECT_EQ(SendMessage(record.dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
             SendMessage(record.dialog, DM_SETDEFID, applyButton, 0);
             EXPECT_EQ(SendMessage(record.dialog, DM_GETDEFID, 0, 0), MAKELONG(applyButton, DC_HASDEFID));
             EXPECT_EQ(GetWindowLong(item(applyButton), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
             EXPECT_EQ(GetWindowLong(item(IDOK), GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
             enter();
         },
         {applyButton}},
        {"a disabled default button does nothing", nameField,
         [&, this] {
             EnableWindow(item(IDOK), FALSE);
             enter();
         },
         {}},
        {"Escape cancels", nameField, [this] { key(VK_ESCAPE, '\x1b'); }, {IDCANCEL}},
        {"WM_CLOSE cancels", nameField, [this] { PostMessage(record.dialog, WM_CLOSE, 0, 0); }, {IDCANCEL}},
        {"Alt and a button's mnemonic press it", nameField, alt('a'), {applyButton}},
        {"a disabled button's mnemonic does nothing", nameField, alt('r'), {}, nameField},
        {"a label's mnemonic passes the focus to the field after it", applyButton, alt('n'), {}, nameField},
        {"a label's mnemonic, another label", applyButton, alt('c'), {}, countField},
        {"a label before a disabled field leaves the focus", nameField, alt('l'), {}, nameField},
        {"a letter no control has does nothing", nameField, alt('z'), {}, nameField},
    };
    // Each case opens a dialog of its own, so a default button changed or disabled by one case
    // does not affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(form, {[&, this] {
                       SetDlgItemText(record.dialog, nameField, "abc");
                       SetFocus(item(c.startFocus));
                       // Drops the presses of earlier cases, and comes right before the act so
                       // that only its commands are compared.
                       record.commands.clear();
                       c.act();
                   },
                   [&, this] {
                       // Checked in a second step, because keys and posted messages from the first
                       // are handled only when the loop runs again.
                       EXPECT_EQ(record.commands, c.commands);
                       if (c.focus) {
                           EXPECT_EQ(focusId(), c.focus);
                       }
                       // The selection is checked only where the focus came to the field from
                       // another control, as this is when the dialog manager selects the text.
                       if (c.focus == nameField && c.startFocus != nameField) {
                           EXPECT_EQ(selectionOf(nameField), DWORD(MAKELONG(0, 3))) << "the text is selected";
                       }
                   }});
    }
}

// The push buttons drawn with the default border, [Apply], [OK] and [Cancel]
// of the form, after each way the focus can move: the dialog manager's own
// moves carry the border to a push button they reach; a plain SetFocus or a
// press of the mouse leaves it on the button DM_GETDEFID names, as does the
// focus given back when the dialog is activated again after either; Enter
// presses the button drawn so.
TEST_F(DialogTest, TheDefaultBorderFollowsOnlyTheDialogManagersOwnFocusMoves)
{
    using Step = std::function<void()>;
    auto tab = [this] { key(VK_TAB, '\t'); };
    auto backTab = [this] { key(VK_TAB, '\t', display::ModShift); };
    auto arrow = [this](WORD vk) { return [this, vk] { key(vk); }; };
    auto nextControl = [this](WORD id) {
        // TRUE in lParam makes wParam the handle of the control to go to. With FALSE, wParam is a
        // direction instead, and non-zero means the previous tab stop.
        return [this, id] { SendMessage(record.dialog, WM_NEXTDLGCTL, item(id), TRUE); };
    };
    auto setFocus = [this](WORD id) { return [this, id] { SetFocus(item(id)); }; };
    auto press = [this](WORD id) {
        return [this, id] {
            // Presses the middle of the button, in screen coordinates, found when the step runs
            // because the dialog does not exist when the case is written.
            Rect r = system->user().windows().screenRect(item(id));
            click(r.left + r.width() / 2, r.top + r.height() / 2);
        };
    };
    // Made by `elsewhere` and destroyed by `back`, so a case must use the two as a pair and in
    // that order.
    HWND other = 0;
    Step elsewhere = [&, this] {
        other = CreateWindowEx(0, "Owner", "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, 0, 0, instance, NULL);
        SetActiveWindow(other);
    };
    Step back = [&, this] {
        EXPECT_NE(GetActiveWindow(), record.dialog);
        // The dialog is activated before the other window is destroyed, so the focus comes back
        // through this call and not through the destruction of the active window.
        SetActiveWindow(record.dialog);
        DestroyWindow(other);
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        WORD focus;
        WORD drawnDefault;
        std::vector<WPARAM> commands = {};
    };
    // The focus starts on Name, so two Tabs reach Apply and five reach Keep, by way of Count,
    // Apply, OK and Cancel. The arrows skip the disabled Reset: from Apply, Down reaches OK and
    // Right then Cancel, while Up goes round to Keep.
    const Case cases[] = {
        {"the first focus, on a field", {}, nameField, IDOK},
        {"Tab onto a push button", {tab, tab}, applyButton, applyButton},
        {"Tab on to a check box gives it back", {tab, tab, tab, tab, tab}, keepBox, IDOK},
        {"Shift+Tab onto a push button", {backTab, backTab}, IDCANCEL, IDCANCEL},
        {"an arrow key to the next button of the group", {nextControl(applyButton), arrow(VK_DOWN), arrow(VK_RIGHT)},
         IDCANCEL, IDCANCEL},
        {"an arrow key back round the group to a check box", {nextControl(applyButton), arrow(VK_UP)}, keepBox, IDOK},
        {"an arrow key in a field stays in it", {arrow(VK_DOWN)}, nameField, IDOK},
        {"a mnemonic", {[this] { key('A', 'a', display::ModAlt); }}, applyButton, applyButton, {applyButton}},
        {"WM_NEXTDLGCTL naming a button", {nextControl(IDCANCEL)}, IDCANCEL, IDCANCEL},
        {"WM_NEXTDLGCTL to the previous tab stop",
         {nextControl(keepBox), [this] { SendMessage(record.dialog, WM_NEXTDLGCTL, 1, FALSE); }}, IDCANCEL,
         IDCANCEL},
        {"SetFocus on a push button", {setFocus(applyButton)}, applyButton, IDOK},
        {"SetFocus takes it from the button Tab reached", {nextControl(IDCANCEL), setFocus(applyButton)},
         applyButton, IDOK},
        {"a press on a push button", {press(applyButton)}, applyButton, IDOK, {applyButton}},
        {"WM_NEXTDLGCTL naming the button a press gave the focus", {press(applyButton), nextControl(applyButton)},
         applyButton, applyButton, {applyButton}},
        {"activated again after a press", {press(applyButton), elsewhere, back}, applyButton, IDOK, {applyButton}},
        {"activated again after Tab", {nextControl(IDCANCEL), elsewhere, back}, IDCANCEL, IDCANCEL},
        {"DM_SETDEFID after a SetFocus shows the new default at once",
         {setFocus(applyButton), [this] { SendMessage(record.dialog, DM_SETDEFID, IDCANCEL, 0); }}, applyButton,
         IDCANCEL},
        {"Enter after SetFocus presses the default", {setFocus(applyButton), [this] { key(VK_RETURN, '\r'); }},
         applyButton, IDOK, {IDOK}},
        {"Enter on the button Tab reached presses it", {nextControl(applyButton), [this] { key(VK_RETURN, '\r'); }},
         applyButton, applyButton, {applyButton}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Step> steps = c.steps;
        // Put before the case's own steps, since the log still holds the presses of earlier cases;
        // it also gives the case without steps a clean start.
        steps.insert(steps.begin(), [] { record.commands.clear(); });
        steps.push_back([&, this] {
            EXPECT_EQ(focusId(), c.focus);
            std::vector<WORD> drawn;
            // Collects every one of the three that has the default style, so comparing with a
            // single id fails both when two buttons show the border and when none does. The casts
            // give the list one element type.
            for (WORD id : {WORD(applyButton), WORD(IDOK), WORD(IDCANCEL)})
                if ((GetWindowLong(item(id), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON)
                    drawn.push_back(id);
            EXPECT_EQ(drawn, std::vector<WORD>{c.drawnDefault});
            EXPECT_EQ(record.commands, c.commands);
        });
        run(form, std::move(steps));
    }
}

TEST_F(DialogTest, SpaceOnAFocusedButtonPressesItWhenTheKeyIsReleased)
{
    // Key-down, check and key-up are spread over separate steps, because the button's state
    // changes only once the loop has dispatched the key.
    run(form, {[this] {
                   SetFocus(item(applyButton));
                   record.commands.clear();
                   keyDown(VK_SPACE, ' ');
               },
               [this] {
                   EXPECT_TRUE(record.commands.empty()) << "nothing yet while Space is down";
                   EXPECT_TRUE(SendDlgItemMessage(record.dialog, applyButton, BM_GETSTATE, 0, 0) & 0x0004)
                       << "drawn pushed in";
                   keyUp(VK_SPACE);
               },
               [this] { EXPECT_EQ(record.commands, std::vector<WPARAM>{applyButton}); }});
}

TEST_F(DialogTest, TheMessageFilterHookSeesEveryMessageOfModalLoopsFirstAndNeverTheProgramsOwnLoop)
{
    ASSERT_EQ(SetWindowsHook(WH_MSGFILTER, filterHook), nullptr);
    run(form, {[this] {
                   // Forgets what the hook saw while the dialog was opening, so the exact key
                   // sequence below starts with Escape.
                   filtered.clear();
                   PostMessage(record.dialog, WM_USER + 5, 7, 0);
                   key(VK_ESCAPE, '\x1b');
                   type("a");
               },
               [this] {
                   HWND field = item(nameField);
                   const std::vector<Filtered> keys = {
                       {MSGF_DIALOGBOX, WM_KEYDOWN, VK_ESCAPE, field}, {MSGF_DIALOGBOX, WM_KEYUP, VK_ESCAPE, field},
                       {MSGF_DIALOGBOX, WM_KEYDOWN, 'A', field},       {MSGF_DIALOGBOX, WM_CHAR, 'a', field},
                       {MSGF_DIALOGBOX, WM_KEYUP, 'A', field},
                   };
                   EXPECT_EQ(keysFiltered(), keys);
                   // Looked up by itself, as the hook also sees messages other than keys and their
                   // place between the keys is not what is tested.
                   EXPECT_NE(std::find(filtered.begin(), filtered.end(),
                                       Filtered{MSGF_DIALOGBOX, WM_USER + 5, 7, record.dialog}),
                             filtered.end())
                       << "a posted message goes through the hook too";
                   EXPECT_TRUE(record.commands.empty()) << "the hook consumed Escape";
                   EXPECT_EQ(textOf(record.dialog, nameField), "a") << "what the hook let through was handled";
               }});

    // The program's own loop.
    filtered.clear();
    // This loop calls no filter, so the message must arrive and be dispatched without the hook
    // being told.
    PostMessage(owner, WM_USER + 6, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_USER + 6));
    DispatchMessage(&msg);
    EXPECT_TRUE(filtered.empty());

    // A message box's loop: Escape is consumed, so Enter's OK ends it.
    whenIdle([this] {
        // Both keys are queued in one step. If Escape got through, the box would end with IDCANCEL
        // before Enter was reached, so IDOK proves that it was consumed.
        key(VK_ESCAPE, '\x1b');
        key(VK_RETURN, '\r');
    });
    EXPECT_EQ(MessageBox(owner, "Go on?", "Question", MB_OKCANCEL), IDOK);
    std::vector<Filtered> keys = keysFiltered();
    ASSERT_FALSE(keys.empty());
    // The log was emptied before the program's own loop and stayed empty, so its first key comes
    // from the message box, which reports the same code as a dialog.
    EXPECT_EQ(keys.front().code, MSGF_DIALOGBOX);
    EXPECT_EQ(keys.front().wParam, WPARAM(VK_ESCAPE));
    EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, filterHook));
}

TEST_F(DialogTest, AGreyedCloseInTheDialogsSystemMenuStopsAltF4UntilTheMenuIsRestored)
{
    // Counts the SC_CLOSE requests that reached the dialog procedure, whether or not the dialog
    // acted on them.
    auto sysCommands = [] {
        int n = 0;
        for (const Seen& s : record.messages)
            n += s.message == WM_SYSCOMMAND && s.wParam == SC_CLOSE;
        return n;
    };
    run(form, {[this] {
                   HMENU menu = GetSystemMenu(record.dialog, FALSE);
                   ASSERT_NE(menu, 0);
                   EXPECT_EQ(GetSystemMenu(record.dialog, FALSE), menu) << "the window's own copy, kept";
                   // The answer is the item's former state, so MF_ENABLED also shows that Close
                   // was available until now.
                   EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED), MF_ENABLED);
                   record.commands.clear();
                   key(VK_F4, 0, display::ModAlt);
                   // A second request that does not come from the keyboard, so the next step
                   // expects two: one from Alt+F4 and this one. Both must be stopped by the greyed
                   // item.
                   PostMessage(record.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
               },
               [&, this] {
                   EXPECT_EQ(sysCommands(), 2) << "Alt+F4 asked for SC_CLOSE";
                   EXPECT_TRUE(record.commands.empty()) << "but Close is greyed";
                   // TRUE throws away the window's changed copy and brings back the standard menu,
                   // and the answer is 0 rather than a handle. The Alt+F4 after it must therefore
                   // end as a press of Cancel.
                   EXPECT_EQ(GetSystemMenu(record.dialog, TRUE), 0);
                   key(VK_F4, 0, display::ModAlt);
               },
               [this] { EXPECT_EQ(record.commands, std::vector<WPARAM>{IDCANCEL}) << "Close works again"; }});
}

// Where no control lies, a dialog and the help viewer show the window colour.
TEST_F(DialogTest, ADialogAndTheHelpViewerShowTheWindowColourBetweenTheirControls)
{
    auto pixelAt = [this](HWND hwnd, int x, int y) { // client coordinates
        POINT p{SHORT(x), SHORT(y)};
        ClientToScreen(hwnd, &p);
        RECT top;
        GetWindowRect(hwnd, &top);
        // The surface starts at the window's corner, frame included, so the point goes through
        // screen coordinates. In the form, client (2, 2) is (6, 26) on the surface, left of all
        // its controls, which start at x = 6.
        return surfaceOf(hwnd).at(p.x - top.left, p.y - top.top);
    };
    const Pixel window = gdi::fromColorRef(GetSysColor(COLOR_WINDOW));
    // The owner's background is black, so a window colour of black could not be told from a dialog
    // that left its background unpainted.
    ASSERT_NE(window, gdi::fromColorRef(RGB(0, 0, 0)));
    run(form, {[&] { EXPECT_EQ(pixelAt(record.dialog, 2, 2), window); }});

    ASSERT_TRUE(WinHelp(owner, "saver.hlp", HELP_INDEX, 0));
    settle();
    HWND viewer = FindWindow("HelpViewer", NULL);
    ASSERT_NE(viewer, 0);
    EXPECT_EQ(pixelAt(viewer, 2, 2), window);
}

TEST_F(DialogTest, DialogItemFunctionsReadNumbersAndButtonChecks)
{
    struct Number {
        const char* text;
        std::optional<UINT> value; // nullopt: not a number
    };
    const Number numbers[] = {
        {"42", 42u},  {"  7 ", 7u},      {"0", 0u},         {"65535", 65535u}, {"", std::nullopt},
        {"abc", std::nullopt}, {"12a", std::nullopt}, {"65536", std::nullopt}, {"-1", std::nullopt},
        {"1 2", std::nullopt}, {"0x10", std::nullopt},
    };
    // However long the text, all of it is read.
    const std::string farTail = "5" + std::string(62, ' ') + "x", farNumber = std::string(63, ' ') + "7";
    run(form, {[&, this] {
        HWND d = record.dialog;
        for (const Number& n : numbers) {
            SCOPED_TRACE(std::string("\"") + n.text + "\"");
            SetDlgItemText(d, countField, n.text);
            // Neither TRUE nor FALSE, so a call that failed to write its verdict would be noticed
            // in both kinds of case.
            BOOL translated = 2;
            UINT value = GetDlgItemInt(d, countField, &translated, FALSE);
            EXPECT_EQ(translated, n.value ? TRUE : FALSE);
            if (n.value) {
                EXPECT_EQ(value, *n.value);
            }
        }
        // Both texts are 64 characters long, one more than a 64-byte buffer can hold with its
        // zero. Cut there, the first would lose its "x" and read as 5, and the second would lose
        // its "7" and be no number.
        for (const auto& [text, expected] : {std::pair{farTail, FALSE}, std::pair{farNumber, TRUE}}) {
            SetDlgItemText(d, countField, text.c_str());
            BOOL translated = 2;
            UINT value = GetDlgItemInt(d, countField, &translated, FALSE);
            EXPECT_EQ(translated, expected) << text.size() << " characters";
            EXPECT_EQ(value, expected ? 7u : 0u);
        }
        SetDlgItemInt(d, countField, 65535, FALSE);
        EXPECT_EQ(textOf(d, countField), "65535");
        // The same value is written as signed here, so the field shows a minus sign, and reading
        // it back with the signed flag must give the same bits.
        SetDlgItemInt(d, countField, UINT(-3), TRUE);
        EXPECT_EQ(textOf(d, countField), "-3");
        BOOL translated = FALSE;
        EXPECT_EQ(GetDlgItemInt(d, countField, &translated, TRUE), UINT(-3));
        EXPECT_TRUE(translated);

        CheckDlgButton(d, keepBox, 1);
        EXPECT_EQ(IsDlgButtonChecked(d, keepBox), 1u);
        CheckDlgButton(d, keepBox, 0);
        EXPECT_EQ(IsDlgButtonChecked(d, keepBox), 0u);

        EXPECT_EQ(GetDlgItem(d, 999), 0);
        EXPECT_EQ(SendDlgItemMessage(d, 999, WM_GETTEXTLENGTH, 0, 0), 0);
        // `translated` is still TRUE from the signed read above, so the FALSE expected next must
        // have been written by this call for the id that does not exist.
        EXPECT_EQ(GetDlgItemInt(d, 999, &translated, FALSE), 0u);
        EXPECT_FALSE(translated);
    }});
}

} // namespace
