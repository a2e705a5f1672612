// The spin-arrow control in a small parent window of the test's own, on the
// headless screen with the virtual clock: what the parent is told and when,
// the highlight the user sees, the painted face, and the value stepping.
#include "arrowctl/arrowctl.h"
#include "saver.h"

#include "kernel/kernel.h"
#include "support/platform_fixture.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace lumen;
using namespace lumen::test;

namespace {

using display::MouseButton;

// Drives the spin-arrow control with simulated mouse input and compares what it does with exact
// expectations. The fixture builds a parent window whose procedure appends the control's
// WM_VSCROLL messages to a global list, stamped with the virtual clock. The input helpers inject
// an event and then let the message loop settle, so a test can look at the list, the capture, the
// timers and the pixels straight afterwards. SetUp has to reset the globals and set the clock
// pointer before the windows exist, and has to take the picture of the untouched face that
// highlight() later compares against.
struct Notice {
    WPARAM code;
    Tick at;
    WORD id;
    HWND from;
    friend bool operator==(const Notice&, const Notice&) = default;
};

// GoogleTest prints a failed comparison through this operator. It has to stay in the namespace of
// Notice, because the lookup goes by the argument's type.
std::ostream& operator<<(std::ostream& out, const Notice& n)
{
    return out << "code " << n.code << " at " << n.at << " from " << n.from << " id " << n.id;
}

// A window procedure is a plain function with no fixture to reach, so what it records goes into a
// global. SetUp empties the list, and some tests empty it again between cases.
std::vector<Notice> notices;
// Points at the fixture's clock. parentProc reads it without a null check, so it must be set
// before a parent window can be sent WM_VSCROLL.
const VirtualClock* noticeClock = nullptr;

LRESULT CALLBACK parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_VSCROLL) {
        // The parent finds the sender in lParam: the low word is the control's id, the high word
        // its window handle. With id 41, LOWORD gives 41 and HIWORD gives the handle that notice()
        // expects.
        notices.push_back({wParam, noticeClock->now(), LOWORD(lParam), HWND(HIWORD(lParam))});
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// Keeps the codes in the order they came and drops time, id and sender, for tests where just the
// sequence matters.
std::vector<WPARAM> codesOf(const std::vector<Notice>& list)
{
    std::vector<WPARAM> out;
    for (const Notice& n : list)
        out.push_back(n.code);
    return out;
}

// The grey the control's face is expected to have. The pixel tests compare for equality, so a near
// shade counts as different.
constexpr Pixel face = rgb(192, 192, 192);
constexpr Pixel black = rgb(0, 0, 0);
// Given to each control that makeControl creates. The repeat test also expects the control's timer
// to carry this number.
constexpr WORD controlId = 41;

// Other stands for a state a correct highlight never shows: both halves inverted, a half inverted
// in part, or a changed middle row.
enum class Shown { None, Upper, Lower, Other };

// The tests compare these names instead of the enum values, so a failure reads as words. The
// results are string literals and stay valid after the call.
const char* nameOf(Shown s)
{
    switch (s) {
    case Shown::None: return "no half";
    case Shown::Upper: return "the upper half";
    case Shown::Lower: return "the lower half";
    default: return "something else";
    }
}

// The parent is a borderless popup at the screen's origin, so its client coordinates are also
// screen coordinates. The control covers columns 50 to 64 and rows 100 to 114.
class Arrow : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        saverInstance = GetModuleHandle(NULL);
        // The control keeps the state of a press in globals that outlive a test. Without this
        // reset, a test that stopped in the middle of a press would hand its button, rectangles
        // and highlight to the next one.
        arrowButton = 0;
        arrowParent = 0;
        arrowUpperHalf = arrowLowerHalf = RECT{};
        arrowHighlight = ARROW_NOHALF;
        arrowRepeatInstance = NULL;
        notices.clear();
        // Comes before the windows are created, since their procedure reads the clock through this
        // pointer.
        noticeClock = &clock;

        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // control that was not registered.
        ASSERT_TRUE(RegisterArrowControl(saverInstance));
        ASSERT_TRUE(registerClass("ArrowParent", parentProc, HBRUSH(GetStockObject(BLACK_BRUSH))));
        parent = CreateWindow("ArrowParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, 0, 0, saverInstance, NULL);
        control = makeControl("cpArrow", parent, 50, 100, 15, 15);
        ASSERT_NE(control, 0);
        // Lets the first paint happen before the snapshot. Otherwise `painted` would hold pixels
        // from before the face was drawn, and highlight() would misjudge each later comparison.
        settle();
        painted = snapshot();
        // Gives the tests a round starting time: a press right after SetUp is stamped 1000, and
        // its first repeat is due at 1200.
        clock.advanceTo(1000);
    }

    // For a child window the menu argument of CreateWindow carries the control's id. The position
    // is relative to the owner's client area.
    HWND makeControl(LPCSTR className, HWND owner, int x, int y, int width, int height)
    {
        return CreateWindow(className, "", WS_CHILD | WS_VISIBLE, x, y, width, height, owner, HMENU(controlId),
                            saverInstance, NULL);
    }

    void press(int x, int y, MouseButton which = MouseButton::Left, std::uint8_t modifiers = 0)
    {
        // Moves the pointer there first, because the highlight and the repeats follow the
        // pointer's place. The button event alone is sent by tests that want the pointer left
        // where it is.
        mouseMove(x, y);
        mouse(display::InputEvent::Kind::ButtonDown, x, y, which, modifiers);
        settle();
    }

    void release(int x, int y, MouseButton which = MouseButton::Left)
    {
        mouse(display::InputEvent::Kind::ButtonUp, x, y, which, 0);
        settle();
    }

    void moveTo(int x, int y)
    {
        mouseMove(x, y);
        settle();
    }

    // Lets the clock run to `t`, firing every timer due on the way.
    void runUntil(Tick t)
    {
        // Steps from one due time to the next, so that a handler reads the clock at the moment its
        // timer was due. From 1199 to 1400 the clock stops at 1200, 1250, 1300, 1350 and 1400; one
        // jump to 1400 would stamp whatever ran with 1400.
        for (;;) {
            settle();
            std::optional<Tick> next = system->user().timers().nextDue();
            // A timer due exactly at `t` still fires, which lets a test run until 1200 and expect
            // the notice of 1200.
            if (!next || *next > t)
                break;
            clock.advanceTo(*next);
        }
        // Covers the rest of the way when no timer is due at `t` itself, so that the clock reads
        // `t` afterwards in either case.
        clock.advanceTo(t);
        settle();
    }

    // The notices that came after the first `from`.
    std::vector<Notice> since(std::size_t from) const
    {
        // The clamp makes a `from` beyond the end give an empty list. A test that got too few
        // notices then fails its comparison instead of reading past the vector.
        return {notices.begin() + std::ptrdiff_t(std::min(from, notices.size())), notices.end()};
    }

    // Builds the expected record for the fixture's own control, so comparing it also checks the id
    // and the sender.
    Notice notice(WPARAM code, Tick at) const { return {code, at, controlId, control}; }

    // Reads the control's rectangle row by row from a surface addressed in screen coordinates.
    // Right and bottom are exclusive, so a 15 x 15 control gives 225 pixels, with column x of row
    // y at index y * 15 + x.
    std::vector<Pixel> snapshot()
    {
        RECT r;
        GetWindowRect(control, &r);
        const Surface& s = surfaceOf(control);
        std::vector<Pixel> out;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                out.push_back(s.at(x, y));
        return out;
    }

    // The colour a pixel of colour `c` shows once inverted: on a screen with
    // a system palette, the colour of the entry that mirrors c's.
    Pixel inverted(Pixel c) const
    {
        const gdi::SystemPalette& palette = system->gdi().systemPalette();
        if (!palette.paletteDevice())
            return palette.inverse(c);
        // On a palette device the inversion works on entry numbers, not on colours: find the
        // colour's entry, mirror the number, and look up the colour there. The colour must be one
        // of the palette's, or the search ends past the last entry.
        auto entry = std::find(palette.colors().begin(), palette.colors().end(), c) - palette.colors().begin();
        return palette.colors()[palette.inverse(Pixel(entry))];
    }

    // Which half of the 15 x 15 control shows inverted against its face.
    Shown highlight()
    {
        std::vector<Pixel> now = snapshot();
        // Tells whether all rows from `from` up to but not including `to` are inverted, or all
        // untouched, against `painted`. The parameter hides the method of the same name, hence the
        // explicit this.
        auto rows = [&](int from, int to, bool inverted) {
            for (int y = from; y < to; ++y)
                for (int x = 0; x < 15; ++x) {
                    std::size_t i = std::size_t(y * 15 + x);
                    if (now[i] != (inverted ? this->inverted(painted[i]) : painted[i]))
                        return false;
                }
            return true;
        };
        // Row 7 is the divider and belongs to neither half, so it has to look untouched whatever
        // is highlighted.
        if (!rows(7, 8, false))
            return Shown::Other;
        bool upper = rows(0, 7, true), lower = rows(8, 15, true);
        // A half that is not wholly inverted must be wholly untouched. A single stray pixel
        // therefore gives Other and is not passed off as no highlight.
        if (!upper && !rows(0, 7, false))
            return Shown::Other;
        if (!lower && !rows(8, 15, false))
            return Shown::Other;
        if (upper && lower)
            return Shown::Other;
        return upper ? Shown::Upper : lower ? Shown::Lower : Shown::None;
    }

    // The state after a finished press: no tracked button, no capture, no timer in the whole
    // system, no procedure instance still allocated and no inverted half. A release that skipped
    // one of these clean-ups fails here.
    void expectIdle()
    {
        EXPECT_EQ(arrowButton, 0);
        EXPECT_EQ(GetCapture(), 0);
        EXPECT_TRUE(system->user().timers().all().empty());
        EXPECT_EQ(system->kernel().procInstances().live(), 0);
        EXPECT_STREQ(nameOf(highlight()), nameOf(Shown::None));
    }

    HWND parent = 0;
    HWND control = 0;
    std::vector<Pixel> painted;
};

