// Static controls: text (left, centred or right, wrapped at words unless
// asked not to, line feeds honoured) and icons.
#include "user/controls.h"

#include "windows.h"

#include "base/services.h"
#include "gdi/gdi.h"

namespace lumen::user {

using services::gdi;

namespace {

struct StaticData : ControlData {
    HICON icon = 0;
};

StaticData& state(HWND hwnd) { return controlData<StaticData>(*windowOf(hwnd)); }

// An icon static takes the size of the icon it is given, whatever size it
// was made with: the icon is drawn whole.
HICON setIcon(HWND hwnd, HICON icon)
{
    HICON old = state(hwnd).icon;
    state(hwnd).icon = icon;
    const gdi::Icon* image = gdi().getAs<gdi::Icon>(icon);
    if (image && (GetWindowLong(hwnd, GWL_STYLE) & 0x0F) == SS_ICON) {
        const Rect& at = windowOf(hwnd)->rect;
        MoveWindow(hwnd, at.left, at.top, image->width, image->height, TRUE);
    }
    InvalidateRect(hwnd, NULL, TRUE);
    return old;
}

void paint(HWND hwnd, HDC hdc)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    LONG style = GetWindowLong(hwnd, GWL_STYLE);
    UINT kind = UINT(style & 0x0F);
    FillRect(hdc, &rc, HBRUSH(COLOR_WINDOW + 1));
    if (kind == SS_ICON) {
        if (HICON icon = state(hwnd).icon)
            DrawIcon(hdc, 0, 0, icon);
        return;
    }
    if (kind == SS_BLACKRECT) {
        FillRect(hdc, &rc, HBRUSH(COLOR_WINDOWFRAME + 1));
        return;
    }
    char text[1024];
    GetWindowText(hwnd, text, sizeof text);
    UINT format = DT_LEFT;
    if (kind == SS_CENTER)
        format = DT_CENTER | DT_WORDBREAK;
    else if (kind == SS_RIGHT)
        format = DT_RIGHT | DT_WORDBREAK;
    else if (kind == SS_LEFT)
        format = DT_LEFT | DT_WORDBREAK;
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    prepareControlText(hwnd, hdc, state(hwnd), COLOR_WINDOWTEXT);
    DrawText(hdc, text, -1, &rc, format);
}

} // namespace

LRESULT CALLBACK staticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (std::optional<LRESULT> r = commonControlMessage(hwnd, state(hwnd), paint, message, wParam, lParam))
        return *r;
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCHITTEST:
        // A static control lets the mouse through to the window beneath.
        return HTTRANSPARENT;
    case STM_SETICON:
        return setIcon(hwnd, HICON(wParam));
    case STM_GETICON:
        return state(hwnd).icon;
    case WM_SETTEXT:
        return setControlText(hwnd, lParam, TRUE);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace lumen::user
