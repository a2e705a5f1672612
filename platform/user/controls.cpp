/*
 * Registers the built-in control classes and holds what their window procedures share. A procedure
 * passes each message to commonControlMessage with its own paint function, and goes on itself when
 * nothing comes back. The paint functions in turn use prepareControlText and fillColor.
 */
#include "user/controls.h"

#include "windows.h"

#include "base/services.h"
#include "kernel/text.h"
#include "user/user.h"

namespace lumen::user {

using services::windows;

Window* windowOf(HWND hwnd) { return windows().get(hwnd); }

void addPlatformClass(ClassRegistry& classes, const char* name, WNDPROC proc, UINT style, HCURSOR cursor,
                      HBRUSH background)
{
    if (classes.find(name))
        return;
    WindowClass cls;
    cls.name = name;
    cls.proc = proc;
    cls.style = style;
    cls.cursor = cursor;
    cls.background = background;
    // Marks the class so that ClassRegistry::remove refuses it.
    cls.system = true;
    classes.add(std::move(cls));
}

void registerSystemClasses(ClassRegistry& classes, gdi::Gdi& gdi)
{
    HCURSOR arrow = gdi.stockCursor(32512);
    addPlatformClass(classes, "Button", buttonProc, CS_DBLCLKS, arrow);
    addPlatformClass(classes, "Static", staticProc, 0, arrow);
    // Over an edit field the cursor is the I-beam, that shows where text goes.
    addPlatformClass(classes, "Edit", editProc, CS_DBLCLKS, gdi.stockCursor(32513));
}

char mnemonicOf(const std::string& text)
{
    // Stopping before the last character ignores a trailing "&". In "R&&D &Open" the pair is
    // skipped as a whole and the result is 'O'.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return char(kernel::ansiUpper(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

HGDIOBJ controlFont(const ControlData& data) { return data.font ? data.font : GetStockObject(ANSI_VAR_FONT); }

void fillColor(HDC hdc, int left, int top, int right, int bottom, int color)
{
    RECT rc;
    SetRect(&rc, left, top, right, bottom);
    // FillRect takes a system colour index plus one in place of a brush, so there is no brush to
    // delete.
    FillRect(hdc, &rc, HBRUSH(color + 1));
}

void prepareControlText(HWND hwnd, HDC hdc, const ControlData& data, int color)
{
    SelectObject(hdc, controlFont(data));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(IsWindowEnabled(hwnd) ? color : COLOR_GRAYTEXT));
}

LRESULT setControlText(HWND hwnd, LPARAM text, BOOL erase)
{
    // Calls the default handling directly; sending WM_SETTEXT would come back to the control's
    // procedure and recurse without end.
    DefWindowProc(hwnd, WM_SETTEXT, 0, text);
    InvalidateRect(hwnd, NULL, erase);
    return TRUE;
}

std::optional<LRESULT> commonControlMessage(HWND hwnd, ControlData& data, void (*paint)(HWND, HDC), UINT message,
                                            WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint also marks the window as painted; without the pair WM_PAINT would keep
        // coming.
        HDC hdc = BeginPaint(hwnd, &ps);
        paint(hwnd, hdc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_ENABLE:
        InvalidateRect(hwnd, NULL, FALSE);
        return 0;
    case WM_SETFONT:
        data.font = HFONT(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, NULL, TRUE);
        return 0;
    case WM_GETFONT:
        return data.font;
    default:
        // An empty optional, not 0, because 0 is a real answer to WM_PAINT and others.
        return std::nullopt;
    }
}

} // namespace lumen::user
