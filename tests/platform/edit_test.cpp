// The edit field as a user meets it: typed into, edited with the keys and
// the mouse, drawn, and telling its parent of every change; and as a
// holder of passwords, leaving no stale characters in its buffer.
#include "support/editbuffer.h"
#include "support/ink.h"
#include "support/platform_fixture.h"

#include "gdi/gdi.h"
#include "user/user.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace lumen;
using namespace lumen::test;

namespace {

// Passed to CreateWindowEx in the HMENU argument, which for a child window holds its id. It comes
// back as the wParam of the field's WM_COMMAND, where the tests compare it with Notice::id.
constexpr WORD fieldId = 101;

// A WM_COMMAND the host window got, and the field's text at that moment.
struct Notice {
    WPARAM id;
    HWND from;
    WORD code;
    std::string text;
};

std::vector<Notice> notices;
// Called as each notice arrives, when a test sets it.
std::function<void(const Notice&)> onNotice;

// The buffer leaves room for 255 characters and the terminator, so a longer text would come back
// cut. The length comes from GetWindowText's result, not from a search for the terminator.
std::string textOf(HWND hwnd)
{
    char buffer[256];
    int n = GetWindowText(hwnd, buffer, sizeof buffer);
    return std::string(buffer, std::size_t(n));
}

LRESULT CALLBACK hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        HWND from = HWND(LOWORD(lParam));
        notices.push_back({wParam, from, WORD(HIWORD(lParam)), textOf(from)});
        if (onNotice)
            onNotice(notices.back());
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

Pixel pixelOf(int color) { return gdi::fromColorRef(GetSysColor(color)); }

class EditTest : public PlatformTest {
protected:
    HWND host = 0;

