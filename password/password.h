/*
 * password.h - the password lock's own declarations: the stored form of
 * the password, the prompt shown when a protected saver wakes, and the
 * state of the wake and of the change-password dialog. What the lock
 * shares with the other parts is in saver.h.
 */
#ifndef PASSWORD_H
#define PASSWORD_H

#include <windows.h>

/* Password texts hold at most 20 characters in 21-byte buffers. */
#define PASSWORD_BUFFER 21

void ScramblePassword(LPSTR text);
void ScrambleText(LPSTR text);
WORD ScrambleChar(LPSTR ch, WORD value);

/* Wipes a buffer that held a password, in a way the compiler keeps. */
void WipePassword(LPSTR buffer, UINT size);

DWORD WrongPasswordWait(WORD wrongPasswords);

/* The wake's settings, read fail closed; the stored form is copied into a
   buffer of PASSWORD_BUFFER bytes, FALSE when none is known. */
WORD ReadWakeProtection(void);
BOOL ReadWakeStoredForm(LPSTR buffer);
BOOL CALLBACK EXPORT DLGGETPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK EXPORT DLGINVALIDPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

extern WORD wakeProtectedKnown;
extern char wakeStoredForm[PASSWORD_BUFFER];
extern WORD wakeStoredFormKnown;
extern WORD wrongPasswords;
extern DWORD lastWrongPassword;
extern WORD checkHeld;
extern WORD noticeShowing;
extern WORD noticeClosing;
extern FARPROC noticeProc;
extern char storedPassword[PASSWORD_BUFFER];
extern WORD helpStarted;

#endif