// Points over the control at screen (50..64, 100..114).
constexpr int centreX = 57;
// The control's top is at 100, so these heights are its rows 3, 7 and 11: inside the upper half
// (rows 0 to 6), on the divider, and inside the lower half (rows 8 to 14).
constexpr int upperY = 103;
constexpr int middleY = 107;
constexpr int lowerY = 111;

// A press notifies at once, waits 200 ms, then repeats every 50 ms. The total of seven is one
// notice at the press, five repeats from 1200 to 1400, and the end notice at 1410.
TEST_F(Arrow, ALeftPressOnTheUpperHalfRepeatsUntilItsRelease)
{
    press(centreX, upperY);
    EXPECT_EQ(notices, (std::vector<Notice>{notice(SB_LINEUP, 1000)}));
    EXPECT_STREQ(nameOf(highlight()), nameOf(Shown::Upper));
    EXPECT_EQ(GetCapture(), control);
    ASSERT_EQ(system->user().timers().all().size(), 1u);
    EXPECT_EQ(system->user().timers().all().front().id, controlId) << "the repeat's timer has the control's id";

    runUntil(1199);
    EXPECT_EQ(notices.size(), 1u) << "no repeat before 200 ms";
    runUntil(1400);
    EXPECT_EQ(since(1), (std::vector<Notice>{notice(SB_LINEUP, 1200), notice(SB_LINEUP, 1250),
                                             notice(SB_LINEUP, 1300), notice(SB_LINEUP, 1350),
                                             notice(SB_LINEUP, 1400)}));

    // The next repeat would be due at 1450, so the clock can go to 1410 directly without passing a
    // timer.
    clock.advanceTo(1410);
    release(centreX, upperY);
    EXPECT_EQ(since(6), (std::vector<Notice>{notice(SB_ENDSCROLL, 1410)}));
    expectIdle();
    runUntil(2000);
    EXPECT_EQ(notices.size(), 7u) << "the repeats stop with the release";
}