    void SetUp() override
    {
        PlatformTest::SetUp();
        notices.clear();
        onNotice = nullptr;
        ASSERT_TRUE(registerClass("EditHost", hostProc, HBRUSH(COLOR_BTNFACE + 1)));
        host = CreateWindowEx(0, "EditHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, 0, 0, instance, NULL);
        ASSERT_NE(host, 0);
    }

    // A bordered field in the host, focused, its notifications so far forgotten.
    HWND field(DWORD style = ES_AUTOHSCROLL, int width = 200, int height = 20, const char* text = "", int y = 10)
    {
        // The field is a child, so 10 and y are client coordinates of the host. Tests that make
        // several fields pass a different y for each, so that they don't cover one another.
        HWND edit = CreateWindowEx(0, "Edit", text, WS_CHILD | WS_VISIBLE | WS_BORDER | style, 10, y, width, height,
                                   host, HMENU(fieldId), instance, NULL);
        EXPECT_NE(edit, 0);
        // Taking the focus makes the field send EN_SETFOCUS. settle() runs before the list is
        // emptied so that nothing from this setup is left to be counted by the test.
        SetFocus(edit);
        settle();
        notices.clear();
        return edit;
    }

    // Input is read in batches, so each key is let through before the next
    // one: Shift and the character of a key are then those of that key.
    void typeText(const std::string& text)
    {
        for (char c : text) {
            type(std::string(1, c));
            settle();
        }
    }
    // `ansi` is the character that comes with the key, 0 for keys such as the arrows that have
    // none.
    void press(WORD vk, bool shift = false, char ansi = 0)
    {
        key(vk, ansi, shift ? display::ModShift : 0);
        settle();
    }
    void backspace() { press(VK_BACK, false, '\b'); }

    // Plays keys: '<' '>' '[' ']' are Left, Right, Home, End; '~' is Delete;
    // '\b' '\t' '\r' '\x1b' are Backspace, Tab, Enter, Escape; '+' holds
    // Shift for the key after it; any other character is typed.
    void play(const std::string& script)
    {
        static const std::pair<char, WORD> keys[] = {{'<', VK_LEFT}, {'>', VK_RIGHT}, {'[', VK_HOME},
                                                     {']', VK_END},  {'~', VK_DELETE}, {'\b', VK_BACK},
                                                     {'\t', VK_TAB}, {'\r', VK_RETURN}, {'\x1b', VK_ESCAPE}};
        // Shift lasts for one key: "+<+<" is Shift+Left twice, while "+<<" is Shift+Left and then
        // a plain Left, which closes the selection again.
        bool shift = false;
        for (char c : script) {
            if (c == '+') {
                shift = true;
                continue;
            }
            auto k = std::find_if(std::begin(keys), std::end(keys), [c](auto& k) { return k.first == c; });
            if (k == std::end(keys))
                typeText(std::string(1, c));
            else
                press(k->second, shift, c < 0x20 ? c : 0);
            shift = false;
        }
    }

    // EM_GETSEL answers with the start in the low word and the end in the high word; both are
    // equal when there is only a caret. The smaller position comes first, so the pair doesn't tell
    // at which end the caret is.
    static std::pair<int, int> selection(HWND edit)
    {
        DWORD sel = DWORD(SendMessage(edit, EM_GETSEL, 0, 0));
        return {LOWORD(sel), HIWORD(sel)};
    }

    // Counts since the list was last emptied, whichever field sent them. Focus notices are in the
    // same list and are left out here.
    static int changes()
    {
        return int(std::count_if(notices.begin(), notices.end(), [](const Notice& n) { return n.code == EN_CHANGE; }));
    }

    // The pixels of the field's client area as the host shows them, once
    // what is waiting to be painted has been.
    std::vector<Pixel> clientPixels(HWND edit)
    {
        settle();
        return screenPixels(edit);
    }
    // The pixels of the field's client area as the host shows them now.
    std::vector<Pixel> screenPixels(HWND edit)
    {
        POINT origin{0, 0};
        ClientToScreen(edit, &origin);
        RECT rc;
        GetClientRect(edit, &rc);
        const Surface& s = surfaceOf(edit);
        std::vector<Pixel> out;
        for (int y = origin.y; y < origin.y + rc.bottom; ++y)
            for (int x = origin.x; x < origin.x + rc.right; ++x)
                out.push_back(s.at(x, y));
        return out;
    }

    static bool shows(const std::vector<Pixel>& pixels, int color)
    {
        return std::find(pixels.begin(), pixels.end(), pixelOf(color)) != pixels.end();
    }

    // The width of `text` in the dialog font.
    int textWidth(const std::string& text)
    {
        HDC hdc = GetDC(host);
        SelectObject(hdc, GetStockObject(ANSI_VAR_FONT));
        // GetTextExtent packs the width in the low word and the height in the high word.
        int width = LOWORD(GetTextExtent(hdc, text.data(), int(text.size())));
        ReleaseDC(host, hdc);
        return width;
    }
    int lineHeight()
    {
        HDC hdc = GetDC(host);
        SelectObject(hdc, GetStockObject(ANSI_VAR_FONT));
        // An empty text is enough, as the height belongs to the font and not to the characters.
        int height = HIWORD(GetTextExtent(hdc, "", 0));
        ReleaseDC(host, hdc);
        return height;
    }

    // Presses the left button at client (x, y) of `hwnd`, optionally moving
    // to `dragTo` before letting go.
    void drag(HWND hwnd, int x, int y, std::optional<int> dragTo = std::nullopt)
    {
        POINT p{SHORT(x), SHORT(y)};
        ClientToScreen(hwnd, &p);
        mouseMove(p.x, p.y);
        mouse(display::InputEvent::Kind::ButtonDown, p.x, p.y);
        int releaseX = p.x;
        if (dragTo) {
            // `x` and `*dragTo` are client positions while p.x is already on the screen, so only
            // their difference is added. In a field at 10 with a one-pixel border, client 1 is
            // screen 12; dragging to client 15 releases at 12 + 14 = 26.
            releaseX += *dragTo - x;
            mouseMove(releaseX, p.y);
        }
        mouse(display::InputEvent::Kind::ButtonUp, releaseX, p.y);
        settle();
    }
};

// Each case plays a script of keys into an empty focused field.
struct EditingCase {
    const char* name;
    const char* script;
    const char* text;
    // Start and end as selection() gives them; equal numbers mean a caret with nothing selected.
    std::pair<int, int> selection;
    int changes; // EN_CHANGE notifications the script causes
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of EditingCase. Without it a failure would show the struct's raw bytes.
void PrintTo(const EditingCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds GetParam() to the existing fixture, so the cases can use the helpers of
// EditTest.
class EditingKeys : public EditTest, public ::testing::WithParamInterface<EditingCase> {};

TEST_P(EditingKeys, EditTheTextAtTheCaretOrSelection)
{
    const EditingCase& c = GetParam();
    HWND edit = field();
    play(c.script);
    EXPECT_EQ(textOf(edit), c.text);
    EXPECT_EQ(selection(edit), c.selection);
    EXPECT_EQ(changes(), c.changes);
}

// Each character taken is one change, and so is each deletion that removes something; replacing a
// selection is one change, not two. "abcd+<+<X" makes four changes typing, selects "cd", and X
// replaces it as the fifth. In "abcd<+[+>" the caret goes to 3, Shift+Home selects 0 to 3 with the
// fixed end at 3, and Shift+Right moves the caret to 1, leaving 1 to 3. In the last case Right
// closes 2 to 4 at 4, and Left closes 0 to 1 at 0.
const EditingCase editingCases[] = {
    {"Typing", "ab c", "ab c", {4, 4}, 4},
    {"AnsiBytesButNotControlsOrDel", "a\x7f\x01\xe9", "a\xe9", {2, 2}, 2},
    {"TabEnterEscapeAreNotTheFields", "ab\t\r\x1b", "ab", {2, 2}, 2},
    {"InsertAfterLeft", "abc<<X", "aXbc", {2, 2}, 4},
    {"HomeThenEnd", "abc[X]Y", "XabcY", {5, 5}, 5},
    {"BackspaceOnceBeforeTheCaret", "abc<\b", "ac", {1, 1}, 4},
    {"DeleteAfterTheCaret", "abc[~", "bc", {0, 0}, 4},
    {"NothingToDeleteChangesNothing", "abc~[\b<", "abc", {0, 0}, 3},
    {"ShiftLeftSelects", "abcd+<+<", "abcd", {2, 4}, 4},
    {"ShiftHomeThenShiftRightShrinks", "abcd<+[+>", "abcd", {1, 3}, 4},
    {"TypingReplacesTheSelection", "abcd+<+<X", "abX", {3, 3}, 5},
    {"BackspaceDeletesTheSelection", "abcd[+]\b", "", {0, 0}, 5},
    {"DeleteDeletesTheSelection", "abcd[+>+>~", "cd", {0, 0}, 5},
    {"LeftAndRightCloseASelectionAtItsEnds", "abcd+<+<>[+><", "abcd", {0, 0}, 4},
};

// The name becomes part of the test's name, where GoogleTest accepts no blanks or punctuation and
// no duplicates; a new case needs a name that keeps to this.
INSTANTIATE_TEST_SUITE_P(Edit, EditingKeys, ::testing::ValuesIn(editingCases),
                         [](const ::testing::TestParamInfo<EditingCase>& info) { return info.param.name; });

TEST_F(EditTest, EveryChangeIsToldToTheParentAfterItIsMade)
{
    HWND edit = field();
    typeText("ab");
    SetWindowText(edit, "xyz");
    // The new text puts the caret at the start, with nothing selected.
    EXPECT_EQ(selection(edit), std::make_pair(0, 0));
    press(VK_END, true); // a move alone is no change
    std::vector<Notice> changeNotices;
    std::copy_if(notices.begin(), notices.end(), std::back_inserter(changeNotices),
                 [](const Notice& n) { return n.code == EN_CHANGE; });
    ASSERT_EQ(changeNotices.size(), 3u);
    std::vector<std::string> seen;
    for (const Notice& n : changeNotices) {
        EXPECT_EQ(n.id, fieldId);
        EXPECT_EQ(n.from, edit);
        EXPECT_EQ(n.code, EN_CHANGE);
        seen.push_back(n.text);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab", "xyz"}));
}

// A notice, the field's text then, and whether the screen still showed
// the field as it was or showed it as it ends.
enum class Shown { Before, After };
struct Told {
    WORD code;
    std::string text;
    Shown shown;
    bool operator==(const Told&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Told& t)
{
    return out << "{code 0x" << std::hex << t.code << std::dec << ", \"" << t.text << "\", "
               << (t.shown == Shown::Before ? "shown before" : "shown after") << "}";
}

// A change is told before the field shows it (EN_UPDATE, the new text
// already in place), then the field repaints, then EN_CHANGE: what the
// screen holds at each notice tells the order. A character refused for the
// limit, or for want of room, is told by EN_MAXTEXT alone.
TEST_F(EditTest, AChangeIsToldBeforeAndAfterItIsShownAndARefusedCharacterIsTold)
{
    struct Case {
        const char* what;
        DWORD style;
        int width;
        int limit;
        std::function<void(HWND)> act;
        std::vector<Told> told;
    };
    const Case cases[] = {
        {"a typed character", ES_AUTOHSCROLL, 200, 0, [this](HWND) { typeText("c"); },
         {{EN_UPDATE, "abc", Shown::Before}, {EN_CHANGE, "abc", Shown::After}}},
        {"Backspace", ES_AUTOHSCROLL, 200, 0, [this](HWND) { backspace(); },
         {{EN_UPDATE, "a", Shown::Before}, {EN_CHANGE, "a", Shown::After}}},
        {"a new text", ES_AUTOHSCROLL, 200, 0, [](HWND edit) { SetWindowText(edit, "xyz"); },
         {{EN_UPDATE, "xyz", Shown::Before}, {EN_CHANGE, "xyz", Shown::After}}},
        {"a character past the limit", ES_AUTOHSCROLL, 200, 2, [this](HWND) { typeText("c"); },
         {{EN_MAXTEXT, "ab", Shown::Before}}},
        {"one that no longer fits in a field that does not scroll", 0, 18, 0, [this](HWND) { typeText("W"); },
         {{EN_MAXTEXT, "ab", Shown::Before}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND edit = field(c.style, c.width, 20, "ab");
        SendMessage(edit, EM_SETSEL, 0, MAKELONG(2, 2));
        if (c.limit)
            SendMessage(edit, EM_LIMITTEXT, WPARAM(c.limit), 0);
        std::vector<Pixel> before = clientPixels(edit);
        std::vector<std::pair<Notice, std::vector<Pixel>>> seen;
        notices.clear();
        onNotice = [&](const Notice& n) { seen.push_back({n, screenPixels(edit)}); };
        c.act(edit);
        onNotice = nullptr;
        std::vector<Pixel> after = clientPixels(edit);
        std::vector<Told> told;
        for (const auto& [n, pixels] : seen) {
            EXPECT_TRUE(pixels == before || pixels == after) << "a notice while the field was half drawn";
            told.push_back({n.code, n.text, pixels == before ? Shown::Before : Shown::After});
        }
        EXPECT_EQ(told, c.told);
        DestroyWindow(edit);
    }
}

TEST_F(EditTest, TheLimitRefusesCharactersButNotReplacingOne)
{
    HWND edit = field();
    SendMessage(edit, EM_LIMITTEXT, 20, 0);
    // 21 letters against a limit of 20: the "u" is refused and causes no EN_CHANGE, so 20 changes
    // are counted.
    typeText("abcdefghijklmnopqrstu");
    EXPECT_EQ(textOf(edit), "abcdefghijklmnopqrst");
    EXPECT_EQ(changes(), 20);
    // Selects the final "t". Typing over it leaves the length at 20, so the full field still takes
    // the character, as a single change.
    press(VK_LEFT, true);
    typeText("Z");
    EXPECT_EQ(textOf(edit), "abcdefghijklmnopqrsZ");
    EXPECT_EQ(changes(), 21);
}

TEST_F(EditTest, AFieldThatDoesNotScrollStopsTakingCharactersWhenFull)
{
    // 17 x 12 dialog units: 26 x 20 pixels, 24 inside the border, 20 for text.
    HWND fixed = field(0, 26, 20);
    typeText("abcdefghij");
    std::string kept = textOf(fixed);
    ASSERT_GT(kept.size(), 0u);
    ASSERT_LT(kept.size(), 10u);
    EXPECT_LE(textWidth(kept), 20);
    // The letter after the kept ones is the one that was refused, and it has to be the one that no
    // longer fits. The check above that fewer than ten were kept keeps this index on a real
    // letter.
    EXPECT_GT(textWidth(kept + "abcdefghij"[kept.size()]), 20);
    EXPECT_EQ(changes(), int(kept.size()));

    // The same width with ES_AUTOHSCROLL: now the width is no limit, and all ten letters stay in
    // the text.
    HWND scrolling = field(ES_AUTOHSCROLL, 26, 20, "", 40);
    typeText("abcdefghij");
    EXPECT_EQ(textOf(scrolling), "abcdefghij");
}

TEST_F(EditTest, AScrollingFieldShowsTheEndWhereTheCaretIs)
{
    HWND edit = field(ES_AUTOHSCROLL, 40, 20);
    typeText("abcdefghijklmnop");
    // With the focus elsewhere no caret is drawn, so the pictures compared below differ only by
    // the part of the text that is showing.
    SetFocus(host);
    std::vector<Pixel> atEnd = clientPixels(edit);
    SetFocus(edit);
    press(VK_HOME);
    SetFocus(host);
    std::vector<Pixel> atStart = clientPixels(edit);

    // A field created with its text has the caret at the start, so it serves as the picture to
    // expect after Home.
    HWND fresh = field(ES_AUTOHSCROLL, 40, 20, "abcdefghijklmnop", 40);
    SetFocus(host);
    EXPECT_EQ(clientPixels(fresh), atStart);
    EXPECT_NE(atEnd, atStart);
}

TEST_F(EditTest, APasswordFieldShowsStarsAndGivesTheRealText)
{
    HWND secret = field(ES_PASSWORD | ES_AUTOHSCROLL);
    typeText("abc");
    EXPECT_EQ(textOf(secret), "abc");
    HWND other = field(ES_PASSWORD | ES_AUTOHSCROLL, 200, 20, "", 40);
    // As many characters as "abc" but of other widths, so equal pictures mean that only the number
    // of characters shows.
    typeText("WiW");
    HWND plain = field(ES_AUTOHSCROLL, 200, 20, "***", 70);
    SetFocus(host);
    std::vector<Pixel> shown = clientPixels(secret);
    // Makes sure something was drawn at all; three blank fields would also be equal to each other.
    EXPECT_TRUE(shows(shown, COLOR_WINDOWTEXT));
    EXPECT_EQ(clientPixels(other), shown);
    EXPECT_EQ(clientPixels(plain), shown);

    // The stars are the dialog face's own "*", three of them and nothing else.
    if (!bitmapFaceInstalled())
        GTEST_SKIP() << "the bitmap face " << bitmapDialogFace << " is missing: install Debian's fonts-wine";
    // This local hides the fixture's field() for the rest of the test, so any further edit field
    // has to be created above it.
    RECT field;
    GetWindowRect(secret, &field);
    // Leaves out the one-pixel border, so that its lines aren't taken for ink of the stars.
    const Rect inside{field.left + 1, field.top + 1, field.right - 1, field.bottom - 1};
    EXPECT_TRUE(sameInk(inkIn(surfaceOf(secret), inside, pixelOf(COLOR_WINDOWTEXT)), bitmapFaceInk("***")));
}

TEST_F(EditTest, CaseStylesConvertTypedCharacters)
{
    HWND upper = field(ES_UPPERCASE | ES_AUTOHSCROLL);
    // 0xE9 and 0xC9 are the small and the capital e with acute accent in the Windows ANSI set: the
    // conversion has to reach beyond ASCII.
    typeText("aB\xe9");
    EXPECT_EQ(textOf(upper), "AB\xc9");
    HWND lower = field(ES_LOWERCASE | ES_AUTOHSCROLL, 200, 20, "", 40);
    typeText("aB\xc9");
    EXPECT_EQ(textOf(lower), "ab\xe9");
}

TEST_F(EditTest, ADisabledFieldIgnoresKeysAndIsDrawnGrey)
{
    // Given the focus all the same, so that the keys reach it.
    HWND edit = field(ES_AUTOHSCROLL | WS_DISABLED, 200, 20, "abc");
    // If the focus were refused, the keys would never reach the field and the checks below would
    // prove nothing.
    ASSERT_EQ(GetFocus(), edit);
    typeText("xy");
    press(VK_HOME);
    press(VK_DELETE);
    backspace();
    EXPECT_EQ(textOf(edit), "abc");
    EXPECT_EQ(changes(), 0);
    std::vector<Pixel> shown = clientPixels(edit);
    EXPECT_TRUE(shows(shown, COLOR_GRAYTEXT));
    EXPECT_FALSE(shows(shown, COLOR_WINDOWTEXT)); // no black text, and no caret
}

TEST_F(EditTest, FocusShowsTheCaretAndSelectionAndIsToldToTheParent)
{
    HWND edit = field(ES_AUTOHSCROLL, 200, 20, "abc");
    // Start in the low word, end in the high word; the end 0xFFFF is brought back to the end of
    // the text, which selects all of "abc".
    SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
    std::vector<Pixel> focused = clientPixels(edit);
    EXPECT_TRUE(shows(focused, COLOR_HIGHLIGHT));

    SetFocus(host);
    std::vector<Pixel> unfocused = clientPixels(edit);
    EXPECT_FALSE(shows(unfocused, COLOR_HIGHLIGHT));
    SetFocus(edit);
    // One notice for losing the focus and one for getting it back. Setting the selection and
    // painting must add none.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].code, EN_KILLFOCUS);
    EXPECT_EQ(notices[1].code, EN_SETFOCUS);
    EXPECT_EQ(notices[1].from, edit);

    // With nothing selected, the caret is the only difference focus makes:
    // one column, at the caret, the height of the text.
    SendMessage(edit, EM_SETSEL, 0, MAKELONG(3, 3));
    std::vector<Pixel> withCaret = clientPixels(edit);
    RECT rc;
    GetClientRect(edit, &rc);
    // The text begins 2 pixels into the client area, and the caret stands right after the advance
    // of the last letter.
    int caretX = 2 + textWidth("abc");
    std::vector<int> rows;
    for (std::size_t i = 0; i < withCaret.size(); ++i)
        if (withCaret[i] != unfocused[i]) {
            EXPECT_EQ(int(i) % rc.right, caretX);
            EXPECT_EQ(withCaret[i], pixelOf(COLOR_WINDOWTEXT));
            rows.push_back(int(i) / rc.right);
        }
    int height = lineHeight();
    ASSERT_EQ(int(rows.size()), height);
    // The line is centred in height: 13 pixels of text in the 18 inside the border would start at
    // row (18 - 13) / 2 = 2.
    EXPECT_EQ(rows.front(), (rc.bottom - height) / 2);
}

TEST_F(EditTest, ClickingPlacesTheCaretAtTheNearestBoundaryAndDraggingSelects)
{
    HWND edit = field(ES_AUTOHSCROLL, 200, 20, "abcdef");
    // The field gives up the focus first, so that the clicks have to bring it back; the first
    // notice is checked for that.
    SetFocus(host);
    settle();
    notices.clear();
    int abc = 2 + textWidth("abc"), d = textWidth("d");
    // A click goes to the nearer side of the character it hits: just left of the middle of "d"
    // gives 3, just right of it gives 4. Position 0 lies before the text and 190 far behind it,
    // and they give the two ends.
    struct {
        int x;
        int caret;
    } clicks[] = {{0, 0}, {abc - 1, 3}, {abc + d / 2 - 1, 3}, {abc + d / 2 + 1, 4}, {190, 6}};
    for (auto c : clicks) {
        clock.advanceTo(clock.now() + 1000); // each a click of its own, no double click
        drag(edit, c.x, 8);
        EXPECT_EQ(selection(edit), std::make_pair(c.caret, c.caret)) << "click at " << c.x;
    }
    EXPECT_EQ(GetFocus(), edit);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.front().code, EN_SETFOCUS);
    // The field must have let go of the mouse when the button came up, or it would go on receiving
    // the movements of the mouse elsewhere.
    EXPECT_EQ(GetCapture(), 0);

    drag(edit, 1, 8, abc - 1);
    EXPECT_EQ(selection(edit), std::make_pair(0, 3));
    // Keeps the next click apart from the drag. The two clicks that follow have no step of the
    // clock between them, so they make a double click, which selects the whole text.
    clock.advanceTo(clock.now() + 1000);
    drag(edit, abc, 8);
    drag(edit, abc, 8);
    EXPECT_EQ(selection(edit), std::make_pair(0, 6));
}

TEST_F(EditTest, SelectionMessagesKeepInsideTheText)
{
    HWND edit = field(ES_AUTOHSCROLL, 200, 20, "abcdef");
    EXPECT_EQ(SendMessage(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
    // Ends past the text are brought back to its length, so 99 becomes 6, and a reversed pair such
    // as 4, 1 is reported in rising order.
    struct {
        WORD start, end;
        std::pair<int, int> selection;
    } cases[] = {{1, 3, {1, 3}}, {0, 0xFFFF, {0, 6}}, {4, 1, {1, 4}}, {2, 99, {2, 6}}, {5, 5, {5, 5}}};
    for (auto c : cases) {
        SendMessage(edit, EM_SETSEL, 0, MAKELONG(c.start, c.end));
        EXPECT_EQ(selection(edit), c.selection) << c.start << ", " << c.end;
    }
    // From (4, 1) the caret is at 1: Shift+Right moves that end.
    SendMessage(edit, EM_SETSEL, 0, MAKELONG(4, 1));
    press(VK_RIGHT, true);
    EXPECT_EQ(selection(edit), std::make_pair(2, 4));
}

TEST_F(EditTest, TheFieldKeepsItsTextAwayFromTheGenericWindowText)
{
    HWND edit = field(ES_PASSWORD | ES_AUTOHSCROLL, 200, 20, "hunter2");
    EXPECT_EQ(textOf(edit), "hunter2");
    EXPECT_EQ(GetWindowTextLength(edit), 7);
    // The window's own record stays empty because the field keeps its text itself and answers the
    // text messages from there.
    EXPECT_TRUE(system->user().windows().get(edit)->text.empty());
    // Room for three characters and the terminator; the result counts the characters only.
    char small[4];
    EXPECT_EQ(GetWindowText(edit, small, sizeof small), 3);
    EXPECT_STREQ(small, "hun");
    SetWindowText(edit, "other");
    EXPECT_TRUE(system->user().windows().get(edit)->text.empty());
}

TEST_F(EditTest, BytesNoLongerPartOfTheTextAreWiped)
{
    HWND edit = field(ES_PASSWORD | ES_AUTOHSCROLL, 200, 20, "correct horse battery staple");
    // Looks at the whole buffer, not just the text: everything behind the text has to be zero. At
    // least one byte must follow it, for the terminator. A failed ASSERT leaves only this lambda,
    // and the test goes on with the next step.
    auto expectOnly = [&](const std::string& text) {
        std::span<const char> buffer = editBuffer(edit);
        ASSERT_GT(buffer.size(), text.size());
        EXPECT_EQ(std::string(buffer.data(), text.size()), text);
        EXPECT_TRUE(std::all_of(buffer.begin() + std::ptrdiff_t(text.size()), buffer.end(), [](char c) { return c == 0; }))
            << "stale bytes after \"" << text << "\"";
    };
    expectOnly("correct horse battery staple");
    // 11 characters over 28: without wiping, the tail of the longer text would still be in the
    // buffer.
    SetWindowText(edit, "pass phrase");
    expectOnly("pass phrase");
    press(VK_HOME);
    press(VK_DELETE);
    expectOnly("ass phrase");
    press(VK_END);
    backspace();
    expectOnly("ass phras");
    // Selects all nine characters, so the typed "x" shortens the text by eight in one step.
    press(VK_HOME, true);
    typeText("x");
    expectOnly("x");
    // Growing past the first buffer keeps the rule in the new one.
    std::string longer(100, 'q');
    SetWindowText(edit, longer.c_str());
    press(VK_END);
    // 100 characters less 60 leaves 40, with 60 bytes that have to be zero behind them.
    for (int i = 0; i < 60; ++i)
        backspace();
    expectOnly(std::string(40, 'q'));
    // A window that isn't an edit field has no such buffer and gives an empty span.
    EXPECT_TRUE(editBuffer(host).empty());
}

} // namespace
