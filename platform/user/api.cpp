// The window system's entry points.
#include "windows.h"

#include "base/services.h"
#include "display/screen.h"
#include "gdi/gdi.h"
#include "kernel/kernel.h"
#include "user/nonclient.h"
#include "user/user.h"
#include "user/windowicon.h"

#include <cstring>

using lumen::Point;
using lumen::Rect;
using lumen::services::gdi;
using lumen::services::kernel;
using lumen::services::screen;
using lumen::services::user;
using lumen::services::windows;
using namespace lumen::user;

namespace {

// Coordinates are cut to 16 bits, so one past 32767 wraps: 40000 becomes -25536.
RECT toRECT(const Rect& r) { return {SHORT(r.left), SHORT(r.top), SHORT(r.right), SHORT(r.bottom)}; }
Rect fromRECT(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

} // namespace

BOOL RegisterClass(const WNDCLASS* wc)
{
    // A class without a name or a window procedure is refused before it reaches the class table.
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc)
        return FALSE;
    WindowClass cls;
    cls.name = wc->lpszClassName;
    cls.style = wc->style;
    cls.proc = wc->lpfnWndProc;
    cls.instance = wc->hInstance;
    cls.icon = wc->hIcon;
    cls.cursor = wc->hCursor;
    cls.background = wc->hbrBackground;
    return user().classes().add(cls);
}

BOOL UnregisterClass(LPCSTR name, HINSTANCE instance)
{
    return name && user().classes().remove(name, instance);
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, int x, int y, int width, int height,
                    HWND parent, HMENU menu, HINSTANCE instance, LPVOID params)
{
    if (!className)
        return 0;
    // For a child window this API passes the control's id in the menu argument, and GetDlgItem
    // compares ids in the same 16 bits.
    return windows().create(exStyle, className, text, style, x, y, width, height, parent, WORD(menu), instance,
                            params);
}

HWND CreateWindow(LPCSTR className, LPCSTR text, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menu, HINSTANCE instance, LPVOID params)
{
    return CreateWindowEx(0, className, text, style, x, y, width, height, parent, menu, instance, params);
}

BOOL DestroyWindow(HWND hwnd)
{
    return windows().destroy(hwnd);
}

BOOL IsWindow(HWND hwnd) { return hwnd && windows().exists(hwnd); }
BOOL IsWindowVisible(HWND hwnd) { return windows().isVisible(hwnd); }
// A window's own state: a control in a dialog that a modal child has
// disabled is still enabled, and keeps its look.
BOOL IsWindowEnabled(HWND hwnd)
{
    Window* w = windows().get(hwnd);
    return w && !w->disabledStyle();
}
BOOL ShowWindow(HWND hwnd, int command) { return windows().show(hwnd, command); }
// The answer is the state before the call: TRUE when the window was disabled.
BOOL EnableWindow(HWND hwnd, BOOL enable) { return windows().enable(hwnd, enable != 0); }

void UpdateWindow(HWND hwnd)
{
    Window* w = windows().get(hwnd);
    // WM_PAINT goes straight to the window procedure instead of waiting for the message loop, and
    // only for a shown window with an area to repaint. BeginPaint clears that area, so a second
    // call right after a repaint sends nothing.
    if (w && windows().isVisible(hwnd) && !w->invalid.empty())
        SendMessage(hwnd, WM_PAINT, 0, 0);
}

HWND GetParent(HWND hwnd)
{
    Window* w = windows().get(hwnd);
    if (!w)
        return 0;
    // A child answers with its parent, a top-level window with its owner, which is 0 when it has
    // none.
    return w->isChild() ? w->parent : w->owner;
}

HWND GetActiveWindow(void) { return windows().active(); }

HWND SetActiveWindow(HWND hwnd)
{
    // Read before activate, which may change it. The result of activate is dropped, so the caller
    // gets the same handle whether or not the activation moved.
    HWND old = windows().active();
    if (IsWindow(hwnd))
        windows().activate(hwnd);
    return old;
}

HWND GetFocus(void) { return windows().focus(); }
HWND SetFocus(HWND hwnd) { return windows().setFocus(hwnd); }
HWND GetDesktopWindow(void) { return 0; }