TEST_F(Arrow, TheRightButtonsRepeatsAndTheHighlightFollowTheCursor)
{
    // The right button sends the page codes where the left one sends the line codes. The timing is
    // the same.
    press(centreX, lowerY, MouseButton::Right);
    EXPECT_EQ(codesOf(notices), (std::vector<WPARAM>{SB_PAGEDOWN}));
    EXPECT_STREQ(nameOf(highlight()), nameOf(Shown::Lower));
    runUntil(1200);
    EXPECT_EQ(since(1), (std::vector<Notice>{notice(SB_PAGEDOWN, 1200)}));

    clock.advanceTo(1210);
    moveTo(centreX, upperY);
    EXPECT_STREQ(nameOf(highlight()), nameOf(Shown::Upper));
    EXPECT_EQ(notices.size(), 2u) << "moving sends nothing";
    // The tick of 1250 reports the half under the pointer at that moment, so the code changes from
    // page down to page up without a new press.
    runUntil(1250);
    EXPECT_EQ(since(2), (std::vector<Notice>{notice(SB_PAGEUP, 1250)}));

    // Over neither half, the middle row or well away from the control, the
    // highlight goes and the ticks send nothing, though the timer runs on.
    moveTo(centreX, middleY);
    EXPECT_STREQ(nameOf(highlight()), nameOf(Shown::None));
    runUntil(1300);
    // This point lies outside the control, which still learns of the move because it holds the
    // capture.
    moveTo(150, 20);
    EXPECT_STREQ(nameOf(highlight()), nameOf(Shown::None));
    runUntil(1350);
    // The ticks of 1300 and 1350 passed in silence, so the count is still the three of 1000, 1200
    // and 1250. The timer itself has to survive, or the tick of 1400 below would not come.
    EXPECT_EQ(notices.size(), 3u);
    EXPECT_EQ(system->user().timers().all().size(), 1u);

    moveTo(centreX, lowerY);
    EXPECT_STREQ(nameOf(highlight()), nameOf(Shown::Lower));
    runUntil(1400);
    EXPECT_EQ(since(3), (std::vector<Notice>{notice(SB_PAGEDOWN, 1400)}));
    release(centreX, lowerY, MouseButton::Right);
    EXPECT_EQ(since(4), (std::vector<Notice>{notice(SB_ENDSCROLL, 1400)}));
    expectIdle();
}

