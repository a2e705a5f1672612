// The platform's control classes.
#pragma once

#include "user/window.h"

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

// An edit field's whole text buffer, the bytes past the text included, for
// tests that check what the field leaves in memory; empty for other windows.
std::span<const char> editBufferForTest(HWND hwnd);

} // namespace lumen::user
