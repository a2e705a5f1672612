/*
 * changepw.cpp - the change-password dialog.
 *
 * Sets, changes or clears the password that all screen savers share. With
 * a password stored, the old one must be typed first; the new one is typed
 * twice. Its Help button, and F1 through the registered help message, open
 * the help file at the dialog's context.
 */
#include "saver.h"
#include "password/password.h"
#include "resources/resource.h"

char storedPassword[PASSWORD_BUFFER];
WORD helpStarted;

static HWND oldField, newField, retypeField, okButton;
static HWND oldLabel, newLabel, retypeLabel;

static const DWORD changePasswordHelpContext = 9000;

static void FetchControls(HWND dialog)
{
    oldField = GetDlgItem(dialog, IDC_OLDPASSWORD);
    newField = GetDlgItem(dialog, IDC_NEWPASSWORD);
    retypeField = GetDlgItem(dialog, IDC_RETYPEPASSWORD);
    okButton = GetDlgItem(dialog, IDOK);
    oldLabel = GetDlgItem(dialog, IDC_OLDLABEL);
    newLabel = GetDlgItem(dialog, IDC_NEWLABEL);
    retypeLabel = GetDlgItem(dialog, IDC_RETYPELABEL);
}

static void EnableNewPassword(BOOL enable)
{
    EnableWindow(newField, enable);
    EnableWindow(newLabel, enable);
    EnableWindow(retypeField, enable);
    EnableWindow(retypeLabel, enable);
}

static BOOL FieldHasText(HWND field)
{
    char text[PASSWORD_BUFFER];
    BOOL hasText;

    GetWindowText(field, text, sizeof text);
    hasText = text[0] != '\0';
    WipePassword(text, sizeof text);
    return hasText;
}

static void InitChangePassword(HWND dialog)
{
    FetchControls(dialog);
    PostMessage(oldField, EM_LIMITTEXT, PASSWORD_BUFFER - 1, 0);
    PostMessage(newField, EM_LIMITTEXT, PASSWORD_BUFFER - 1, 0);
    PostMessage(retypeField, EM_LIMITTEXT, PASSWORD_BUFFER - 1, 0);
    GetPrivateProfileString(sharedSection, passwordKey, "", storedPassword, sizeof storedPassword, iniFileName);
    if (storedPassword[0]) {
        EnableNewPassword(FALSE);
        SetFocus(oldField);
    } else {
        EnableWindow(oldField, FALSE);
        EnableWindow(oldLabel, FALSE);
        SendMessage(dialog, DM_SETDEFID, IDCANCEL, 0);
        EnableWindow(okButton, FALSE);
        SetFocus(newField);
    }
}

static void NewPasswordChanged(HWND dialog)
{
    BOOL hasText = FieldHasText(newField);

    if (storedPassword[0]) {
        EnableWindow(okButton, TRUE);
        return;
    }
    SendMessage(dialog, DM_SETDEFID, hasText ? IDOK : IDCANCEL, 0);
    EnableWindow(okButton, hasText);
}

static void QuitHelp(HWND dialog)
{
    if (helpStarted)
        WinHelp(dialog, helpFileName, HELP_QUIT, 0);
}

static void StartHelp(HWND dialog)
{
    helpStarted = WinHelp(dialog, helpFileName, HELP_CONTEXT, changePasswordHelpContext);
    if (!helpStarted)
        MessageBox(dialog, noHelpText, saverName, MB_OK);
}

/* OK: checks the old password against the stored one and the new password
   against its retyped copy, then stores the new one and ends the dialog. Every buffer that held
   a password is wiped before this returns. */
static BOOL ChangePassword(HWND dialog)
{
    char oldText[PASSWORD_BUFFER];
    char newText[PASSWORD_BUFFER];
    char retypeText[PASSWORD_BUFFER];
    BOOL changed = FALSE;

    GetDlgItemText(dialog, IDC_OLDPASSWORD, oldText, sizeof oldText);
    ScramblePassword(oldText);
    GetDlgItemText(dialog, IDC_NEWPASSWORD, newText, sizeof newText);
    GetDlgItemText(dialog, IDC_RETYPEPASSWORD, retypeText, sizeof retypeText);

    if (storedPassword[0] && lstrcmpi(oldText, storedPassword) != 0) {
        MessageBox(dialog, badOldText, changeCaption, MB_OK | MB_ICONHAND);
        SetDlgItemText(dialog, IDC_NEWPASSWORD, "");
        SetDlgItemText(dialog, IDC_RETYPEPASSWORD, "");
        SetDlgItemText(dialog, IDC_OLDPASSWORD, "");
        SetFocus(oldField);
    } else if (lstrcmpi(newText, retypeText) != 0) {
        MessageBox(dialog, mismatchText, changeCaption, MB_OK | MB_ICONHAND);
        SetDlgItemText(dialog, IDC_NEWPASSWORD, "");
        SetDlgItemText(dialog, IDC_RETYPEPASSWORD, "");
        SetFocus(newField);
    } else {
        ScramblePassword(newText);
        /* A password that could not be stored is said, and the dialog stays
           up; the password stored before stays as it was. */
        if (WritePrivateProfileString(sharedSection, passwordKey, newText, iniFileName)) {
            EndDialog(dialog, 1);
            QuitHelp(dialog);
            changed = TRUE;
        } else {
            ReportSettingsFailure(dialog);
        }
    }
    WipePassword(oldText, sizeof oldText);
    WipePassword(newText, sizeof newText);
    WipePassword(retypeText, sizeof retypeText);
    return changed;
}

BOOL CALLBACK EXPORT DLGCHANGEPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (message == WM_INITDIALOG) {
        InitChangePassword(dialog);
        return FALSE;
    }
    if (message == WM_COMMAND) {
        /* Every notification of an edit field counts, whatever its code. */
        switch (GET_WM_COMMAND_ID(wParam, lParam)) {
        case IDC_OLDPASSWORD:
            EnableNewPassword(FieldHasText(oldField));
            return FALSE;
        case IDC_NEWPASSWORD:
            NewPasswordChanged(dialog);
            return FALSE;
        case IDOK:
            return ChangePassword(dialog);
        case IDCANCEL:
            EndDialog(dialog, 0);
            QuitHelp(dialog);
            return FALSE;
        case IDC_PASSWORDHELP:
            StartHelp(dialog);
            return FALSE;
        }
        return FALSE;
    }
    if (helpMessage && message == helpMessage) {
        StartHelp(dialog);
        return FALSE;
    }
    return FALSE;
}
