/*
 * photoshow.h - the photo show's own declarations: its limits, its two
 * settings, the slideshow's state and calls, and the configuration
 * dialog's controls. The strings of the string table, and what the photo
 * show shares with the other parts, are in saver.h.
 */
#ifndef PHOTOSHOW_H
#define PHOTOSHOW_H

#include <windows.h>

/* Fixed texts. */
extern const char speedKey[];

/* The photo show's limits. */
extern const WORD photoIdBase;
/* CountPhotos stops here or at the first missing resource, so a gap in the ids hides later photos. */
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
/* The dialog's check box flips this at once; only OK stores it. */
extern WORD passwordProtected;

/* Slideshow state. */
extern WORD photoCount;
extern BOOL morePhotos;
/* Runs from 1 to photoCount, then wraps to 1. */
extern WORD currentPhoto;
/* Stays zero with a single photo, so WM_DESTROY has no timer to kill. */
extern UINT photoTimer;

void ReadPhotoSettings(void);
BOOL WritePhotoSettings(void);
WORD ClampPhotoDelay(WORD value);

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

#endif