HWND FindWindow(LPCSTR className, LPCSTR title)
{
    // The first match in stacking order wins, and a null class name or title matches any window.
    // Class names compare without regard to case but titles exactly: "main" finds the class
    // "Main", not the title "Main".
    for (HWND h : windows().stack()) {
        Window* w = windows().get(h);
        if (className && lstrcmpi(w->windowClass->name.c_str(), className) != 0)
            continue;
        if (title && w->text != title)
            continue;
        return h;
    }
    return 0;
}

HWND GetDlgItem(HWND dialog, int id)
{
    Window* w = windows().get(dialog);
    if (!w)
        return 0;
    // Looks at direct children only, and the first with the id wins. The id is cut to 16 bits
    // before comparing, so -1 finds a child whose id is 65535.
    for (HWND c : w->children)
        if (Window* cw = windows().get(c); cw && cw->id == WORD(id))
            return c;
    return 0;
}

WORD GetWindowWord(HWND hwnd, int offset)
{
    Window* w = windows().get(hwnd);
    if (!w)
        return 0;
    // An unknown offset gives 0, just as a missing window does, so 0 alone does not tell the
    // caller which it was.
    switch (offset) {
    case GWW_HINSTANCE: return w->instance;
    case GWW_ID: return w->id;
    case GWW_HWNDPARENT: return w->isChild() ? w->parent : w->owner;
    default: return 0;
    }
}

LONG GetWindowLong(HWND hwnd, int offset)
{
    Window* w = windows().get(hwnd);
    if (!w)
        return 0;
    switch (offset) {
    case GWL_STYLE: return LONG(w->style);
    case GWL_EXSTYLE: return LONG(w->exStyle);
    default: return 0;
    }
}

