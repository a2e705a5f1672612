/*
 * settings.h - the user's own settings file on the 32-bit system
 * (settings.cpp), beside what windows.h redirects to it.
 */
#ifndef LUMEN_WIN32_SETTINGS_H
#define LUMEN_WIN32_SETTINGS_H

#include <windows.h>

/* Makes the user's settings folder and, when it holds no settings file
   yet, copies the program's sections of the Windows folder's file into
   one. The program's start-up code calls it before anything else. */
void PrepareUserSettings(HINSTANCE instance);

#endif
