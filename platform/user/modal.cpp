/*
 * Runs a dialog's message loop and turns Enter and Escape into WM_COMMAND messages. A message goes
 * to the filter hook, then to handleDialogKey, and what neither of them uses is translated and
 * dispatched. The loop ends when done is set, the dialog is gone or the quit message arrives.
 */
#include "user/modal.h"

namespace lumen::user {

namespace {

bool isAncestor(WindowManager& windows, HWND ancestor, HWND hwnd)
{
    for (Window* w = windows.get(hwnd); w; w = w->isChild() ? windows.get(w->parent) : nullptr)
        if (w->handle == ancestor)
            return true;
    return false;
}

HWND defaultButton(WindowManager& windows, HWND dialog)
{
    Window* d = windows.get(dialog);
    if (!d)
        return 0;
    for (HWND c : d->children)
        if (windows.send(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
            return c;
    return 0;
}

void command(WindowManager& windows, HWND dialog, WORD id, HWND control)
{
    windows.send(dialog, WM_COMMAND, id, MAKELPARAM(control, BN_CLICKED));
}

} // namespace

bool handleDialogKey(User& user, HWND dialog, const MSG& msg)
{
    WindowManager& windows = user.windows();
    if (msg.message != WM_KEYDOWN || !isAncestor(windows, dialog, msg.hwnd))
        return false;
    switch (msg.wParam) {
    case VK_RETURN: {
        HWND focus = windows.focus();
        HWND button = 0;
        // A focused push button takes Enter even when it is not the default; otherwise the first
        // child reporting DLGC_DEFPUSHBUTTON does.
        if (focus && (windows.send(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
            button = focus;
        else
            button = defaultButton(windows, dialog);
        // A disabled button uses up Enter without sending a command. IDOK stands in when the
        // dialog has no default button.
        if (Window* b = windows.get(button); b && windows.isEnabled(button))
            command(windows, dialog, b->id, button);
        else if (!button)
            command(windows, dialog, IDOK, 0);
        return true;
    }
    case VK_ESCAPE:
        command(windows, dialog, IDCANCEL, 0);
        return true;
    default:
        return false;
    }
}

void runModalLoop(User& user, HWND dialog, const bool& done)
{
    MSG msg;
    while (!done && user.windows().exists(dialog)) {
        if (!user.getMessage(msg, 0, 0, 0, true, true)) {
            // getMessage has already taken the quit message, so it is posted again or the outer
            // loop would keep waiting.
            user.queue().postQuit(int(msg.wParam));
            break;
        }
        if (user.callMessageFilter(MSGF_DIALOGBOX, msg))
            continue;
        if (handleDialogKey(user, dialog, msg))
            continue;
        user.translate(msg);
        user.dispatch(msg);
    }
}

} // namespace lumen::user
