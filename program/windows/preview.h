/*
 * preview.h - the slideshow in the preview window of the display settings,
 * which the native start-up code runs in place of WinMain for "/p HWND".
 */
#ifndef LUMEN_NATIVE_PREVIEW_H
#define LUMEN_NATIVE_PREVIEW_H

#include <windows.h>

/* Shows the slideshow inside `parent`, the preview window of the system's
   display settings, until that window goes away; the exit code. */
int RunPreview(HINSTANCE instance, HWND parent);

#endif
