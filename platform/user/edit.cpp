// Edit fields: a single line of text the user types into.
#include "user/controls.h"

#include "windows.h"

namespace lumen::user {

LRESULT CALLBACK editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace lumen::user