// A paint still to come when the press arrives draws the face under the
// highlight, not over it, and the release takes the highlight away again.
TEST_F(Arrow, APaintPendingAtThePressKeepsTheHighlightRight)
{
    // Counted before the paint, so that a pen or brush created for it and not deleted shows as a
    // difference at the end.
    std::size_t objects = system->gdi().liveObjects();
    // Marks the control for painting without painting it yet, so the paint is still outstanding
    // when the press is handled.
    InvalidateRect(control, NULL, TRUE);
    press(centreX, upperY);
    EXPECT_STREQ(nameOf(highlight()), nameOf(Shown::Upper));
    release(centreX, upperY);
    expectIdle();
    EXPECT_EQ(system->gdi().liveObjects(), objects) << "painting leaves no pens or brushes behind";
}

TEST_F(Arrow, TheMiddleRowOfAFifteenPixelControlBelongsToNeitherHalf)
{
    RECT r;
    GetWindowRect(control, &r);
    // The row numbers in the loop assume this position, so the test stops here if it does not
    // hold.
    ASSERT_EQ(r.top, 100);
    ASSERT_EQ(r.bottom, 115);
    for (int y = 100; y <= 114; ++y) {
        SCOPED_TRACE("row " + std::to_string(y));
        notices.clear();
        // The clock stands still between press and release, so no repeat can slip in between the
        // expected codes.
        press(centreX, y);
        Shown expected = y < 107 ? Shown::Upper : y > 107 ? Shown::Lower : Shown::None;
        EXPECT_STREQ(nameOf(highlight()), nameOf(expected));
        release(centreX, y);
        // A press on the middle row is tracked although it sends no step, so its release still
        // sends the end notice.
        std::vector<WPARAM> codes = y < 107   ? std::vector<WPARAM>{SB_LINEUP, SB_ENDSCROLL}
                                    : y > 107 ? std::vector<WPARAM>{SB_LINEDOWN, SB_ENDSCROLL}
                                              : std::vector<WPARAM>{SB_ENDSCROLL};
        EXPECT_EQ(codesOf(notices), codes);
        expectIdle();
    }

    // A press on the middle row repeats once the cursor reaches a half.
    notices.clear();
    // The repeat delay counts from the press, not from reaching a half. The tick of 2200 finds the
    // pointer on the middle row and sends nothing; the one of 2250 finds it on the lower half.
    clock.advanceTo(2000);
    press(centreX, middleY);
    runUntil(2200);
    EXPECT_TRUE(notices.empty());
    moveTo(centreX, lowerY);
    runUntil(2250);
    EXPECT_EQ(notices, (std::vector<Notice>{notice(SB_LINEDOWN, 2250)}));
    release(centreX, lowerY);
    expectIdle();
}

