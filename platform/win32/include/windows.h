/*
 * windows.h - the saver's platform interface on the 32-bit window system.
 *
 * The native build puts this header in front of the system's own. It
 * brings in the system's header and the portable message crackers
 * (GET_WM_COMMAND_ID and its kin, from <windowsx.h>), then spells what the
 * saver was written with and the 32-bit interface lacks or spells
 * otherwise: the export keyword, window words, Pen Windows, the
 * drawing calls without "Ex", the old hook calls, the procedure instances,
 * the settings file's folder and the secure zeroing of a buffer.
 * Everything here reaches the 32-bit call that does the same.
 */
#ifndef LUMEN_WIN32_WINDOWS_H
#define LUMEN_WIN32_WINDOWS_H

#include_next <windows.h>
#include <windowsx.h>

/* Callbacks need no export keyword: a window procedure's address is the
   procedure itself. */
#define EXPORT

/* Procedure instances: the procedure itself, made and freed for nothing. */
#undef FreeProcInstance
#define FreeProcInstance(lpProc) ((void)(lpProc))

/* Pen Windows: its default registration, and its module, which the 16-bit
   system tells as a system metric. The 32-bit system answers that metric
   with a flag instead, and has no such module: the metric is 0 here, as
   with Pen Windows absent, and the registration is looked up nowhere. */
#define RPA_DEFAULT 0x0001

static inline INT_PTR Win16GetSystemMetrics(int nIndex)
{
    return nIndex == SM_PENWINDOWS ? 0 : GetSystemMetrics(nIndex);
}
#define GetSystemMetrics Win16GetSystemMetrics

/* Window words. The instance, the parent and the id are pointer-sized
   longs at the same indexes. */
#define GWW_HINSTANCE GWLP_HINSTANCE
#define GWW_HWNDPARENT GWLP_HWNDPARENT
#define GWW_ID GWLP_ID

static inline LONG_PTR Win16GetWindowWord(HWND hwnd, int nOffset)
{
    return GetWindowLongPtrA(hwnd, nOffset);
}
#define GetWindowWord Win16GetWindowWord

/* The drawing calls that answer the previous position, origin or extent
   packed in one DWORD: x (or cx) in the low word, y (or cy) in the high. */
static inline DWORD Win16MoveTo(HDC hdc, int nXPos, int nYPos)
{
    POINT previous;
    return MoveToEx(hdc, nXPos, nYPos, &previous) ? (DWORD)MAKELONG(previous.x, previous.y) : 0;
}
static inline DWORD Win16SetViewportOrg(HDC hdc, int nXOrigin, int nYOrigin)
{
    POINT previous;
    return SetViewportOrgEx(hdc, nXOrigin, nYOrigin, &previous) ? (DWORD)MAKELONG(previous.x, previous.y) : 0;
}
static inline DWORD Win16SetWindowOrg(HDC hdc, int nXOrigin, int nYOrigin)
{
    POINT previous;
    return SetWindowOrgEx(hdc, nXOrigin, nYOrigin, &previous) ? (DWORD)MAKELONG(previous.x, previous.y) : 0;
}
static inline DWORD Win16SetViewportExt(HDC hdc, int nXExtent, int nYExtent)
{
    SIZE previous;
    return SetViewportExtEx(hdc, nXExtent, nYExtent, &previous) ? (DWORD)MAKELONG(previous.cx, previous.cy) : 0;
}
static inline DWORD Win16SetWindowExt(HDC hdc, int nXExtent, int nYExtent)
{
    SIZE previous;
    return SetWindowExtEx(hdc, nXExtent, nYExtent, &previous) ? (DWORD)MAKELONG(previous.cx, previous.cy) : 0;
}
#define MoveTo Win16MoveTo
#define SetViewportOrg Win16SetViewportOrg
#define SetWindowOrg Win16SetWindowOrg
#define SetViewportExt Win16SetViewportExt
#define SetWindowExt Win16SetWindowExt

/* The old hooks, over the thread's own hooks. What SetWindowsHook answers
   is the hook's handle, which the caller keeps and hands to DefHookProc as
   its "next hook"; UnhookWindowsHook finds the handle again from the type
   and the procedure. */
