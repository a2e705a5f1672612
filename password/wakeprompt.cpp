/*
 * wakeprompt.cpp - the password prompt of a protected saver that wakes.
 *
 * ConfirmWakePassword answers at once when protection is off. Otherwise the
 * prompt (dialog 2001) asks for the password; a match ends it with 1, a
 * wrong password brings up the notice (dialog 2002) and then ends it with
 * 0. While they are up, the prompt and the notice keep the activation and
 * refuse the commands that would close them or switch away.
 */
#include "host/host.h"
#include "password/password.h"
#include "photoshow/photoshow.h"
#include "resources/resource.h"

WORD noticeShowing;
WORD noticeClosing;
FARPROC noticeProc;

WORD ConfirmWakePassword(HWND window)
{
    HINSTANCE instance;
    FARPROC promptProc;
    int result;

    instance = (HINSTANCE)GetWindowWord(window, GWW_HINSTANCE);
    if (GetPrivateProfileInt(saverSection, protectedKey, 0, iniFileName) == 0)
        return 1;
    promptProc = MakeProcInstance((FARPROC)DLGGETPASSWORD, instance);
    if (!promptProc)
        return 0;
    result = DialogBox(instance, MAKEINTRESOURCE(IDD_GETPASSWORD), window, (DLGPROC)promptProc);
    FreeProcInstance(promptProc);
    return result == 1 ? 1 : 0;
}

static void CentrePrompt(HWND dialog)
{
    RECT rc;
    int left, top;

    GetWindowRect(dialog, &rc);
    left = GetSystemMetrics(SM_CXSCREEN) / 2 + (rc.left - rc.right) / 2;
    top = GetSystemMetrics(SM_CYSCREEN) / 2 + (rc.top - rc.bottom) / 2;
    MoveWindow(dialog, left, top, rc.right - rc.left, rc.bottom - rc.top, FALSE);
}

/* Reads the typed password and the stored form afresh and compares them;
   both buffers are wiped before it returns. */
static BOOL TypedPasswordMatches(HWND dialog)
{
    char typed[PASSWORD_BUFFER];
    char stored[PASSWORD_BUFFER];
    BOOL matches;

    GetDlgItemText(dialog, IDC_PROMPTPASSWORD, typed, sizeof typed);
    GetPrivateProfileString(sharedSection, passwordKey, "", stored, sizeof stored, iniFileName);
    ScramblePassword(typed);
    matches = lstrcmpi(stored, typed) == 0;
    WipePassword(typed, sizeof typed);
    WipePassword(stored, sizeof stored);
    return matches;
}

static void ShowInvalidPassword(HWND dialog)
{
    HINSTANCE instance = (HINSTANCE)GetWindowWord(dialog, GWW_HINSTANCE);

    noticeShowing = 1;
    noticeProc = MakeProcInstance((FARPROC)DLGINVALIDPASSWORD, instance);
    if (noticeProc) {
        DialogBox(instance, MAKEINTRESOURCE(IDD_INVALIDPASSWORD), dialog, (DLGPROC)noticeProc);
        FreeProcInstance(noticeProc);
        noticeProc = NULL;
    }
    noticeShowing = 0;
}

BOOL CALLBACK EXPORT DLGGETPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        SendDlgItemMessage(dialog, IDC_WARNINGICON, STM_SETICON, (WPARAM)LoadIcon(NULL, IDI_EXCLAMATION), 0);
        SetWindowText(dialog, saverName);
        CentrePrompt(dialog);
        PostMessage(GetDlgItem(dialog, IDC_PROMPTPASSWORD), EM_LIMITTEXT, PASSWORD_BUFFER - 1, 0);
        ShowWindow(dialog, SW_SHOWNORMAL);
        EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
        return TRUE;

    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
        return wParam == 0 && noticeShowing == 0;

    case WM_COMMAND:
        switch (GET_WM_COMMAND_ID(wParam, lParam)) {
        case IDOK:
            if (TypedPasswordMatches(dialog)) {
                EndDialog(dialog, 1);
                return TRUE;
            }
            ShowInvalidPassword(dialog);
            [[fallthrough]]; /* the prompt ends as after Cancel */
        case IDCANCEL:
            GetSystemMenu(dialog, TRUE);
            EndDialog(dialog, 0);
            return FALSE;
        }
        return FALSE;

    case WM_SYSCOMMAND:
        switch (wParam) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
            return noticeShowing == 0;
        case SC_CLOSE:
        case SC_TASKLIST:
        case SC_HOTKEY:
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

BOOL CALLBACK EXPORT DLGINVALIDPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        noticeClosing = 0;
        SendDlgItemMessage(dialog, IDC_WARNINGICON, STM_SETICON, (WPARAM)LoadIcon(NULL, IDI_HAND), 0);
        ShowWindow(dialog, SW_SHOWNORMAL);
        SetWindowText(dialog, saverName);
        return TRUE;

    case WM_COMMAND:
        noticeClosing = 1;
        EndDialog(dialog, 1);
        return TRUE;

    case WM_NCACTIVATE:
        return wParam == 0 && noticeClosing == 0;

    case WM_SYSCOMMAND:
        switch (wParam) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
        case SC_TASKLIST:
        case SC_HOTKEY:
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