TEST_F(Arrow, ShiftWithAPressJumpsAtOnceAndTheReleaseSendsNothing)
{
    struct Case {
        MouseButton which;
        int y;
        WPARAM jump;
        Shown half;
    };
    for (Case c : {Case{MouseButton::Left, lowerY, SB_BOTTOM, Shown::Lower},
                   Case{MouseButton::Right, upperY, SB_THUMBPOSITION, Shown::Upper}}) {
        SCOPED_TRACE(c.jump);
        notices.clear();
        press(centreX, c.y, c.which, display::ModShift);
        // Both notices carry the time of the press: the jump and its end notice come together,
        // which is why the release has nothing left to send.
        EXPECT_EQ(notices, (std::vector<Notice>{notice(c.jump, clock.now()), notice(SB_ENDSCROLL, clock.now())}));
        EXPECT_STREQ(nameOf(highlight()), nameOf(c.half));
        EXPECT_EQ(GetCapture(), control);
        EXPECT_TRUE(system->user().timers().all().empty()) << "a jump does not repeat";

        // Well past the 200 ms after which an ordinary press would have begun to repeat.
        runUntil(clock.now() + 500);
        EXPECT_EQ(notices.size(), 2u);
        EXPECT_STREQ(nameOf(highlight()), nameOf(c.half)) << "the half stays highlighted until the release";
        release(centreX, c.y, c.which);
        EXPECT_EQ(notices.size(), 2u) << "the release of a jump sends nothing";
        expectIdle();
    }
}