void SetWindowText(HWND hwnd, LPCSTR text)
{
    // The text travels as a message so that the window's own procedure can act on it; a null text
    // is sent as an empty one.
    SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // Ended before the message goes out, so the caller has an empty string even when the window
    // procedure writes nothing.
    buffer[0] = '\0';
    return int(SendMessage(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) { return int(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

void GetClientRect(HWND hwnd, LPRECT rc)
{
    // A client area begins at 0, 0 in its own coordinates, so right and bottom are simply its
    // width and height.
    lumen::Size s = windows().clientSize(hwnd);
    *rc = {0, 0, SHORT(s.width), SHORT(s.height)};
}

void GetWindowRect(HWND hwnd, LPRECT rc) { *rc = toRECT(windows().screenRect(hwnd)); }

void MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    windows().move(hwnd, Rect::fromSize({x, y}, {width, height}), repaint != 0);
}

void ClientToScreen(HWND hwnd, LPPOINT p)
{
    // With the client area's corner at 100, 50 on the screen, client point 5, 5 becomes 105, 55.
    // ScreenToClient takes the same corner off again.
    Rect c = windows().clientScreenRect(hwnd);
    p->x = SHORT(p->x + c.left);
    p->y = SHORT(p->y + c.top);
}

void ScreenToClient(HWND hwnd, LPPOINT p)
{
    Rect c = windows().clientScreenRect(hwnd);
    p->x = SHORT(p->x - c.left);
    p->y = SHORT(p->y - c.top);
}

void InvalidateRect(HWND hwnd, LPCRECT rc, BOOL erase)
{
    // Left empty for a null rectangle, which in this API means the whole client area.
    std::optional<Rect> area;
    if (rc)
        area = fromRECT(*rc);
    windows().invalidate(hwnd, area, erase != 0);
}

void ValidateRect(HWND hwnd, LPCRECT rc)
{
    std::optional<Rect> area;
    if (rc)
        area = fromRECT(*rc);
    windows().validate(hwnd, area);
}

BOOL PtInRect(LPCRECT rc, POINT p)
{
    // The right and bottom edges lie outside: from 0 to 10, 9 is in and 10 is not. Rectangles side
    // by side thus share no point, and an empty one holds none.
    return p.x >= rc->left && p.x < rc->right && p.y >= rc->top && p.y < rc->bottom;
}

void SetRect(LPRECT rc, int left, int top, int right, int bottom)
{
    *rc = {SHORT(left), SHORT(top), SHORT(right), SHORT(bottom)};
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT first, UINT last)
{
    // The last two arguments ask to wait for a message and to take it off the queue. PeekMessage
    // does not wait, and takes the message only with PM_REMOVE.
    return user().getMessage(*msg, hwnd, first, last, true, true);
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT flags)
{
    return user().getMessage(*msg, hwnd, first, last, false, (flags & PM_REMOVE) != 0);
}

BOOL TranslateMessage(const MSG* msg)
{
    user().translate(*msg);
    // The answer goes by the message alone: a key going down gives TRUE even when no character
    // comes of it.
    return msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
}

LONG DispatchMessage(const MSG* msg) { return user().dispatch(*msg); }

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handle 0 is let through, as a message may be posted to the program rather than to a window;
    // a handle whose window is gone is refused.
    if (hwnd && !windows().exists(hwnd))
        return FALSE;
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    // The time and the cursor's place are those of the posting, not of the moment the message is
    // taken.
    m.time = DWORD(lumen::services::clock().now());
    Point c = user().input().cursor();
    m.pt = {SHORT(c.x), SHORT(c.y)};
    user().queue().post(m);
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return windows().send(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) { user().queue().postQuit(exitCode); }

UINT RegisterWindowMessage(LPCSTR name) { return name ? user().registerMessage(name) : 0; }

DWORD GetMessagePos(void)
{
    const MSG& m = user().currentMessage();
    // x goes in the low word and y in the high word: the point 3, 2 gives 0x00020003.
    return DWORD(MAKELONG(m.pt.x, m.pt.y));
}

LONG GetMessageTime(void) { return LONG(user().currentMessage().time); }

UINT SetTimer(HWND hwnd, UINT id, UINT timeout, TIMERPROC proc)
{
    // A timer may belong to no window, but one for a window that is gone is refused with 0.
    if (hwnd && !windows().exists(hwnd))
        return 0;
    return user().timers().set(hwnd, id, timeout, proc, lumen::services::clock().now());
}

BOOL KillTimer(HWND hwnd, UINT id) { return user().timers().kill(hwnd, id); }

int GetSystemMetrics(int index)
{
    lumen::display::ScreenFormat f = screen().format();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXFULLSCREEN: return f.width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return f.height;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: return 0; // the screen is the virtual screen
    // Uses the same captionHeight + 1 that SM_CYCAPTION reports, so the two metrics add up to the
    // screen's height.
    case SM_CYFULLSCREEN: return f.height - (captionHeight + 1);
    case SM_CYCAPTION: return captionHeight + 1;
    case SM_CXBORDER:
    case SM_CYBORDER: return thinBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return dialogFrame;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 18;
    case SM_MOUSEPRESENT: return 1;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return Input::doubleClickDistance;
    case SM_PENWINDOWS: return 0; // Pen Windows is never loaded here
    default: return 0;
    }
}

DWORD GetSysColor(int index)
{
    return lumen::gdi::toColorRef(gdi().colors().get(index));
}

HCURSOR SetCursor(HCURSOR cursor) { return user().input().setCursor(cursor); }

void GetCursorPos(LPPOINT p)
{
    Point c = user().input().cursor();
    *p = {SHORT(c.x), SHORT(c.y)};
}

void SetCursorPos(int x, int y) { user().input().setCursorPos({x, y}); }

HWND SetCapture(HWND hwnd) { return user().input().setCapture(hwnd); }
void ReleaseCapture(void) { user().input().releaseCapture(); }
HWND GetCapture(void) { return user().input().capture(); }
int GetKeyState(int vk) { return user().input().keyState(vk); }

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name)
{
    // The platform's own cursors; the module holds none.
    if (instance == 0 && IS_INTRESOURCE(name))
        return gdi().stockCursor(int(reinterpret_cast<std::uintptr_t>(name)));
    return 0;
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name)
{
    // The local variable hides the function gdi() from its own declaration on, hence the full name
    // on the right.
    lumen::gdi::Gdi& gdi = lumen::services::gdi();
    if (!name)
        return 0;
    // Instance 0 asks for the platform's own icons, which go by number only; a text name gives 0.
    if (instance == 0)
        return IS_INTRESOURCE(name) ? gdi.stockIcon(int(reinterpret_cast<std::uintptr_t>(name))) : 0;
    lumen::kernel::Module& module = kernel().module();
    if (!module.isInstance(instance))
        return 0;
    // A resource number travels in the pointer itself: pointer value 5 means resource 5 and must
    // not be read as text.
    lumen::kernel::ResourceId id = IS_INTRESOURCE(name)
                                       ? lumen::kernel::ResourceId::number(WORD(reinterpret_cast<std::uintptr_t>(name)))
                                       : lumen::kernel::ResourceId::named(name);
    return loadModuleIcon(module.resources(), id);
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON hicon)
{
    lumen::gdi::Gdi& gdi = lumen::services::gdi();
    lumen::gdi::DeviceContext* dc = gdi.dc(hdc);
    const lumen::gdi::Icon* icon = gdi.getAs<lumen::gdi::Icon>(hicon);
    if (!dc || !icon)
        return FALSE;
    // The position is in the DC's logical coordinates and is mapped to device ones before drawing.
    dc->drawIcon(*icon, dc->mapping.toDevice({x, y}));
    return TRUE;
}

HOOKPROC SetWindowsHook(int idHook, HOOKPROC proc)
{
    // Only message filter hooks are kept; another kind gets null and nothing is installed.
    if (idHook != WH_MSGFILTER || !proc)
        return nullptr;
    return user().msgFilterHooks().install(proc);
}

BOOL UnhookWindowsHook(int idHook, HOOKPROC proc)
{
    return idHook == WH_MSGFILTER && user().msgFilterHooks().remove(proc);
}

LRESULT DefHookProc(int code, WPARAM wParam, LPARAM lParam, HOOKPROC* next)
{
    // An empty place after this hook ends the chain, with 0 as the answer.
    if (!next || !*next)
        return 0;
    return (*next)(code, wParam, lParam);
}

HDC GetDC(HWND hwnd)
{
    if (!windows().exists(hwnd))
        return 0;
    // Every call adds a new DC to the table, where it stays until removed, so each GetDC needs its
    // own ReleaseDC.
    lumen::gdi::Gdi& gdi = lumen::services::gdi();
    return gdi.addDC(std::make_unique<lumen::gdi::DeviceContext>(hwnd, windows().topLevelOf(hwnd),
                                                                 windows().drawTarget(hwnd, false), gdi));
}

int ReleaseDC(HWND, HDC hdc)
{
    lumen::gdi::Gdi& gdi = lumen::services::gdi();
    // The handle alone decides, as the window is not looked at; one that names no DC gives 0.
    if (!gdi.dc(hdc))
        return 0;
    gdi.removeDC(hdc);
    return 1;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps)
{
    Window* w = windows().get(hwnd);
    // Cleared before the window is checked, so a caller that gets 0 back still has a zeroed
    // structure.
    std::memset(ps, 0, sizeof *ps);
    if (!w)
        return 0;
    // Area and erase flag are copied and cleared before any message goes out. What is invalidated
    // from then on, even while WM_ERASEBKGND is handled, gathers for the next WM_PAINT; clearing
    // later would lose it.
    Rect area = w->invalid;
    bool erase = w->eraseNeeded;
    w->invalid = {};
    w->eraseNeeded = false;
    lumen::gdi::Gdi& gdi = lumen::services::gdi();
    HDC hdc = gdi.addDC(std::make_unique<lumen::gdi::DeviceContext>(hwnd, windows().topLevelOf(hwnd),
                                                                    windows().drawTarget(hwnd, false, area), gdi));
    ps->hdc = hdc;
    ps->rcPaint = toRECT(area);
    ps->fErase = erase;
    // A window procedure that erased the background answers non-zero, which leaves fErase FALSE.
    // An answer of 0 leaves it TRUE, and the erasing to the caller.
    if (erase)
        ps->fErase = !SendMessage(hwnd, WM_ERASEBKGND, hdc, 0);
    return hdc;
}

void EndPaint(HWND, const PAINTSTRUCT* ps)
{
    // BeginPaint has already cleared the invalid area, so only the DC it added is left to remove.
    if (ps)
        gdi().removeDC(ps->hdc);
}
