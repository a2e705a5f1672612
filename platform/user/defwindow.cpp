// The platform's default handling of window messages.
#include "windows.h"

#include "base/services.h"
#include "gdi/gdi.h"
#include "kernel/text.h"
#include "user/systemloops.h"
#include "user/nonclient.h"
#include "user/user.h"

using lumen::services::gdi;
using lumen::services::user;
using namespace lumen::user;

namespace {

void paintNonClient(HWND hwnd)
{
    Window* w = user().windows().get(hwnd);
    if (!w || (lumen::user::frameThickness(w->style, w->exStyle) == 0 && !hasCaption(w->style)))
        return;
    lumen::gdi::Gdi& gdi = lumen::services::gdi();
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

HWND topLevel(HWND hwnd) { return user().windows().topLevelOf(hwnd); }

// What part of a window a screen point lies on.
LRESULT hitTest(HWND hwnd, POINT p)
{
    WindowManager& wm = user().windows();
    Window* w = wm.get(hwnd);
    lumen::Point at{p.x, p.y};
    lumen::Rect window = wm.screenRect(hwnd);
    if (!window.contains(at))
        return HTNOWHERE;
    if (wm.clientScreenRect(hwnd).contains(at))
        return HTCLIENT;
    lumen::Rect caption = captionArea(w->style, w->exStyle, window.size()).offset(window.left, window.top);
    if (caption.contains(at)) {
        bool onBox = (w->style & WS_SYSMENU) && at.x < caption.left + captionHeight;
        return onBox ? HTSYSMENU : HTCAPTION;
    }
    return HTBORDER;
}

// Alt+F4 closes the window, Alt+Esc and Alt+Shift+Esc move to the next or
// previous window, as commands of the top-level window's system menu.
void systemKey(HWND hwnd, WPARAM key)
{
    bool shift = GetKeyState(VK_SHIFT) < 0;
    if (key == VK_F4)
        PostMessage(topLevel(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
    else if (key == VK_ESCAPE)
        PostMessage(topLevel(hwnd), WM_SYSCOMMAND, shift ? SC_PREVWINDOW : SC_NEXTWINDOW, 0);
}

// The top-level windows that can be activated, in stacking order.
std::vector<HWND> activatable()
{
    std::vector<HWND> out;
    WindowManager& wm = user().windows();
    for (HWND h : wm.stack())
        if (wm.isVisible(h) && wm.isEnabled(h))
            out.push_back(h);
    return out;
}

void systemCommand(HWND hwnd, WPARAM command, LPARAM lParam)
{
    // An item disabled in the window's own system menu does nothing.
    if (!user().systemMenus().allows(hwnd, command))
        return;
    switch (command & 0xFFF0) {
    case SC_CLOSE:
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        break;
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW: {
        std::vector<HWND> list = activatable();
        if (list.size() < 2)
            break;
        // The next window: the active one goes to the bottom and the one
        // beneath it is activated. The previous window: the bottom one is.
        if ((command & 0xFFF0) == SC_NEXTWINDOW) {
            HWND current = list.front();
            SetActiveWindow(list[1]);
            user().windows().sendToBottom(current);
        } else {
            SetActiveWindow(list.back());
        }
        break;
    }
    case SC_KEYMENU:
        runSystemMenu(hwnd);
        break;
    case SC_MOUSEMENU:
        // Opened by the press being handled, at the point the command names.
        runSystemMenu(hwnd, MenuPress{{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))},
                                       lumen::Tick(DWORD(GetMessageTime()))});
        break;
    case SC_MOVE:
        runMoveLoop(hwnd, (command & 0x0F) == HTCAPTION);
        break;
    default:
        // The platform has no task list (Switch To is greyed), no screen
        // saver of its own to start and no window sizes other than the one a
        // window has.
        break;
    }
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
    case WM_GETTEXT:
        return lumen::kernel::copyTruncated(w->text, reinterpret_cast<char*>(lParam), int(wParam));
    case WM_GETTEXTLENGTH:
        return LRESULT(w->text.size());
    case WM_SETCURSOR: {
        // A parent may choose the cursor for its children.
        if (w->isChild() && SendMessage(w->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        // In a client area the cursor is the class cursor of the window the
        // mouse is in (wParam), whichever of its parents' default handling
        // chooses it.
        const Window* under = user().windows().get(HWND(wParam));
        if (LOWORD(lParam) == HTCLIENT && under && under->windowClass && under->windowClass->cursor) {
            SetCursor(under->windowClass->cursor);
            return TRUE;
        }
        // Over the frame and the caption the cursor is the arrow.
        if (LOWORD(lParam) != HTCLIENT && SHORT(LOWORD(lParam)) > HTNOWHERE) {
            SetCursor(LoadCursor(0, IDC_ARROW));
            return TRUE;
        }
        return FALSE;
    }
    case WM_SYSKEYDOWN:
        systemKey(hwnd, wParam);
        return 0;
    case WM_SYSCHAR:
        // Alt+Space opens the system menu of the top-level window.
        if (wParam == ' ')
            SendMessage(topLevel(hwnd), WM_SYSCOMMAND, SC_KEYMENU, ' ');
        return 0;
    case WM_SYSCOMMAND:
        systemCommand(hwnd, wParam, lParam);
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_ACTIVATE;
    case WM_NCHITTEST:
        return hitTest(hwnd, {SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))});
    case WM_NCLBUTTONDOWN:
        // The box at the caption's left opens the system menu; the caption
        // itself moves the window.
        if (wParam == HTSYSMENU)
            SendMessage(topLevel(hwnd), WM_SYSCOMMAND, SC_MOUSEMENU, lParam);
        else if (wParam == HTCAPTION)
            SendMessage(topLevel(hwnd), WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lParam);
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // A double click on the system-menu box closes the window.
        if (wParam == HTSYSMENU)
            SendMessage(topLevel(hwnd), WM_SYSCOMMAND, SC_CLOSE, lParam);
        return 0;
    default:
        return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}
