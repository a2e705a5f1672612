/*
 * defsaver.cpp - the default handling of the full-screen saver window.
 *
 * The slideshow's window procedure hands every message it does not end
 * itself to DefaultSaverProc. The cursor has no shape over the saver, and
 * destroying the window ends the message loop.
 */
#include "host/host.h"

LRESULT DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_SETCURSOR:
        SetCursor(NULL);
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}
