/*
 * host.h - the saver host: start-up, the saver window's default handling
 * and the help key hook.
 */
#ifndef HOST_H
#define HOST_H

#include <windows.h>

extern HINSTANCE saverInstance;
extern HWND saverWindow;
extern UINT helpMessage;
extern FARPROC helpHookProc;
extern HOOKPROC helpHookHandle;

extern POINT cursorAnchor;
extern WORD cursorAnchorSet;
extern WORD saverClosing;

BOOL CreateSaverWindow(HINSTANCE instance, HINSTANCE previousInstance);
void CoverVirtualScreen(HWND window);
WORD RunConfigureDialog(HINSTANCE instance, BOOL withOwner);

LRESULT DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT CALLBACK EXPORT HELPMESSAGEFILTERHOOKFUNCTION(int code, WPARAM wParam, LPARAM lParam);

#endif
