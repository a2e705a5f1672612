// What the tests on Wine ask the system, as a program of the system's own
// would see it; each answer is one line on standard error, which the
// tests keep.
//
//     probe metrics [<s>]       the virtual screen and the primary monitor,
//                               "virtual X Y CX CY primary CX CY monitors N",
//                               and again at each WM_DISPLAYCHANGE for <s>
//                               seconds
//     probe saverrunning <s>    SPI_GETSCREENSAVERRUNNING, every 100 ms for
//                               <s> seconds, each answer that differs from
//                               the one before: "running 0", "running 1"
//     probe owner <saver> <switch>
//                               a parent window of its own, 400 x 300 at
//                               (300, 200), then "<saver> <switch><window>"
//                               ("/c:" gives "/c:1234", "/a " gives
//                               "/a 1234"); the first window it owns that
//                               shows: "owned <title> at L T R B, parent at
//                               L T R B, parent disabled N", or "none";
//                               that window is then closed with Escape
//                               and the saver's exit code is the probe's
//     probe version <file>      the VERSIONINFO's fixed and string parts
//                               and string 1: "version 0.1.0.0",
//                               "ProductName ...", "FileDescription ...",
//                               "string1 ..."
//     probe manifest <file>     its manifest, on one line: "manifest ..."
//     probe dialog <title>      the topmost shown window of that title and
//                               its controls, one line: "dialog W x H
//                               style S default D; ID L T R B style S
//                               "text"; ..." (the size of the dialog's
//                               client area, each control's rectangle in
//                               it, texts with \r and \n for line ends,
//                               styles in hexadecimal as the
//                               dialog template gave them, the
//                               default button's id from DM_GETDEFID), or
//                               "no dialog <title>"
//
// Exit code 100 when it could not do what it was asked.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void pumpFor(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
}

void sayMetrics()
{
    std::fprintf(stderr, "virtual %d %d %d %d primary %d %d monitors %d\n", GetSystemMetrics(SM_XVIRTUALSCREEN),
                GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
                GetSystemMetrics(SM_CYVIRTUALSCREEN), GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                GetSystemMetrics(SM_CMONITORS));
    std::fflush(stderr);
}

LRESULT CALLBACK metricsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DISPLAYCHANGE)
        sayMetrics();
    return DefWindowProcA(window, message, wParam, lParam);
}

/* The metrics now, and again at each WM_DISPLAYCHANGE for `seconds`. */
int metrics(int seconds)
{
    sayMetrics();
    if (seconds == 0)
        return 0;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = metricsProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ProbeMetrics";
    RegisterClassA(&wc);
    if (!CreateWindowExA(0, "ProbeMetrics", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr))
        return 100;
    pumpFor(DWORD(seconds) * 1000);
    return 0;
}

int saverRunning(int seconds)
{
    int last = -1;
    for (int i = 0; i < seconds * 10; ++i) {
        BOOL running = FALSE;
        if (!SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0))
            return 100;
        if (int(running != FALSE) != last) {
            last = running != FALSE;
            std::fprintf(stderr, "running %d\n", last);
            std::fflush(stderr);
        }
        Sleep(100);
    }
    return 0;
}

struct OwnedSearch {
    HWND owner;
    HWND found;
};

BOOL CALLBACK findOwned(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<OwnedSearch*>(lParam);
    if (GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

int owner(const char* saver, const char* switchText)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = (HBRUSH)GetStockObject(GRAY_BRUSH);
    wc.lpszClassName = "ProbeParent";
    RegisterClassA(&wc);
    HWND parent = CreateWindowExA(0, "ProbeParent", "Probe parent", WS_POPUP | WS_VISIBLE, 300, 200, 400, 300,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    if (!parent)
        return 100;
    pumpFor(200);

    char command[MAX_PATH + 40];
    std::snprintf(command, sizeof command, "\"%s\" %s%llu", saver, switchText, (unsigned long long)(UINT_PTR)parent);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 100;
    OwnedSearch search = {parent, nullptr};
    for (int i = 0; i < 300 && !search.found; ++i) {
        pumpFor(50);
        EnumWindows(findOwned, reinterpret_cast<LPARAM>(&search));
    }
    if (!search.found) {
        std::fprintf(stderr, "none\n");
        TerminateProcess(process.hProcess, 1);
        return 0;
    }
    pumpFor(500);
    char title[200] = {};
    GetWindowTextA(search.found, title, sizeof title);
    RECT owned, parentRect;
    GetWindowRect(search.found, &owned);
    GetWindowRect(parent, &parentRect);
    std::fprintf(stderr, "owned %s at %ld %ld %ld %ld, parent at %ld %ld %ld %ld, parent disabled %d\n", title, owned.left,
                owned.top, owned.right, owned.bottom, parentRect.left, parentRect.top, parentRect.right,
                parentRect.bottom, IsWindowEnabled(parent) ? 0 : 1);
    std::fflush(stderr);
    PostMessageA(search.found, WM_COMMAND, IDCANCEL, 0);
    DWORD exitCode = 100;
    for (int i = 0; i < 200 && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; ++i)
        pumpFor(50);
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &exitCode);
    else
        TerminateProcess(process.hProcess, 1);
    return int(exitCode);
}

std::string versionString(const void* block, const char* name)
{
    char path[100];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\040904E4\\%s", name);
    char* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block, path, reinterpret_cast<void**>(&text), &length) || !text)
        return "(none)";
    return text;
}

