/*
 * startup.h - the native start-up code: what it runs besides WinMain.
 */
#ifndef LUMEN_WIN32_STARTUP_H
#define LUMEN_WIN32_STARTUP_H

#include <windows.h>

/* Shows the slideshow inside `parent`, the preview window of the system's
   display settings, until that window goes away; the exit code. */
int RunPreview(HINSTANCE instance, HWND parent);

#endif
