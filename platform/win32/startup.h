/*
 * startup.h - the native start-up code: what it runs besides WinMain.
 */
#ifndef LUMEN_WIN32_STARTUP_H
#define LUMEN_WIN32_STARTUP_H

#include <windows.h>

/* Shows the slideshow inside `parent`, the preview window of the system's
   display settings, until that window goes away; the exit code. */
int RunPreview(HINSTANCE instance, HWND parent);

/* Makes the user's settings folder and, when it holds no settings file
   yet, copies the saver's sections of the Windows folder's file into one
   (settings.cpp). */
void PrepareUserSettings(HINSTANCE instance);

#endif