TEST_F(Arrow, TheOtherButtonChangesNothingDuringATrackedPress)
{
    press(centreX, upperY);
    clock.advanceTo(1100);
    // Sent without press(), which would first move the pointer to the lower half and change the
    // highlight by itself. Here the other button's event alone names the lower half, and the
    // highlight has to stay.
    mouse(display::InputEvent::Kind::ButtonDown, centreX, lowerY, MouseButton::Right, 0);
    settle();
    EXPECT_EQ(codesOf(notices), (std::vector<WPARAM>{SB_LINEUP}));
    mouse(display::InputEvent::Kind::ButtonUp, centreX, lowerY, MouseButton::Right, 0);
    settle();
    EXPECT_EQ(codesOf(notices), (std::vector<WPARAM>{SB_LINEUP}));
    // The control remembers a press by its button-down message, so this shows that the left button
    // is still the tracked one.
    EXPECT_EQ(arrowButton, WM_LBUTTONDOWN);
    EXPECT_EQ(GetCapture(), control);
    EXPECT_STREQ(nameOf(highlight()), nameOf(Shown::Upper));

    moveTo(centreX, upperY);
    runUntil(1200);
    EXPECT_EQ(since(1), (std::vector<Notice>{notice(SB_LINEUP, 1200)})) << "the left press repeats as before";
    release(centreX, upperY);
    EXPECT_EQ(since(2), (std::vector<Notice>{notice(SB_ENDSCROLL, 1200)}));
    expectIdle();
}

TEST_F(Arrow, ThePointerOverTheControlShowsTheArrow)
{
    moveTo(10, 10); // over the parent, whose class has no cursor of its own
    // Clears the cursor, so that the arrow found below must have been set by the move onto the
    // control and cannot be left from before.
    SetCursor(0);
    moveTo(centreX, upperY);
    // SetCursor returns the cursor it replaces, which makes this a way of reading the current one.
    EXPECT_EQ(SetCursor(0), LoadCursor(0, IDC_ARROW));
}

TEST_F(Arrow, ADoubleClickIsTwoPressesUnlessTheClassAsksForDoubleClicks)
{
    EXPECT_FALSE(RegisterArrowControl(saverInstance)) << "the class is registered once";
    // Windows sends double-click messages just to classes with CS_DBLCLKS. Giving the control's
    // own procedure to a second class with that style reaches its double-click handling.
    ASSERT_TRUE(registerClass("cpArrowDoubleClicks", ARROWCONTROLPROC, 0, CS_DBLCLKS));
    HWND doubleClicks = makeControl("cpArrowDoubleClicks", parent, 100, 100, 15, 15);
    settle();

    struct Case {
        HWND target;
        MouseButton button;
        std::vector<WPARAM> codes;
    };
    // With double clicks on, the second press acts like a press with Shift: it jumps and sends its
    // end notice at once. The four codes are thus press, release, jump and end.
    for (const Case& c : {Case{control, MouseButton::Left, {SB_LINEUP, SB_ENDSCROLL, SB_LINEUP, SB_ENDSCROLL}},
                          Case{doubleClicks, MouseButton::Left, {SB_LINEUP, SB_ENDSCROLL, SB_TOP, SB_ENDSCROLL}},
                          Case{doubleClicks, MouseButton::Right,
                               {SB_PAGEUP, SB_ENDSCROLL, SB_THUMBPOSITION, SB_ENDSCROLL}}}) {
        RECT r;
        GetWindowRect(c.target, &r);
        notices.clear();
        // Keeps the first click of a case from pairing with the last click of the case before into
        // a double click.
        clock.advanceTo(clock.now() + 1000);
        click(r.left + 7, r.top + 3, c.button);
        click(r.left + 7, r.top + 3, c.button);
        settle();
        EXPECT_EQ(codesOf(notices), c.codes);
        expectIdle();
    }
}

