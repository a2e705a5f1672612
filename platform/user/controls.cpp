#include "user/controls.h"

#include "windows.h"

#include "runtime/system.h"
#include "user/user.h"

namespace lumen::user {

Window* windowOf(HWND hwnd) { return System::current().user().windows().get(hwnd); }

void registerSystemClasses(ClassRegistry& classes, HCURSOR arrow)
{
    auto add = [&](const char* name, WNDPROC proc, UINT style) {
        WindowClass cls;
        cls.name = name;
        cls.proc = proc;
        cls.style = style;
        cls.cursor = arrow;
        cls.system = true;
        classes.add(cls);
    };
    add("Button", buttonProc, CS_DBLCLKS);
    add("Static", staticProc, 0);
    add("Edit", editProc, CS_DBLCLKS);
}

HGDIOBJ controlFont(const ControlData& data) { return data.font ? data.font : GetStockObject(ANSI_VAR_FONT); }

LRESULT setControlText(HWND hwnd, LPARAM text, BOOL erase)
{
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
        HDC hdc = BeginPaint(hwnd, &ps);
        paint(hwnd, hdc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFONT:
        data.font = HFONT(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, NULL, TRUE);
        return 0;
    case WM_GETFONT:
        return data.font;
    default:
        return std::nullopt;
    }
}

} // namespace lumen::user
