/*
 * configure.cpp - the configuration dialog.
 *
 * Shows the seconds between photo changes and the protection flag, opens
 * the change-password dialog, and on OK stores both settings. It works on
 * the settings globals directly.
 */
#include "saver.h"
#include "photoshow/photoshow.h"
#include "resources/resource.h"

HWND setPasswordButton;
HWND configOkButton;

/* The configuration dialog uses only the platform's own control classes. */
WORD RegisterConfigureClasses(HINSTANCE instance)
{
    (void)instance;
    return 1;
}

static void InitConfigure(HWND dialog)
{
    LoadSaverStrings();
    ReadPhotoSettings();
    SetDlgItemInt(dialog, IDC_DELAY, photoDelay, FALSE);
    /* The delay is of use while a second photo may still be made. */
    if (CountPhotos() < 2 && !morePhotos)
        EnableWindow(GetDlgItem(dialog, IDC_DELAY), FALSE);
    SendDlgItemMessage(dialog, IDC_PROTECTED, BM_SETCHECK, passwordProtected, 0);
    setPasswordButton = GetDlgItem(dialog, IDC_SETPASSWORD);
    EnableWindow(setPasswordButton, passwordProtected);
    configOkButton = GetDlgItem(dialog, IDOK);
}

static void ChangeSaverPassword(HWND dialog)
{
    FARPROC changeProc;

    changeProc = MakeProcInstance((FARPROC)DLGCHANGEPASSWORD, saverInstance);
    if (!changeProc)
        return;
    DialogBox(saverInstance, MAKEINTRESOURCE(IDD_CHANGEPASSWORD), dialog, (DLGPROC)changeProc);
    FreeProcInstance(changeProc);
    SendMessage(dialog, WM_NEXTDLGCTL, (WPARAM)configOkButton, 1);
}

static void ToggleProtection(HWND dialog)
{
    passwordProtected ^= 1;
    CheckDlgButton(dialog, IDC_PROTECTED, passwordProtected);
    EnableWindow(setPasswordButton, passwordProtected);
}

static void StoreSettings(HWND dialog)
{
    BOOL translated;

    photoDelay = (WORD)GetDlgItemInt(dialog, IDC_DELAY, &translated, FALSE);
    if (!translated)
        photoDelay = defaultPhotoDelay;
    photoDelay = ClampPhotoDelay(photoDelay);
    passwordProtected = (WORD)IsDlgButtonChecked(dialog, IDC_PROTECTED);
    /* Settings that could not be stored are said, and the dialog stays up
       so that the user can try again or cancel. */
    if (!WritePhotoSettings()) {
        ReportSettingsFailure(dialog);
        return;
    }
    EndDialog(dialog, 1);
}

BOOL CALLBACK EXPORT SCREENSAVERCONFIGUREDIALOG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        InitConfigure(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (GET_WM_COMMAND_ID(wParam, lParam)) {
        case IDC_SETPASSWORD:
            ChangeSaverPassword(dialog);
            return FALSE;
        case IDOK:
            StoreSettings(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case IDC_PROTECTED:
            ToggleProtection(dialog);
            return FALSE;
        }
        return FALSE;
    }
    return FALSE;
}
