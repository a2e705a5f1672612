/*
 * configure.cpp - the configuration dialog's classes and procedure.
 */
#include "host/host.h"
#include "photoshow/photoshow.h"

/* The configuration dialog uses only the platform's own control classes. */
WORD RegisterConfigureClasses(HINSTANCE instance)
{
    (void)instance;
    return 1;
}

BOOL CALLBACK EXPORT SCREENSAVERCONFIGUREDIALOG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)dialog;
    (void)message;
    (void)wParam;
    (void)lParam;
    return FALSE;
}
