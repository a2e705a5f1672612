// The platform's control classes.
#pragma once

#include "user/window.h"

#include <optional>
#include <string>

namespace lumen::user {

class ClassRegistry;

// Registers one of the platform's own classes unless a class of that name
// is registered already: the classes the platform makes only when first
// wanted (dialogs, the help viewer, the system menu) are asked for at each
// use.
void addPlatformClass(ClassRegistry& classes, const char* name, WNDPROC proc, UINT style, HCURSOR cursor,
                      HBRUSH background = 0);

// The mnemonic of a control's or menu item's text: the character after a
// single "&" (a doubled "&&" stands for the character itself), upper-cased;
// 0 when it has none.
char mnemonicOf(const std::string& text);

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

// Fills the rectangle (left, top)-(right, bottom) with a system colour.
void fillColor(HDC hdc, int left, int top, int right, int bottom, int color);
// Readies a control's device context for its label: the control's font, a
// transparent background, and the text in `color`, grey when the control
// is disabled.
void prepareControlText(HWND hwnd, HDC hdc, const ControlData& data, int color);

// WM_SETTEXT for a control that shows the window text: stores it and
// repaints the control.
LRESULT setControlText(HWND hwnd, LPARAM text, BOOL erase);

// The messages every control answers alike: WM_PAINT through `paint`,
// WM_ERASEBKGND (a control paints its whole face itself), WM_ENABLE (a
// control is drawn differently when disabled), WM_SETFONT and WM_GETFONT.
// Nothing when the message is not one of them.
std::optional<LRESULT> commonControlMessage(HWND hwnd, ControlData& data, void (*paint)(HWND, HDC), UINT message,
                                            WPARAM wParam, LPARAM lParam);

} // namespace lumen::user
