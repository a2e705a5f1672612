// The help viewer. The platform's help files are not part of this system,
// so asking for help opens a small window that says which file and which
// context were asked for; HELP_QUIT closes it. When the host says help
// cannot start (SystemConfig::helpAvailable), WinHelp fails, as it does
// when the viewer cannot be started.
#include "windows.h"

#include "base/services.h"
#include "user/controls.h"
#include "user/user.h"

#include <string>

using lumen::services::gdi;
using lumen::services::screen;
using lumen::services::user;

namespace {

constexpr const char* viewerClass = "HelpViewer";
constexpr int viewerWidth = 320, viewerHeight = 120;

HWND findViewer()
{
    return FindWindow(viewerClass, NULL);
}

// The viewer belongs to the top-level window that asked for help: it lies
// above it, goes with it, and the desktop lists it with that window rather
// than on its own.
HWND openViewer(HWND asking)
{
    if (HWND viewer = findViewer())
        return viewer;
    HWND owner = IsWindow(asking) ? asking : 0; // the top-level window it lies within
    // The viewer is a plain window in the window colour with a label in it.
    lumen::user::addPlatformClass(user().classes(), viewerClass, DefWindowProc, 0,
                                  gdi().arrowCursor(), HBRUSH(COLOR_WINDOW + 1));
    lumen::display::ScreenFormat screen = lumen::services::screen().format();
    HWND viewer = CreateWindowEx(0, viewerClass, "Help", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_BORDER,
                                 screen.width - viewerWidth - 16, 16, viewerWidth, viewerHeight, owner, 0, 0, NULL);
    if (!viewer)
        return 0;
    RECT rc;
    GetClientRect(viewer, &rc);
    CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 8, 8, rc.right - 16,
                   rc.bottom - 16, viewer, HMENU(1), 0, NULL);
    return viewer;
}

} // namespace

namespace {

BOOL answerHelp(HWND asking, LPCSTR helpFile, UINT command, DWORD data)
{
    if (command == HELP_QUIT) {
        if (HWND viewer = findViewer())
            DestroyWindow(viewer);
        return TRUE;
    }
    if (!user().helpAvailable || !helpFile)
        return FALSE;
    std::string what;
    switch (command) {
    case HELP_CONTEXT: what = "Context " + std::to_string(data); break;
    case HELP_INDEX: what = "Index"; break;
    case HELP_HELPONHELP: what = "Using Help"; break;
    default: return FALSE;
    }
    HWND viewer = openViewer(asking);
    if (!viewer)
        return FALSE;
    std::string text = std::string("Help file: ") + helpFile + "\n" + what;
    SetDlgItemText(viewer, 1, text.c_str());
    ShowWindow(viewer, SW_SHOWNA);
    return TRUE;
}

} // namespace

BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data)
{
    BOOL answer = answerHelp(hwnd, helpFile, command, data);
    user().helpRequests.push_back({helpFile ? helpFile : "", command, data, answer != 0});
    return answer;
}
