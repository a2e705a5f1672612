/*
 * nativemain.cpp - the process entry of the native screen saver.
 *
 * The system's display settings start a saver with "/s" to run it,
 * "/c:HWND" to configure it, "/p HWND" to preview it in a small window
 * of theirs whenever the user selects it in the list, and (the 9x family)
 * "/a HWND" to change the password. The saver's own WinMain sends every
 * command line but "/s" and "/c" to the configuration dialog, which would
 * then come up at every selection; so "/p" and a window are taken here and
 * shown as a preview, "/a" and a window open the change-password dialog
 * owned by it, and "/c:HWND" goes to WinMain as "/c", whose dialog is
 * owned by the window that was active when it started: the window handed
 * over (see GetActiveWindow in windows.h), on which it is centred. Every
 * other command line goes to WinMain unchanged, as the task start-up of
 * the 16-bit system hands it over: the text after the program's name and
 * the blanks that follow it.
 *
 * Before anything else the user's own settings file is made ready: the
 * profile calls find it in the user's folder (platform/win32/settings.cpp),
 * which is made here, and a new one is given the saver's sections of the
 * Windows folder's file, once.
 *
 * While the saver runs, the system is told so (SPI_SETSCREENSAVERRUNNING)
 * and, while it is protected, a low-level keyboard hook holds the keys
 * that would switch away from it.
 *
 * A copy of the program that starts while another runs in the same
 * session is told so by a previous instance, as on the 16-bit system: the
 * saver then ends at once.
 */
#include "program/windows/preview.h"
#include "saver.h"
#include "resources/resource.h"

#include <cstdlib>