int version(const char* file)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    if (size == 0) {
        std::fprintf(stderr, "no version\n");
    } else {
        std::string block(size, '\0');
        if (!GetFileVersionInfoA(file, 0, size, block.data()))
            return 100;
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
            return 100;
        std::fprintf(stderr, "version %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
                    fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
        std::fprintf(stderr, "ProductName %s\n", versionString(block.data(), "ProductName").c_str());
        std::fprintf(stderr, "FileDescription %s\n", versionString(block.data(), "FileDescription").c_str());
    }
    HMODULE module = LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    char name[100] = {};
    if (!module || LoadStringA(module, 1, name, sizeof name) == 0)
        std::fprintf(stderr, "no string1\n");
    else
        std::fprintf(stderr, "string1 %s\n", name);
    return 0;
}

int manifest(const char* file)
{
    HMODULE module = LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC resource = module ? FindResourceA(module, MAKEINTRESOURCEA(1), (LPCSTR)RT_MANIFEST) : nullptr;
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const char* text = loaded ? (const char*)LockResource(loaded) : nullptr;
    if (!text) {
        std::fprintf(stderr, "no manifest\n");
        return 0;
    }
    std::string line(text, SizeofResource(module, resource));
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    std::fprintf(stderr, "manifest %s\n", line.c_str());
    return 0;
}

struct TitleSearch {
    const char* title;
    HWND found;
};

BOOL CALLBACK findTitled(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<TitleSearch*>(lParam);
    char title[200] = {};
    GetWindowTextA(window, title, sizeof title);
    if (IsWindowVisible(window) && std::strcmp(title, search->title) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

struct Controls {
    HWND dialog;
    POINT origin;
    std::string said;
};

BOOL CALLBACK describeControl(HWND control, LPARAM lParam)
{
    auto* controls = reinterpret_cast<Controls*>(lParam);
    if (GetParent(control) != controls->dialog)
        return TRUE;
    RECT r;
    GetWindowRect(control, &r);
    // The text as the control answers WM_GETTEXT, asked across processes.
    char text[300] = {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                        &ignored);
    // Line ends as \r and \n, so that the answer keeps to one line.
    std::string shown;
    for (const char* c = text; *c; ++c)
        shown += *c == '\r' ? std::string("\\r") : *c == '\n' ? std::string("\\n") : std::string(1, *c);
    // The style as the template gave it: the system turns an edit's
    // WS_BORDER into WS_EX_CLIENTEDGE, drawn as the same sunken border.
    DWORD style = DWORD(GetWindowLongA(control, GWL_STYLE));
    if (GetWindowLongA(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)
        style |= WS_BORDER;
    char line[500];
    std::snprintf(line, sizeof line, "; %d %ld %ld %ld %ld style %08lX \"%s\"", GetDlgCtrlID(control),
                  r.left - controls->origin.x, r.top - controls->origin.y, r.right - controls->origin.x,
                  r.bottom - controls->origin.y, (unsigned long)style, shown.c_str());
    controls->said += line;
    return TRUE;
}

int dialog(const char* title)
{
    TitleSearch search = {title, nullptr};
    EnumWindows(findTitled, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        std::fprintf(stderr, "no dialog %s\n", title);
        return 0;
    }
    Controls controls = {search.found, {0, 0}, ""};
    ClientToScreen(search.found, &controls.origin);
    // The size of the dialog's client area: the frame is the system's own
    // look, and so is the place of a dialog centred with its frame.
    RECT r;
    GetClientRect(search.found, &r);
    DWORD_PTR defaultId = 0;
    SendMessageTimeoutA(search.found, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 2000, &defaultId);
    EnumChildWindows(search.found, describeControl, reinterpret_cast<LPARAM>(&controls));
    // The dialog's style as the template gave it: the system adds the 3D
    // look and WS_CLIPSIBLINGS to every dialog of a program of its era.
    DWORD style = DWORD(GetWindowLongA(search.found, GWL_STYLE)) & ~DWORD(DS_3DLOOK | WS_CLIPSIBLINGS);
    std::fprintf(stderr, "dialog %ld x %ld style %08lX default %d%s\n", r.right, r.bottom,
                (unsigned long)style,
                HIWORD(defaultId) == DC_HASDEFID ? int(LOWORD(defaultId)) : 0, controls.said.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "metrics")
        return metrics(argc > 2 ? std::atoi(argv[2]) : 0);
    if (what == "saverrunning" && argc == 3)
        return saverRunning(std::atoi(argv[2]));
    if (what == "owner" && argc == 4)
        return owner(argv[2], argv[3]);
    if (what == "version" && argc == 3)
        return version(argv[2]);
    if (what == "manifest" && argc == 3)
        return manifest(argv[2]);
    if (what == "dialog" && argc == 3)
        return dialog(argv[2]);
    std::fprintf(stderr, "usage: probe metrics [<s>] | saverrunning <s> | owner <saver> <switch> | version <file> | "
                         "manifest <file> | dialog <title>\n");
    return 100;
}
