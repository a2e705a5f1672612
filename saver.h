/*
 * saver.h - what the parts of the saver share: the program's instance and
 * its window, the help message, the strings of the string table, and the
 * calls one part makes into another.
 *
 * The saver is four parts, a folder each: the host (host/: the program's
 * entry, the saver window's default handling, the F1 hook), the photo show
 * (photoshow/: the strings and settings, the slideshow, the configuration
 * dialog), the password lock (password/) and the spin-arrow control
 * (arrowctl/). Every source file of the saver includes this header, then
 * the header of its own folder and resources/resource.h as it needs them;
 * no folder includes another folder's header. What only one part uses is
 * declared in that part's header, or is static in its file.
 *
 * Each variable here is defined once, in the file of the part that owns it,
 * which is named above it.
 */
#ifndef SAVER_H
#define SAVER_H

#include <windows.h>

/*
 * The host (host/winmain.cpp).
 */

/* The program's instance, set by WinMain before anything else runs (and by
   the native start-up before the change-password dialog it opens alone). */
extern HINSTANCE saverInstance;
/* The full-screen saver window while it shows; NULL in the configuration
   dialog. */
extern HWND saverWindow;
/* The registered help message that the F1 hook posts; 0 when it could not
   be registered. */
extern UINT helpMessage;

/* host/defsaver.cpp: the saver window's default handling, which the
   slideshow's window procedure ends in. */
LRESULT DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* host/winmain.cpp: the saver window covers the virtual screen again after
   a change of the monitors. */
void CoverVirtualScreen(HWND window);

/*
 * The photo show (photoshow/).
 */

/* The strings from the string table, ids 1000 to 1009 (strings.cpp), which
   LoadSaverStrings fills; saverSection is loaded first, by WinMain, for the
   help message. */
extern char protectedKey[22];
extern char iniFileName[13];
extern char sharedSection[22];
extern char passwordKey[16];
extern char mismatchText[255];
extern char changeCaption[30];
extern char badOldText[255];
extern char saverSection[40];
extern char noHelpText[255];
extern char helpFileName[13];

/* The saver's name, the caption of its dialogs and messages (strings.cpp). */
extern const char saverName[40];

/* strings.cpp */
void LoadSaverStrings(void);
void ReportSettingsFailure(HWND owner);

/* slideshow.cpp: the saver window's procedure. */
LRESULT CALLBACK EXPORT SCREENSAVERPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/* configure.cpp: the configuration dialog. */
WORD RegisterConfigureClasses(HINSTANCE instance);
BOOL CALLBACK EXPORT SCREENSAVERCONFIGUREDIALOG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

/*
 * The password lock (password/).
 */

/* Whether the waking saver is protected, as the last read of the settings
   that succeeded said (wakesettings.cpp); the native start-up holds the
   keys that switch away while it is set. */
extern WORD wakeProtected;

/* wakesettings.cpp: the first read of the wake's settings, when the saver
   starts. */
void ReadWakeSettings(void);
/* wakeprompt.cpp: 1 when the saver may close, after the password prompt
   when it is protected. */
WORD ConfirmWakePassword(HWND saverWindow);

/* changepw.cpp: the change-password dialog. */
BOOL CALLBACK EXPORT DLGCHANGEPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif
