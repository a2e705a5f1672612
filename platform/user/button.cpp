// Buttons: push buttons (raised, pushed in while pressed, the default one
// with a heavy border), check boxes (a box with a cross when checked, the
// text beside it) and group boxes (a frame with a title). A click, or
// Space on the focused button, sends WM_COMMAND to the parent; an
// automatic check box changes its mark first.
#include "user/controls.h"
#include "user/dialog.h"

#include "windows.h"

namespace lumen::user {

namespace {

// Runs the button window class: buttonProc offers each message first to commonControlMessage,
// which paints through the table of paint functions, and handles the rest in its own switch. The
// mouse, the keyboard and BM_SETSTATE change the pushed-in look through setPressed, while a
// completed press and buttonClickMessage end in click. Drawing happens only at WM_PAINT; the
// handlers change the ButtonData kept on the window and invalidate it. Each window must hold that
// one type from its first message on, because state casts without checking.
struct ButtonData : ControlData {
    bool pressed = false;  // drawn pushed in
    bool tracking = false; // the mouse button went down on it
    // Set by a Space press received here and cleared by its release or by loss of focus.
    bool spaceDown = false;
    bool focused = false;
    // 0 is clear, 1 draws the cross and 2 the grey square of a three-state box.
    WORD check = 0;
};

ButtonData& state(HWND hwnd) { return controlData<ButtonData>(*windowOf(hwnd)); }

// The low four style bits are read afresh at each use, so a BM_SETSTYLE takes effect at once. The
// result lies in 0 to 15, which keeps it inside the paint table.
UINT kind(HWND hwnd) { return UINT(GetWindowLong(hwnd, GWL_STYLE) & 0x0F); }

// BS_RADIOBUTTON is left out, so code that means it as well has to name it.
bool isCheckBox(UINT k) { return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE; }

// The focus mark: a dotted frame around a label.
void focusFrame(HDC hdc, const RECT& r)
{
    // Every second pixel is set. The right and bottom edges are exclusive: a frame from 0 to 5
    // gets dots at 0, 2 and 4.
    for (int x = r.left; x < r.right; x += 2) {
        fillColor(hdc, x, r.top, x + 1, r.top + 1, COLOR_BTNTEXT);
        fillColor(hdc, x, r.bottom - 1, x + 1, r.bottom, COLOR_BTNTEXT);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        fillColor(hdc, r.left, y, r.left + 1, y + 1, COLOR_BTNTEXT);
        fillColor(hdc, r.right - 1, y, r.right, y + 1, COLOR_BTNTEXT);
    }
}

// Where a label of `text` lands when drawn in `box` with `format`.
RECT labelBox(HDC hdc, const char* text, const RECT& box, UINT format)
{
    // DT_CALCRECT only measures, using the font selected in hdc, so prepareControlText has to run
    // first. The height is always centred, whatever the format: a label 16 high in a box from 0 to
    // 30 starts at 7.
    RECT size = box;
    DrawText(hdc, text, -1, &size, DT_CALCRECT | DT_SINGLELINE);
    int w = size.right - size.left, h = size.bottom - size.top;
    int left = (format & DT_CENTER) ? box.left + ((box.right - box.left) - w) / 2 : box.left;
    int top = box.top + ((box.bottom - box.top) - h) / 2;
    RECT r;
    SetRect(&r, left, top, left + w, top + h);
    return r;
}

void paintPushButton(HWND hwnd, HDC hdc, const char* text)
{
    ButtonData& s = state(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    int w = rc.right, h = rc.bottom;
    // The border width moves everything inside it: the face, the bevel and the label all start
    // from l, t, r and b.
    int border = kind(hwnd) == BS_DEFPUSHBUTTON ? 2 : 1;

    fillColor(hdc, 0, 0, w, h, COLOR_WINDOW);
    // The black outline, its corners left out, thicker for the default button.
    for (int i = 0; i < border; ++i) {
        fillColor(hdc, 1, i, w - 1, i + 1, COLOR_WINDOWFRAME);
        fillColor(hdc, 1, h - 1 - i, w - 1, h - i, COLOR_WINDOWFRAME);
        fillColor(hdc, i, 1, i + 1, h - 1, COLOR_WINDOWFRAME);
        fillColor(hdc, w - 1 - i, 1, w - i, h - 1, COLOR_WINDOWFRAME);
    }
    int l = border, t = border, r = w - border, b = h - border;
    fillColor(hdc, l, t, r, b, COLOR_BTNFACE);
    if (s.pressed) {
        fillColor(hdc, l, t, r, t + 1, COLOR_BTNSHADOW);
        fillColor(hdc, l, t, l + 1, b, COLOR_BTNSHADOW);
    } else {
        // The raised edge is two pixels thick. The light lines stop one pixel short of the dark
        // ones, so the two never overlap at the corners where they meet.
        fillColor(hdc, l, t, r - 1, t + 1, COLOR_BTNHIGHLIGHT);
        fillColor(hdc, l, t, l + 1, b - 1, COLOR_BTNHIGHLIGHT);
        fillColor(hdc, l + 1, t + 1, r - 2, t + 2, COLOR_BTNHIGHLIGHT);
        fillColor(hdc, l + 1, t + 1, l + 2, b - 2, COLOR_BTNHIGHLIGHT);
        fillColor(hdc, l, b - 1, r, b, COLOR_BTNSHADOW);
        fillColor(hdc, r - 1, t, r, b, COLOR_BTNSHADOW);
        fillColor(hdc, l + 1, b - 2, r - 1, b - 1, COLOR_BTNSHADOW);
        fillColor(hdc, r - 2, t + 1, r - 1, b - 1, COLOR_BTNSHADOW);
    }
    prepareControlText(hwnd, hdc, state(hwnd), COLOR_BTNTEXT);
    RECT label;
    SetRect(&label, l + 2, t + 2, r - 2, b - 2);
    // The pressed label box has the same size, moved one pixel right and down. With a width of 60
    // and a border of 1 it goes from 3..57 to 4..58, and the focus frame follows because it is
    // measured from this box.
    if (s.pressed)
        SetRect(&label, l + 3, t + 3, r - 1, b - 1);
    DrawText(hdc, text, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (s.focused) {
        RECT f = labelBox(hdc, text, label, DT_CENTER);
        SetRect(&f, f.left - 2, f.top - 1, f.right + 2, f.bottom + 1);
        focusFrame(hdc, f);
    }
}

constexpr int checkSize = 13;

void paintCheckBox(HWND hwnd, HDC hdc, const char* text)
{
    ButtonData& s = state(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    fillColor(hdc, 0, 0, rc.right, rc.bottom, COLOR_WINDOW);
    // Centres the box in the height: a control 20 high gives (20 - 13) / 2 = 3, so the box covers
    // rows 3 to 15.
    int top = (rc.bottom - checkSize) / 2;
    fillColor(hdc, 0, top, checkSize, top + checkSize, COLOR_WINDOWFRAME);
    fillColor(hdc, 1, top + 1, checkSize - 1, top + checkSize - 1, s.pressed ? COLOR_BTNFACE : COLOR_WINDOW);
    int mark = IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT;
    // Both strokes run over i = 2 to 10, one at column i and the other at 12 - i, and meet at 6.
    // This leaves a pixel free inside the outline.
    if (s.check == 1) {
        // A cross from corner to corner.
        for (int i = 2; i < checkSize - 2; ++i) {
            fillColor(hdc, i, top + i, i + 1, top + i + 1, mark);
            fillColor(hdc, checkSize - 1 - i, top + i, checkSize - i, top + i + 1, mark);
        }
    } else if (s.check == 2) {
        fillColor(hdc, 2, top + 2, checkSize - 2, top + checkSize - 2, COLOR_GRAYTEXT);
    }
    prepareControlText(hwnd, hdc, state(hwnd), COLOR_WINDOWTEXT);
    RECT label;
    SetRect(&label, checkSize + 4, 0, rc.right, rc.bottom);
    DrawText(hdc, text, -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (s.focused) {
        // A pixel of space between the text and the dotted frame.
        RECT f = labelBox(hdc, text, label, DT_LEFT);
        SetRect(&f, f.left - 2, f.top - 1, f.right + 2, f.bottom + 2);
        focusFrame(hdc, f);
    }
}

void paintGroupBox(HWND hwnd, HDC hdc, const char* text)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    prepareControlText(hwnd, hdc, state(hwnd), COLOR_WINDOWTEXT);
    RECT title;
    SetRect(&title, 8, 0, rc.right - 8, rc.bottom);
    // Only the width and height of this box count; its centred top is replaced by 0 below. The
    // frame's upper line runs through the middle of the title, so a title 16 high puts it at row
    // 8.
    RECT box = labelBox(hdc, text, title, DT_LEFT);
    int mid = (box.bottom - box.top) / 2;
    fillColor(hdc, 0, mid, rc.right, mid + 1, COLOR_WINDOWFRAME);
    fillColor(hdc, 0, rc.bottom - 1, rc.right, rc.bottom, COLOR_WINDOWFRAME);
    fillColor(hdc, 0, mid, 1, rc.bottom, COLOR_WINDOWFRAME);
    fillColor(hdc, rc.right - 1, mid, rc.right, rc.bottom, COLOR_WINDOWFRAME);
    if (text[0]) {
        // Clears the line behind the title with two pixels to spare on either side. Nothing else
        // inside the frame is filled, which leaves the area of the enclosed controls alone.
        fillColor(hdc, box.left - 2, 0, box.right + 2, box.bottom - box.top, COLOR_WINDOW);
        SetRect(&box, box.left, 0, box.right, box.bottom - box.top);
        DrawText(hdc, text, -1, &box, DT_LEFT | DT_SINGLELINE);
    }
}

using PaintFunction = void (*)(HWND, HDC, const char*);

// Paint functions by button style.
const PaintFunction paintFunctions[16] = {
    paintPushButton, // BS_PUSHBUTTON
    paintPushButton, // BS_DEFPUSHBUTTON
    paintCheckBox,   // BS_CHECKBOX
    paintCheckBox,   // BS_AUTOCHECKBOX
    paintCheckBox,   // BS_RADIOBUTTON (drawn as a box)
    paintCheckBox,   // BS_3STATE
    paintCheckBox,   // BS_AUTO3STATE
    paintGroupBox,   // BS_GROUPBOX
};

void paint(HWND hwnd, HDC hdc)
{
    // Text beyond 255 characters is cut off in the drawing. Styles without an entry in the table
    // hold a null pointer and are drawn as push buttons.
    char text[256];
    GetWindowText(hwnd, text, sizeof text);
    PaintFunction f = paintFunctions[kind(hwnd)];
    (f ? f : paintPushButton)(hwnd, hdc, text);
}

void setPressed(HWND hwnd, bool pressed)
{
    ButtonData& s = state(hwnd);
    // Mouse moves and repeated key presses call this over and over; without the test each would
    // cause a repaint.
    if (s.pressed == pressed)
        return;
    s.pressed = pressed;
    InvalidateRect(hwnd, NULL, FALSE);
}

// A click: an automatic check box changes its mark, then the parent hears of it.
void click(HWND hwnd)
{
    // The three-state mark goes 0, 1, 2 and back to 0. A plain BS_CHECKBOX or BS_3STATE keeps its
    // mark, which then changes only through BM_SETCHECK.
    UINT k = kind(hwnd);
    ButtonData& s = state(hwnd);
    if (k == BS_AUTOCHECKBOX)
        s.check = s.check ? 0 : 1;
    else if (k == BS_AUTO3STATE)
        s.check = WORD((s.check + 1) % 3);
    InvalidateRect(hwnd, NULL, FALSE);
    HWND parent = GetParent(hwnd);
    // SendMessage returns after the parent has handled the command, and the parent may destroy
    // this button meanwhile. Keep this the last step, with the mark already changed, so that a
    // BM_GETCHECK from the parent sees the new value.
    SendMessage(parent, WM_COMMAND, GetWindowWord(hwnd, GWW_ID), MAKELPARAM(hwnd, BN_CLICKED));
}

bool cursorInside(HWND hwnd, LPARAM lParam)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    // With the mouse captured the position can lie left of or above the client area. The SHORT
    // casts keep it negative: 0xFFFF becomes -1, not 65535.
    POINT p{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))};
    return PtInRect(&rc, p);
}

LRESULT dialogCode(HWND hwnd)
{
    // Tells the dialog code which push button is the default one and which could become it; check
    // boxes report neither.
    UINT k = kind(hwnd);
    if (k == BS_GROUPBOX)
        return DLGC_STATIC;
    if (k == BS_DEFPUSHBUTTON)
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (k == BS_PUSHBUTTON)
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    return DLGC_BUTTON;
}

} // namespace

LRESULT CALLBACK buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The state is made here on the first message, so hwnd must name an existing window. Messages
    // answered by the common code never reach the switch.
    if (std::optional<LRESULT> r = commonControlMessage(hwnd, state(hwnd), paint, message, wParam, lParam))
        return *r;
    switch (message) {
    case WM_NCHITTEST:
        // A group box lets the mouse through to what lies within it.
        return kind(hwnd) == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case WM_GETDLGCODE:
        return dialogCode(hwnd);
    case WM_SETFOCUS:
        state(hwnd).focused = true;
        InvalidateRect(hwnd, NULL, FALSE);
        return 0;
    case WM_KILLFOCUS:
        state(hwnd).focused = false;
        // Forgetting the held Space keeps its later release from counting as a click.
        state(hwnd).spaceDown = false;
        setPressed(hwnd, false);
        InvalidateRect(hwnd, NULL, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double click and
    // must count as a press too.
    case WM_LBUTTONDBLCLK:
        if (kind(hwnd) == BS_GROUPBOX)
            return 0;
        state(hwnd).tracking = true;
        // The capture brings moves and the release here even when the mouse has left the button.
        SetCapture(hwnd);
        SetFocus(hwnd);
        setPressed(hwnd, true);
        return 0;
    case WM_MOUSEMOVE:
        if (state(hwnd).tracking)
            setPressed(hwnd, cursorInside(hwnd, lParam));
        return 0;
    case WM_LBUTTONUP:
        if (state(hwnd).tracking) {
            // Tracking, capture and the pushed-in look are all settled before click, since the
            // parent's handler may run for long or destroy the button. A release outside cancels
            // the press.
            bool inside = cursorInside(hwnd, lParam);
            state(hwnd).tracking = false;
            ReleaseCapture();
            setPressed(hwnd, false);
            if (inside)
                click(hwnd);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && kind(hwnd) != BS_GROUPBOX) {
            state(hwnd).spaceDown = true;
            setPressed(hwnd, true);
            return 0;
        }
        break;
    case WM_KEYUP:
        // A Space pressed while another window had the focus and released here does not click.
        if (wParam == VK_SPACE && state(hwnd).spaceDown) {
            state(hwnd).spaceDown = false;
            setPressed(hwnd, false);
            click(hwnd);
            return 0;
        }
        break;
    case buttonClickMessage:
        click(hwnd);
        return 0;
    case BM_SETSTYLE: {
        Window* w = windowOf(hwnd);
        // Only the four kind bits are replaced; other bits in wParam are dropped.
        w->style = (w->style & ~0x0FL) | (wParam & 0x0F);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, NULL, FALSE);
        return 0;
    }
    case BM_SETCHECK: {
        // A two-state box is checked or not; only three-state boxes have a third state.
        UINT k = kind(hwnd);
        WORD check = WORD(wParam);
        // A value of 5 becomes 1 in either case, while 2 stays 2 only in a three-state box. Push
        // buttons and group boxes ignore the value.
        if (k == BS_3STATE || k == BS_AUTO3STATE)
            check = check > 2 ? 1 : check;
        else
            check = check ? 1 : 0;
        if (isCheckBox(k) || k == BS_RADIOBUTTON)
            state(hwnd).check = check;
        InvalidateRect(hwnd, NULL, FALSE);
        return 0;
    }
    case BM_GETCHECK:
        return state(hwnd).check;
    case BM_GETSTATE:
        // The mark takes the low two bits, so a checked box with the focus gives 1 | 8 = 9.
        return state(hwnd).check | (state(hwnd).pressed ? 0x0004 : 0) | (state(hwnd).focused ? 0x0008 : 0);
    case BM_SETSTATE:
        // Changes the look only: no click follows, and tracking and spaceDown stay as they are.
        setPressed(hwnd, wParam != 0);
        return 0;
    case WM_SETTEXT:
        return setControlText(hwnd, lParam, FALSE);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace lumen::user
