/*
 * activewindow.cpp - the window that was active when the program started,
 * which windows.h's GetActiveWindow answers while the program has none of
 * its own: the window the display settings handed on the command line,
 * kept there by the program's start-up code.
 */
#include <windows.h>

HWND startingOwner;