struct Win16Hook {
    int idHook;
    HOOKPROC hkprc;
    HHOOK handle;
};
inline Win16Hook win16Hooks[8];

static inline HOOKPROC Win16SetWindowsHook(int idHook, HOOKPROC hkprc)
{
    for (Win16Hook& hook : win16Hooks) {
        if (hook.handle)
            continue;
        hook.handle = SetWindowsHookExA(idHook, hkprc, NULL, GetCurrentThreadId());
        if (!hook.handle)
            return NULL;
        hook.idHook = idHook;
        hook.hkprc = hkprc;
        return (HOOKPROC)hook.handle;
    }
    return NULL;
}
static inline BOOL Win16UnhookWindowsHook(int idHook, HOOKPROC hkprc)
{
    for (Win16Hook& hook : win16Hooks) {
        if (!hook.handle || hook.idHook != idHook || hook.hkprc != hkprc)
            continue;
        BOOL removed = UnhookWindowsHookEx(hook.handle);
        hook = Win16Hook{};
        return removed;
    }
    return FALSE;
}
#undef SetWindowsHook
#undef DefHookProc
#define SetWindowsHook Win16SetWindowsHook
#define UnhookWindowsHook Win16UnhookWindowsHook
#define DefHookProc(code, wParam, lParam, lphhook) CallNextHookEx((HHOOK)*(lphhook), code, wParam, lParam)

/* Settings files. A file named without a folder is the Windows folder's
   on the 16-bit system; here it is the same file in the user's own folder,
   the folder of the program's name in %APPDATA%, whose full path the
   system is handed (platform/win32/settings.cpp). The saver asks for the
   Windows folder only to say where that file is, and is told the user's
   folder. */
LPCSTR UserSettingsFile(LPCSTR file);
UINT UserSettingsDirectory(LPSTR buffer, UINT size);

static inline UINT UserGetPrivateProfileInt(LPCSTR section, LPCSTR key, INT value, LPCSTR file)
{
    return GetPrivateProfileIntA(section, key, value, UserSettingsFile(file));
}
static inline DWORD UserGetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPSTR buffer, DWORD size,
                                                LPCSTR file)
{
    return GetPrivateProfileStringA(section, key, value, buffer, size, UserSettingsFile(file));
}
static inline BOOL UserWritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    return WritePrivateProfileStringA(section, key, value, UserSettingsFile(file));
}
static inline DWORD UserGetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file)
{
    return GetPrivateProfileSectionA(section, buffer, size, UserSettingsFile(file));
}
static inline BOOL UserWritePrivateProfileSection(LPCSTR section, LPCSTR entries, LPCSTR file)
{
    return WritePrivateProfileSectionA(section, entries, UserSettingsFile(file));
}
#undef GetPrivateProfileInt
#undef GetPrivateProfileString
#undef WritePrivateProfileString
#undef GetPrivateProfileSection
#undef WritePrivateProfileSection
#undef GetWindowsDirectory
#define GetPrivateProfileInt UserGetPrivateProfileInt
#define GetPrivateProfileString UserGetPrivateProfileString
#define WritePrivateProfileString UserWritePrivateProfileString
#define GetPrivateProfileSection UserGetPrivateProfileSection
#define WritePrivateProfileSection UserWritePrivateProfileSection
#define GetWindowsDirectory UserSettingsDirectory

/* The window that was active when the program started. On the 16-bit
   system the display settings that start "/c" are; on this one a new
   process has no active window, and the settings hand theirs on the
   command line ("/c:HWND"), which the start-up code keeps. */
extern HWND startingOwner;
static inline HWND Win16GetActiveWindow(void)
{
    HWND active = GetActiveWindow();
    return active ? active : startingOwner;
}
#define GetActiveWindow Win16GetActiveWindow

/* Wiping a buffer that held a secret, in a way the compiler keeps. */
#define explicit_bzero(buffer, size) SecureZeroMemory(buffer, size)

#endif /* LUMEN_WIN32_WINDOWS_H */