namespace {

HHOOK centringHook;

const char instanceMutexName[] = "Lumenfolio.Morvante";

/* The command line after the program's name (quoted or not) and the blanks
   after it. */
LPSTR ArgumentsOf(LPSTR line)
{
    if (*line == '"') {
        ++line;
        while (*line && *line != '"')
            ++line;
        if (*line == '"')
            ++line;
    } else {
        while (*line && *line != ' ' && *line != '\t')
            ++line;
    }
    while (*line == ' ' || *line == '\t')
        ++line;
    return line;
}

/* The window of "/<letter> HWND" (or "/<letter>:HWND", "-<letter>", any
   letter case), a decimal number; NULL when the command line is no such
   request. `isRequest` tells a request whose window is missing or
   malformed from no request. */
HWND WindowOfSwitch(LPCSTR arguments, char letter, bool* isRequest)
{
    *isRequest = false;
    if ((arguments[0] != '/' && arguments[0] != '-') || (arguments[1] | 0x20) != letter)
        return NULL;
    LPCSTR rest = arguments + 2;
    if (*rest != '\0' && *rest != ' ' && *rest != '\t' && *rest != ':')
        return NULL;
    *isRequest = true;
    while (*rest == ' ' || *rest == '\t' || *rest == ':')
        ++rest;
    char* end = nullptr;
    unsigned long long number = std::strtoull(rest, &end, 10);
    if (end == rest || number == 0)
        return NULL;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return NULL;
    return (HWND)(UINT_PTR)number;
}

/* The first window the owner handed on the command line owns that comes
   up is centred on it, inside the work area of the owner's monitor. */
LRESULT CALLBACK CentreOnOwner(int code, WPARAM wParam, LPARAM lParam)
{
    HWND window = (HWND)wParam;
    if (code == HCBT_ACTIVATE && GetWindow(window, GW_OWNER) == startingOwner) {
        RECT owner, own;
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        GetWindowRect(startingOwner, &owner);
        GetWindowRect(window, &own);
        int width = own.right - own.left, height = own.bottom - own.top;
        int left = (owner.left + owner.right - width) / 2, top = (owner.top + owner.bottom - height) / 2;
        if (GetMonitorInfoA(MonitorFromWindow(startingOwner, MONITOR_DEFAULTTONEAREST), &monitor)) {
            const RECT& work = monitor.rcWork;
            left = left + width > work.right ? work.right - width : left;
            top = top + height > work.bottom ? work.bottom - height : top;
            left = left < work.left ? work.left : left;
            top = top < work.top ? work.top : top;
        }
        SetWindowPos(window, NULL, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        UnhookWindowsHookEx(centringHook);
        centringHook = NULL;
        return 0;
    }
    return CallNextHookEx(centringHook, code, wParam, lParam);
}

void CentreOnStartingOwner()
{
    centringHook = SetWindowsHookExA(WH_CBT, CentreOnOwner, NULL, GetCurrentThreadId());
}

/* The switches on which WinMain runs the saver. */
bool IsSaverRequest(LPCSTR arguments)
{
    return lstrcmpiA(arguments, "/s") == 0 || lstrcmpiA(arguments, "-s") == 0 || lstrcmpiA(arguments, "s") == 0;
}

/* While a protected saver locks, the keys with which the system switches
   away from it (Alt+Tab, Alt+Esc, Ctrl+Esc, the Windows keys) reach
   nothing; any other key goes on to the saver, which asks for the
   password. Ctrl+Alt+Del is the system's own and cannot be held. */
LRESULT CALLBACK HoldSwitchingKeys(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wakeProtected) {
        const KBDLLHOOKSTRUCT* key = (const KBDLLHOOKSTRUCT*)lParam;
        /* The flag tells of an Alt pressed meanwhile; the key state, of
           one already down when the saver's window took the focus. */
        bool alt = (key->flags & LLKHF_ALTDOWN) != 0 || (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
        bool ctrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
        if ((key->vkCode == VK_TAB && alt) || (key->vkCode == VK_ESCAPE && (alt || ctrl)) ||
            key->vkCode == VK_LWIN || key->vkCode == VK_RWIN)
            return 1;
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

/* Copies one section of the Windows folder's file into the user's, when it
   has entries there. */
void CopySection(LPCSTR section, LPCSTR file, LPCSTR userFile)
{
    static char entries[32767];
    DWORD length = GetPrivateProfileSectionA(section, entries, sizeof entries, file);
    if (length > 0 && length < sizeof entries - 2)
        WritePrivateProfileSectionA(section, entries, userFile);
}

/* Makes the user's settings folder and, when it holds no settings file
   yet, copies the saver's sections of the Windows folder's file into one.
   Without a folder of the user's the profile calls keep to the Windows
   folder's file, and there is nothing to make. */
void PrepareUserSettings(HINSTANCE instance)
{
    char file[13], folder[MAX_PATH], ownSection[40], sharedSection[22];
    if (!LoadStringA(instance, IDS_INIFILENAME, file, sizeof file))
        return;
    LPCSTR userFile = UserSettingsFile(file);
    if (userFile == file)
        return;
    UINT length = UserSettingsDirectory(folder, sizeof folder);
    if (length == 0 || length >= sizeof folder)
        return;
    CreateDirectoryA(folder, NULL);
    if (GetFileAttributesA(userFile) != INVALID_FILE_ATTRIBUTES)
        return;
    if (!LoadStringA(instance, IDS_SAVERSECTION, ownSection, sizeof ownSection) ||
        !LoadStringA(instance, IDS_SHAREDSECTION, sharedSection, sizeof sharedSection))
        return;
    CopySection(ownSection, file, UserSettingsFile(file));
    CopySection(sharedSection, file, UserSettingsFile(file));
}

/* "/a HWND", the change-password request of the 9x family's display
   settings: the change-password dialog, owned by that window. */
int RunChangePassword(HINSTANCE instance)
{
    saverInstance = instance;
    LoadString(instance, IDS_SAVERSECTION, saverSection, sizeof saverSection);
    LoadSaverStrings();
    CentreOnStartingOwner();
    DialogBox(instance, MAKEINTRESOURCE(IDD_CHANGEPASSWORD), startingOwner, (DLGPROC)DLGCHANGEPASSWORD);
    return 0;
}

} // namespace

int main()
{
    HINSTANCE instance = GetModuleHandleA(NULL);
    LPSTR arguments = ArgumentsOf(GetCommandLineA());

    PrepareUserSettings(instance);

    bool isRequest;
    HWND window = WindowOfSwitch(arguments, 'p', &isRequest);
    if (isRequest)
        return window && IsWindow(window) ? RunPreview(instance, window) : 0;
    window = WindowOfSwitch(arguments, 'a', &isRequest);
    if (isRequest) {
        startingOwner = window && IsWindow(window) ? window : NULL;
        return RunChangePassword(instance);
    }
    /* "/c:HWND": the configuration dialog of "/c", owned by that window
       and centred on it. */
    window = WindowOfSwitch(arguments, 'c', &isRequest);
    if (isRequest && window && IsWindow(window)) {
        startingOwner = window;
        CentreOnStartingOwner();
        arguments[2] = '\0';
    }

    HANDLE running = CreateMutexA(NULL, FALSE, instanceMutexName);
    HINSTANCE previous = running && GetLastError() == ERROR_ALREADY_EXISTS ? instance : NULL;
    /* The system is told that a saver runs while it does, and the keys
       that switch away are held while it is protected. */
    bool saver = IsSaverRequest(arguments) && !previous;
    HHOOK keys = NULL;
    if (saver) {
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, TRUE, NULL, 0);
        keys = SetWindowsHookExA(WH_KEYBOARD_LL, HoldSwitchingKeys, instance, 0);
    }
    int result = WinMain(instance, previous, arguments, SW_SHOWNORMAL);
    if (saver) {
        if (keys)
            UnhookWindowsHookEx(keys);
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, FALSE, NULL, 0);
    }
    if (running)
        CloseHandle(running);
    return result & 0xFFFF;
}
