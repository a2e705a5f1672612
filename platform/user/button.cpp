// Push buttons: drawn raised, pushed in while pressed, with the heavy border
// of the default button; a click or Space sends WM_COMMAND to the parent.
#include "user/controls.h"
#include "user/dialog.h"

#include "windows.h"

namespace lumen::user {

namespace {

struct ButtonData : WindowData {
    HFONT font = 0;
    bool pressed = false;  // drawn pushed in
    bool tracking = false; // the mouse button went down on it
    bool spaceDown = false;
    bool focused = false;
    WORD check = 0;
};

ButtonData& state(HWND hwnd) { return controlData<ButtonData>(*windowOf(hwnd)); }

UINT kind(HWND hwnd) { return UINT(GetWindowLong(hwnd, GWL_STYLE) & 0x0F); }

bool isDefault(HWND hwnd) { return kind(hwnd) == BS_DEFPUSHBUTTON; }

void line(HDC hdc, int l, int t, int r, int b, int color)
{
    RECT rc;
    SetRect(&rc, l, t, r, b);
    FillRect(hdc, &rc, HBRUSH(color + 1));
}

void paint(HWND hwnd, HDC hdc)
{
    ButtonData& s = state(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    int w = rc.right, h = rc.bottom;
    int border = isDefault(hwnd) ? 2 : 1;

    line(hdc, 0, 0, w, h, COLOR_WINDOW);
    // The black outline, its corners left out, thicker for the default button.
    for (int i = 0; i < border; ++i) {
        line(hdc, 1, i, w - 1, i + 1, COLOR_WINDOWFRAME);
        line(hdc, 1, h - 1 - i, w - 1, h - i, COLOR_WINDOWFRAME);
        line(hdc, i, 1, i + 1, h - 1, COLOR_WINDOWFRAME);
        line(hdc, w - 1 - i, 1, w - i, h - 1, COLOR_WINDOWFRAME);
    }
    int l = border, t = border, r = w - border, b = h - border;
    line(hdc, l, t, r, b, COLOR_BTNFACE);
    if (s.pressed) {
        line(hdc, l, t, r, t + 1, COLOR_BTNSHADOW);
        line(hdc, l, t, l + 1, b, COLOR_BTNSHADOW);
    } else {
        line(hdc, l, t, r - 1, t + 1, COLOR_BTNHIGHLIGHT);
        line(hdc, l, t, l + 1, b - 1, COLOR_BTNHIGHLIGHT);
        line(hdc, l + 1, t + 1, r - 2, t + 2, COLOR_BTNHIGHLIGHT);
        line(hdc, l + 1, t + 1, l + 2, b - 2, COLOR_BTNHIGHLIGHT);
        line(hdc, l, b - 1, r, b, COLOR_BTNSHADOW);
        line(hdc, r - 1, t, r, b, COLOR_BTNSHADOW);
        line(hdc, l + 1, b - 2, r - 1, b - 1, COLOR_BTNSHADOW);
        line(hdc, r - 2, t + 1, r - 1, b - 1, COLOR_BTNSHADOW);
    }

    char text[256];
    GetWindowText(hwnd, text, sizeof text);
    SelectObject(hdc, state(hwnd).font ? state(hwnd).font : GetStockObject(ANSI_VAR_FONT));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT label;
    SetRect(&label, l + 2, t + 2, r - 2, b - 2);
    if (s.pressed)
        SetRect(&label, l + 3, t + 3, r - 1, b - 1);
    DrawText(hdc, text, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    if (s.focused) {
        // The focus mark: a dotted frame around the label.
        RECT box = label;
        DrawText(hdc, text, -1, &box, DT_CALCRECT | DT_SINGLELINE);
        int tw = box.right - box.left, th = box.bottom - box.top;
        int fl = label.left + ((label.right - label.left) - tw) / 2 - 2;
        int ft = label.top + ((label.bottom - label.top) - th) / 2 - 1;
        int fr = fl + tw + 4, fb = ft + th + 2;
        for (int x = fl; x < fr; x += 2) {
            line(hdc, x, ft, x + 1, ft + 1, COLOR_BTNTEXT);
            line(hdc, x, fb - 1, x + 1, fb, COLOR_BTNTEXT);
        }
        for (int y = ft; y < fb; y += 2) {
            line(hdc, fl, y, fl + 1, y + 1, COLOR_BTNTEXT);
            line(hdc, fr - 1, y, fr, y + 1, COLOR_BTNTEXT);
        }
    }
}

void setPressed(HWND hwnd, bool pressed)
{
    ButtonData& s = state(hwnd);
    if (s.pressed == pressed)
        return;
    s.pressed = pressed;
    InvalidateRect(hwnd, NULL, FALSE);
}

void click(HWND hwnd)
{
    HWND parent = GetParent(hwnd);
    SendMessage(parent, WM_COMMAND, GetWindowWord(hwnd, GWW_ID), MAKELPARAM(hwnd, BN_CLICKED));
}

bool cursorInside(HWND hwnd, LPARAM lParam)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    POINT p{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))};
    return PtInRect(&rc, p);
}

} // namespace

LRESULT CALLBACK buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        paint(hwnd, hdc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_GETDLGCODE:
        return DLGC_BUTTON | (isDefault(hwnd) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_SETFOCUS:
        state(hwnd).focused = true;
        InvalidateRect(hwnd, NULL, FALSE);
        return 0;
    case WM_KILLFOCUS:
        state(hwnd).focused = false;
        state(hwnd).spaceDown = false;
        setPressed(hwnd, false);
        InvalidateRect(hwnd, NULL, FALSE);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, NULL, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        state(hwnd).tracking = true;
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
            bool inside = cursorInside(hwnd, lParam);
            state(hwnd).tracking = false;
            ReleaseCapture();
            setPressed(hwnd, false);
            if (inside)
                click(hwnd);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            state(hwnd).spaceDown = true;
            setPressed(hwnd, true);
            return 0;
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_SPACE && state(hwnd).spaceDown) {
            state(hwnd).spaceDown = false;
            setPressed(hwnd, false);
            click(hwnd);
            return 0;
        }
        break;
    case BM_SETSTYLE: {
        Window* w = windowOf(hwnd);
        w->style = (w->style & ~0x0FL) | (wParam & 0x0F);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, NULL, FALSE);
        return 0;
    }
    case buttonClickMessage:
        click(hwnd);
        return 0;
    case BM_SETCHECK:
        state(hwnd).check = WORD(wParam);
        InvalidateRect(hwnd, NULL, FALSE);
        return 0;
    case BM_GETCHECK:
        return state(hwnd).check;
    case BM_GETSTATE:
        return (state(hwnd).pressed ? 0x0004 : 0) | (state(hwnd).focused ? 0x0008 : 0);
    case BM_SETSTATE:
        setPressed(hwnd, wParam != 0);
        return 0;
    case WM_SETFONT:
        state(hwnd).font = HFONT(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, NULL, TRUE);
        return 0;
    case WM_GETFONT:
        return state(hwnd).font;
    case WM_SETTEXT:
        DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, NULL, FALSE);
        return TRUE;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace lumen::user