TEST_F(Arrow, TheFaceIsTheButtonFaceWithADividerAndTwoFilledArrows)
{
    std::string shown;
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 15; ++x) {
            Pixel p = painted[std::size_t(y * 15 + x)];
            // Any third colour shows as a question mark, so a wrong shade cannot pass for face or
            // arrow.
            shown += p == face ? '.' : p == black ? '#' : '?';
        }
        shown += '\n';
    }
    EXPECT_EQ(shown,
              "...............\n"
              ".......#.......\n"
              "......###......\n"
              ".....#####.....\n"
              "....#######....\n"
              "...#########...\n"
              "...............\n"
              "###############\n"
              "...............\n"
              "...#########...\n"
              "....#######....\n"
              ".....#####.....\n"
              "......###......\n"
              ".......#.......\n"
              "...............\n");

    // Stretched three times across and twice down: the arrows' pen grows to
    // three pixels, the divider stays one pixel of the default pen.
    HWND wide = makeControl("cpArrow", parent, 100, 20, 45, 30);
    settle();
    const Surface& s = surfaceOf(wide);
    // Turns coordinates within the wide control into screen coordinates; the control's corner is
    // at (100, 20).
    auto at = [&](int x, int y) { return s.at(100 + x, 20 + y); };
    auto rowIs = [&](int y, Pixel p) {
        for (int x = 0; x < 45; ++x)
            if (at(x, y) != p)
                return false;
        return true;
    };
    // Grid row 7 starts at pixel row 7 * 2 = 14. Row 15 also belongs to it but has to show the
    // face, because the divider is not thickened.
    EXPECT_TRUE(rowIs(14, black)) << "the divider on grid row 7";
    for (int y : {0, 12, 13, 15, 16, 29})
        EXPECT_TRUE(rowIs(y, face)) << "row " << y;
    struct Probe {
        int x, y;
        Pixel expected;
    };
    // The points come from the 15 x 15 grid, three pixels across and two down to a cell. The upper
    // arrow's tip in column 7, row 1 is (21, 2), and (12, 10) is column 4, row 5, inside the
    // arrow; (11, 6) lies just outside its slope.
    for (Probe p : {Probe{21, 2, black}, Probe{21, 7, black}, Probe{12, 10, black}, Probe{30, 10, black},
                    Probe{21, 26, black}, Probe{21, 22, black}, Probe{12, 18, black}, Probe{30, 18, black},
                    Probe{11, 6, face}, Probe{31, 6, face}, Probe{11, 22, face}, Probe{31, 22, face},
                    Probe{4, 10, face}, Probe{40, 18, face}, Probe{21, 0, face}}) {
        EXPECT_EQ(at(p.x, p.y), p.expected) << "at " << p.x << "," << p.y;
    }
}

TEST_F(Arrow, MakeArrowWidthOddWidensAnEvenControlByOnePixel)
{
    // This parent does not start at the screen's origin, so parent and screen coordinates differ.
    // A control at (10, 20) has its corner at (110, 70); a resize that mistook one kind for the
    // other would move it.
    HWND other = CreateWindow("ArrowParent", "", WS_POPUP | WS_VISIBLE, 100, 50, 80, 80, 0, 0, saverInstance, NULL);
    struct Case {
        int width;
        SHORT result;
        int widthAfter;
    };
    // The result tells whether the width was odd already: 14 gives 0 and grows to 15, while 15
    // gives 1 and stays.
    for (Case c : {Case{14, 0, 15}, Case{15, 1, 15}}) {
        SCOPED_TRACE(c.width);
        HWND w = makeControl("cpArrow", other, 10, 20, c.width, 15);
        EXPECT_EQ(MakeArrowWidthOdd(w), c.result);
        RECT r;
        GetWindowRect(w, &r);
        EXPECT_EQ(r.left, 110);
        EXPECT_EQ(r.top, 70);
        EXPECT_EQ(r.right - r.left, c.widthAfter);
        EXPECT_EQ(r.bottom - r.top, 15);
        DestroyWindow(w);
    }
}

