/*
 * wakeprompt.cpp - the password prompt of a protected saver that wakes.
 *
 * ConfirmWakePassword answers at once when protection is off. Otherwise the
 * prompt (dialog 2001) asks for the password; a match ends it with 1, a
 * wrong password brings up the notice (dialog 2002) and then ends it with
 * 0. While they are up, the prompt and the notice keep the activation and
 * refuse the commands that would close them or switch away.
 *
 * Guessing is made slow: after the first few wrong passwords in a row, the
 * next check waits until a time has passed since the last wrong one, a
 * time that doubles with each further wrong password up to half a minute.
 * Meanwhile the prompt's caption counts the seconds down, and the field
 * takes keys as always; an OK given before the time is up is held, with
 * the password as it then stood, and checked when it is.
 */
#include "saver.h"
#include "password/password.h"
#include "resources/resource.h"

WORD noticeShowing;
WORD noticeClosing;
FARPROC noticeProc;
WORD wrongPasswords;
DWORD lastWrongPassword;
WORD checkHeld;
static char heldPassword[PASSWORD_BUFFER];

static const WORD freeWrongPasswords = 3;
static const DWORD firstWait = 2000;
static const DWORD longestWait = 30000;
static const UINT waitTimerId = 1;
static const UINT waitTimerInterval = 100;
static const char waitingFormat[] = "%s - next try in %u s";
static const char heldFormat[] = "%s - checking in %u s";

WORD ConfirmWakePassword(HWND window)
{
    HINSTANCE instance;
    FARPROC promptProc;
    int result;

    instance = (HINSTANCE)GetWindowWord(window, GWW_HINSTANCE);
    if (!ReadWakeProtection())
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

/* The wait before the next check after that many wrong passwords in a
   row, in milliseconds. */
DWORD WrongPasswordWait(WORD failures)
{
    WORD doublings;

    if (failures < freeWrongPasswords)
        return 0;
    doublings = (WORD)(failures - freeWrongPasswords);
    if (doublings >= 5)
        return longestWait;
    return firstWait << doublings < longestWait ? firstWait << doublings : longestWait;
}

/* What is left of the wait before the next check, in milliseconds. */
static DWORD WaitLeft(void)
{
    DWORD wait = WrongPasswordWait(wrongPasswords);
    DWORD passed;

    if (wait == 0)
        return 0;
    passed = GetTickCount() - lastWrongPassword;
    return passed >= wait ? 0 : wait - passed;
}

/* The caption: the saver's name, and while a wait runs, its seconds. */
static void ShowWait(HWND dialog, DWORD left)
{
    char caption[80];

    if (left == 0) {
        SetWindowText(dialog, saverName);
        return;
    }
    wsprintf(caption, checkHeld ? heldFormat : waitingFormat, (LPSTR)saverName, (UINT)((left + 999) / 1000));
    SetWindowText(dialog, caption);
}

/* Compares a typed password with the stored form, read afresh; the typed
   buffer is scrambled in place, and both are wiped before it returns. */
static BOOL PasswordMatches(LPSTR typed)
{
    char stored[PASSWORD_BUFFER];
    BOOL matches = FALSE;

    ScramblePassword(typed);
    if (ReadWakeStoredForm(stored))
        matches = lstrcmpi(stored, typed) == 0;
    WipePassword(typed, PASSWORD_BUFFER);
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

/* The prompt ends with 0, as after Cancel. */
static void EndPrompt(HWND dialog)
{
    KillTimer(dialog, waitTimerId);
    checkHeld = 0;
    WipePassword(heldPassword, sizeof heldPassword);
    GetSystemMenu(dialog, TRUE);
    EndDialog(dialog, 0);
}

/* Checks the password held in heldPassword: a match ends the prompt with
   1; a wrong one is counted, shows the notice, and ends the prompt as
   Cancel does. */
static BOOL CheckPassword(HWND dialog)
{
    checkHeld = 0;
    if (PasswordMatches(heldPassword)) {
        KillTimer(dialog, waitTimerId);
        wrongPasswords = 0;
        EndDialog(dialog, 1);
        return TRUE;
    }
    if (wrongPasswords < 0xFFFF)
        wrongPasswords++;
    lastWrongPassword = GetTickCount();
    ShowInvalidPassword(dialog);
    EndPrompt(dialog);
    return FALSE;
}

/* An OK before the wait is over: the password as it stands is kept for
   the check that comes when it is. A second OK meanwhile changes nothing. */
static void HoldCheck(HWND dialog)
{
    if (!checkHeld) {
        GetDlgItemText(dialog, IDC_PROMPTPASSWORD, heldPassword, sizeof heldPassword);
        checkHeld = 1;
    }
    ShowWait(dialog, WaitLeft());
}

/* A tick of the wait: the caption counts down; at its end a held check is
   made. */
static void WaitGoesOn(HWND dialog)
{
    DWORD left = WaitLeft();

    ShowWait(dialog, left);
    if (left > 0)
        return;
    KillTimer(dialog, waitTimerId);
    if (checkHeld)
        CheckPassword(dialog);
}

/* A prompt that comes up while a wait runs shows it and counts it down. */
static void StartWait(HWND dialog)
{
    DWORD left = WaitLeft();

    if (left == 0)
        return;
    ShowWait(dialog, left);
    SetTimer(dialog, waitTimerId, waitTimerInterval, NULL);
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
        StartWait(dialog);
        return TRUE;

    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
        return wParam == 0 && noticeShowing == 0;

    case WM_TIMER:
        if (wParam != waitTimerId)
            return FALSE;
        WaitGoesOn(dialog);
        return TRUE;

    case WM_DESTROY:
        KillTimer(dialog, waitTimerId);
        checkHeld = 0;
        WipePassword(heldPassword, sizeof heldPassword);
        return FALSE;

    case WM_COMMAND:
        switch (GET_WM_COMMAND_ID(wParam, lParam)) {
        case IDOK:
            if (WaitLeft() > 0) {
                HoldCheck(dialog);
                return TRUE;
            }
            GetDlgItemText(dialog, IDC_PROMPTPASSWORD, heldPassword, sizeof heldPassword);
            return CheckPassword(dialog);
        case IDCANCEL:
            EndPrompt(dialog);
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
