// The platform's control classes.
#pragma once

#include "user/window.h"

#include <optional>
#include <span>

namespace lumen::user {

LRESULT CALLBACK buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK staticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The typed state a control keeps for its window, made on first use.
template <class T>
T& controlData(Window& w)
{
    if (!w.data)
        w.data = std::make_unique<T>();
    return static_cast<T&>(*w.data);
}

Window* windowOf(HWND hwnd);

// What every control keeps: the font it draws with (WM_SETFONT).
struct ControlData : WindowData {
    HFONT font = 0;
};

// The font a control draws with: its own, or the dialog font.
HGDIOBJ controlFont(const ControlData& data);

// The messages every control answers alike: WM_PAINT through `paint`,
// WM_ERASEBKGND (a control paints its whole face itself), WM_SETFONT and
// WM_GETFONT. Nothing when the message is not one of them.
// WM_SETTEXT for a control that shows the window text: stores it and
// repaints the control.
LRESULT setControlText(HWND hwnd, LPARAM text, BOOL erase);

std::optional<LRESULT> commonControlMessage(HWND hwnd, ControlData& data, void (*paint)(HWND, HDC), UINT message,
                                            WPARAM wParam, LPARAM lParam);

// An edit field's whole text buffer, the bytes past the text included, for
// tests that check what the field leaves in memory; empty for other windows.
std::span<const char> editBufferForTest(HWND hwnd);

} // namespace lumen::user