TEST_F(Arrow, StepArrowValueStepsOrJumpsAndHoldsTheLimits)
{
    // The steps are signed amounts to be added, so the down steps are negative: a value of 50 with
    // the step -1 becomes 49.
    const ArrowStepRecord usual = {1, -1, 10, -10, 100, 0, 80, 20, 0xEE};
    // With the limits crossed, the order of the checks shows. The maximum comes first, so 7 is
    // above 5 and becomes 5; 3 is not above 5 but is below 10, and becomes 10.
    const ArrowStepRecord crossed = {1, -1, 10, -10, 5, 10, 80, 20, 0xEE}; // minValue above maxValue
    const ArrowStepRecord big = {30000, -1, 10, -10, 100, 0, 80, 20, 0xEE};
    const ArrowStepRecord full = {1, -1, 10, -10, 32767, -32768, 80, 20, 0xEE};
    struct Case {
        const char* name;
        const ArrowStepRecord& record;
        WORD code;
        SHORT value;
        SHORT expected;
        BYTE status;
    };
    // The status tells whether a limit had to correct the value, not whether the value equals one:
    // 99 stepping to 100 is within, 100 stepping to 101 is brought back and reports the maximum.
    // Codes that do not step still have the limits applied, so 150 becomes 100 even with 0xFFFF.
    const Case cases[] = {
        {"line up", usual, SB_LINEUP, 50, 51, ARROW_WITHIN},
        {"line up to the maximum", usual, SB_LINEUP, 99, 100, ARROW_WITHIN},
        {"line up at the maximum", usual, SB_LINEUP, 100, 100, ARROW_ATMAX},
        {"line down", usual, SB_LINEDOWN, 50, 49, ARROW_WITHIN},
        {"line down at the minimum", usual, SB_LINEDOWN, 0, 0, ARROW_ATMIN},
        {"page up past the maximum", usual, SB_PAGEUP, 95, 100, ARROW_ATMAX},
        {"page down", usual, SB_PAGEDOWN, 50, 40, ARROW_WITHIN},
        {"page down past the minimum", usual, SB_PAGEDOWN, 5, 0, ARROW_ATMIN},
        {"up jump", usual, SB_THUMBPOSITION, 3, 80, ARROW_WITHIN},
        {"down jump", usual, SB_THUMBTRACK, 3, 20, ARROW_WITHIN},
        {"top", usual, SB_TOP, 3, 100, ARROW_WITHIN},
        {"bottom", usual, SB_BOTTOM, 3, 0, ARROW_WITHIN},
        {"end", usual, SB_ENDSCROLL, 50, 50, ARROW_WITHIN},
        {"end above the limits", usual, SB_ENDSCROLL, 150, 100, ARROW_ATMAX},
        {"end below the limits", usual, SB_ENDSCROLL, -5, 0, ARROW_ATMIN},
        {"a code above 8", usual, 9, 50, 50, ARROW_WITHIN},
        {"the highest code", usual, 0xFFFF, 150, 100, ARROW_ATMAX},
        {"crossed limits, above the maximum", crossed, SB_ENDSCROLL, 7, 5, ARROW_ATMAX},
        {"crossed limits, below the minimum", crossed, SB_ENDSCROLL, 3, 10, ARROW_ATMIN},
        {"crossed limits, top", crossed, SB_TOP, 7, 10, ARROW_ATMIN},
        {"crossed limits, bottom", crossed, SB_BOTTOM, 7, 5, ARROW_ATMAX},
        // 10000 + 30000 wraps to -25536 before the limits are looked at.
        {"a wrapping sum", big, SB_LINEUP, 10000, 0, ARROW_ATMIN},
        {"a wrapping sum inside the limits", full, SB_LINEUP, 32767, -32768, ARROW_WITHIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, because several cases share one record and the call writes its status
        // into it.
        ArrowStepRecord r = c.record;
        EXPECT_EQ(StepArrowValue(c.code, c.value, &r), c.expected);
        EXPECT_EQ(r.status, c.status);
        const ArrowStepRecord& o = c.record;
        EXPECT_TRUE(r.upStep == o.upStep && r.downStep == o.downStep && r.pageUpStep == o.pageUpStep &&
                    r.pageDownStep == o.pageDownStep && r.maxValue == o.maxValue && r.minValue == o.minValue &&
                    r.upJumpValue == o.upJumpValue && r.downJumpValue == o.downJumpValue)
            << "only the status is written";
    }
}

} // namespace
