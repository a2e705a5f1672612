// The platform's default handling of window messages.
#include "windows.h"

#include "gdi/gdi.h"
#include "runtime/system.h"
#include "user/controls.h"
#include "user/nonclient.h"
#include "user/user.h"

#include <cstring>

using lumen::System;
using namespace lumen::user;

namespace {

User& user() { return System::current().user(); }

void paintNonClient(HWND hwnd)
{
    Window* w = user().windows().get(hwnd);
    if (!w || (lumen::user::frameThickness(w->style, w->exStyle) == 0 && !hasCaption(w->style)))
        return;
    lumen::gdi::Gdi& gdi = System::current().gdi();
    lumen::gdi::DeviceContext dc(hwnd, user().windows().topLevelOf(hwnd), user().windows().drawTarget(hwnd, true),
                                 gdi);
    bool active = !w->isChild() && user().windows().active() == hwnd;
    paintFrame(dc, gdi, *w, active);
}

bool eraseBackground(HWND hwnd, HDC hdc)
{
    Window* w = user().windows().get(hwnd);
    if (!w || !w->windowClass || !w->windowClass->background)
        return false;
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(hdc, &rc, w->windowClass->background);
    return true;
}

} // namespace

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = user().windows().get(hwnd);
    if (!w)
        return 0;
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_NCPAINT:
        paintNonClient(hwnd);
        return 0;
    case WM_NCACTIVATE:
        w->frameNeeded = true;
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            HWND focus = GetFocus();
            if (!focus || user().windows().topLevelOf(focus) != hwnd)
                SetFocus(hwnd);
        }
        return 0;
    case WM_ERASEBKGND:
        return eraseBackground(hwnd, HDC(wParam)) ? 1 : 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETTEXT:
        user().windows().setText(hwnd, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return TRUE;
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam)
            return 0;
        char* out = reinterpret_cast<char*>(lParam);
        std::size_t n = std::min<std::size_t>(w->text.size(), std::size_t(wParam) - 1);
        std::memcpy(out, w->text.data(), n);
        out[n] = '\0';
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(w->text.size());
    case WM_SETCURSOR: {
        // A parent may choose the cursor for its children.
        if (w->isChild() && SendMessage(w->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        if (LOWORD(lParam) == HTCLIENT && w->windowClass && w->windowClass->cursor) {
            SetCursor(w->windowClass->cursor);
            return TRUE;
        }
        return FALSE;
    }
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessage(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_MOUSEACTIVATE:
        return 1;
    default:
        return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}
