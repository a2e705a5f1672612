/*
 * defsaver.cpp - the default handling of the full-screen saver window.
 *
 * The slideshow's window procedure hands every message it does not end
 * itself to DefaultSaverProc. Here the saver decides when it wakes (a key
 * press, a mouse button press, or the cursor more than 3 pixels from where
 * it was first seen), runs the close protocol through the password
 * confirmation, keeps its window active while it shows, hides the cursor,
 * refuses the commands that would start another saver or close it
 * directly, and ends the message loop when the window is destroyed.
 */
#include "saver.h"
#include "host/host.h"

POINT cursorAnchor;
WORD cursorAnchorSet;
WORD saverClosing;

static const SHORT wakeDistance = 3;

/* A close attempt: the password confirmation, then closing the window or
   going on showing. It runs at most once at a time: the confirmation's
   dialog re-enters this procedure while it is up. */
static LRESULT CloseAttempt(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (saverClosing)
        return 0;
    saverClosing = 1;
    if (ConfirmWakePassword(saverWindow)) {
        PostMessage(window, WM_CLOSE, 0, 0);
    } else {
        saverClosing = 0;
        SetFocus(window);
        if (message == WM_MOUSEMOVE)
            cursorAnchorSet = 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

/* The cursor's first position sets the anchor; the saver wakes once the
   cursor is more than wakeDistance pixels from it, counted along both axes.
   The position comes from GetCursorPos, not from the message. */
static LRESULT CursorMoved(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    POINT cursor;
    SHORT dx, dy, distance;

    GetCursorPos(&cursor);
    if (!cursorAnchorSet) {
        cursorAnchor = cursor;
        cursorAnchorSet = 1;
        return DefWindowProc(window, message, wParam, lParam);
    }
    dx = (SHORT)(cursor.x - cursorAnchor.x);
    dy = (SHORT)(cursor.y - cursorAnchor.y);
    if (dx < 0)
        dx = (SHORT)-dx;
    if (dy < 0)
        dy = (SHORT)-dy;
    distance = (SHORT)(dx + dy);
    if (distance > wakeDistance)
        return CloseAttempt(window, message, wParam, lParam);
    return DefWindowProc(window, message, wParam, lParam);
}

/* A button press first nudges the cursor one pixel down and to the right,
   so that the platform sees it move, then puts it back where the user left
   it. The second move goes back to the first position whatever the screen's
   edge did to the nudge: where an edge stopped the nudge in a coordinate,
   going back there is no move at all, so the cursor never strays from where
   the user put it. */
static void NudgeCursor(void)
{
    POINT first, nudged;

    GetCursorPos(&first);
    SetCursorPos(first.x + 1, first.y + 1);
    GetCursorPos(&nudged);
    (void)nudged; /* the way back is the same wherever the nudge stopped */
    SetCursorPos(first.x, first.y);
}

LRESULT DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
        if (wParam == 0)
            return CursorMoved(window, message, wParam, lParam);
        break;
    case WM_SETCURSOR:
        SetCursor(NULL);
        break;
    case WM_NCACTIVATE:
        if (wParam == 0 && !saverClosing)
            return 0;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return CloseAttempt(window, message, wParam, lParam);
    case WM_SYSCOMMAND:
        if (wParam == SC_SCREENSAVE || wParam == SC_CLOSE)
            return 0;
        break;
    case WM_MOUSEMOVE:
        return CursorMoved(window, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        NudgeCursor();
        return CloseAttempt(window, message, wParam, lParam);
    }
    return DefWindowProc(window, message, wParam, lParam);
}
