#include "user/controls.h"

#include "windows.h"

namespace lumen::user {

HGDIOBJ controlFont(const ControlData& data) { return data.font ? data.font : GetStockObject(ANSI_VAR_FONT); }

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
