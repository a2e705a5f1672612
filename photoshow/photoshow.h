/*
 * photoshow.h - the photo show: the saver's strings and settings, the
 * slideshow window and the configuration dialog.
 */
#ifndef PHOTOSHOW_H
#define PHOTOSHOW_H

#include <windows.h>

/* Strings from the string table, ids 1000 to 1009. */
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

/* Fixed texts. */
extern const char saverName[40];
extern const char speedKey[];

/* The photo show's limits. */
extern const WORD photoIdBase;
extern const WORD maxPhotos;
extern const WORD defaultPhotoDelay;
extern const WORD minPhotoDelay;
extern const WORD maxPhotoDelay;
extern const SHORT minScreenWidth;
extern const SHORT minScreenHeight;
extern const SHORT minBitsPerPixel;
extern const WORD photoTimerId;

/* Settings. */
extern WORD photoDelay;
extern WORD passwordProtected;

/* Slideshow state. */
extern WORD photoCount;
extern BOOL morePhotos;
extern WORD currentPhoto;
extern UINT photoTimer;

void LoadSaverStrings(void);
void ReadPhotoSettings(void);
BOOL WritePhotoSettings(void);
void ReportSettingsFailure(HWND owner);
WORD ClampPhotoDelay(WORD value);

LRESULT CALLBACK EXPORT SCREENSAVERPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WORD CountPhotos(void);
void ShowPhoto(HWND window, WORD n);
HPALETTE BuildPhotoPalette(LPBITMAPINFOHEADER header);
void ClearToBlack(HWND window, HDC dc);
void ReportLowResolution(void);
void ReportTooFewColors(void);
void ReportNoPhotos(void);
void ReportPhotoFailure(void);

extern HWND setPasswordButton;
extern HWND configOkButton;

WORD RegisterConfigureClasses(HINSTANCE instance);
BOOL CALLBACK EXPORT SCREENSAVERCONFIGUREDIALOG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif
