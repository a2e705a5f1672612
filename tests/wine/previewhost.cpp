// The display settings' part in a preview, for the tests on Wine: a black
// 152 x 112 window at the top-left corner of the screen, in which it
// starts "<saver> /p <window>"; after the given number of seconds it
// destroys the window and waits up to ten seconds for the saver to end.
//
//     previewhost <saver> <seconds>
//
// Exit code: the saver's own, or 100 when the saver could not be started,
// 101 when it did not end after its window went away, 102 when it ended
// before that.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

void pumpFor(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: previewhost <saver> <seconds>\n");
        return 100;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = "PreviewHost";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "PreviewHost", "Preview host", WS_POPUP | WS_VISIBLE, 0, 0, 152, 112, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    if (!window)
        return 100;
    pumpFor(200);

    char command[MAX_PATH + 40];
    std::snprintf(command, sizeof command, "\"%s\" /p %llu", argv[1], (unsigned long long)(UINT_PTR)window);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION saver = {};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &saver)) {
        std::fprintf(stderr, "previewhost: cannot start %s\n", command);
        return 100;
    }
    pumpFor(DWORD(std::atoi(argv[2])) * 1000);
    if (WaitForSingleObject(saver.hProcess, 0) == WAIT_OBJECT_0)
        return 102;
    DestroyWindow(window);
    DWORD exitCode = 101;
    for (int i = 0; i < 200 && WaitForSingleObject(saver.hProcess, 0) == WAIT_TIMEOUT; ++i)
        pumpFor(50);
    if (WaitForSingleObject(saver.hProcess, 0) == WAIT_OBJECT_0)
        GetExitCodeProcess(saver.hProcess, &exitCode);
    else
        TerminateProcess(saver.hProcess, 1);
    return int(exitCode);
}
