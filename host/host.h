/*
 * host.h - the saver host's own declarations: the help hook's handles, the
 * saver window's wake state, and the start-up's calls. What the host
 * shares with the other parts is in saver.h.
 */
#ifndef HOST_H
#define HOST_H

#include <windows.h>

extern FARPROC helpHookProc;
extern HOOKPROC helpHookHandle;

extern POINT cursorAnchor;
extern WORD cursorAnchorSet;
extern WORD saverClosing;

BOOL CreateSaverWindow(HINSTANCE instance, HINSTANCE previousInstance);
WORD RunConfigureDialog(HINSTANCE instance, BOOL withOwner);

LRESULT CALLBACK EXPORT HELPMESSAGEFILTERHOOKFUNCTION(int code, WPARAM wParam, LPARAM lParam);

#endif
