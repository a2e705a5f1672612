/*
 * helphook.cpp - the F1 key in the program's dialog boxes.
 *
 * The message-filter hook takes every F1 key press out of a dialog box's
 * message stream and posts the registered help message to the dialog box
 * in its place.
 */
#include "saver.h"
#include "host/host.h"

LRESULT CALLBACK EXPORT HELPMESSAGEFILTERHOOKFUNCTION(int code, WPARAM wParam, LPARAM lParam)
{
    LPMSG msg;
    HWND target;
    HWND window;

    if (code < 0)
        return DefHookProc(code, wParam, lParam, &helpHookHandle);
    if (code != MSGF_DIALOGBOX)
        return 0;
    msg = (LPMSG)lParam;
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_F1)
        return DefHookProc(code, wParam, lParam, &helpHookHandle);

    /* The first window on the way up from the focused control that is not
       a child window: the dialog box itself. With no window to start from,
       the help message goes to the active window. */
    window = msg->hwnd ? msg->hwnd : GetActiveWindow();
    target = window;
    while (window) {
        target = window;
        if (!(GetWindowLong(window, GWL_STYLE) & WS_CHILD))
            break;
        window = (HWND)GetWindowWord(window, GWW_HWNDPARENT);
    }
    if (target)
        PostMessage(target, helpMessage, 0, 0);
    return 1;
}
