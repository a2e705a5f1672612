/*
 * slideshow.cpp - the full-screen slideshow window.
 *
 * The window refuses screens that are too small or show too few colours,
 * counts the photos stored as bitmap resources 301 onwards, draws the
 * current one centred on black with a palette made from its own colour
 * table, and moves on to the next at every tick of its timer. Everything
 * else goes on to DefaultSaverProc.
 *
 * Photos may still be in the making when the window opens (a photo folder
 * the system converts while the saver runs): FindResource then fails for
 * the first photo not made yet with ERROR_NOT_READY. The saver never waits
 * for one. Until the first is ready the screen stays black and the photos
 * are counted again at every short tick; after that the show goes on among
 * the photos counted, and counts them again whenever it comes to the end
 * of them while more may come, so that a photo made later joins in.
 */
#include <string.h>

#include "saver.h"
#include "photoshow/photoshow.h"

const WORD photoTimerId = 200;
/* How often, in milliseconds, the photos are counted again while none is
   ready yet: as often as a timer can tick, so that the first shows as soon
   as it is made. */
static const WORD photoWaitDelay = 10;

WORD photoCount;
BOOL morePhotos;
WORD currentPhoto = 1;
UINT photoTimer;

static const char lowResolutionText[] =
    "Lumenfolio requires a screen with a resolution of at least 640x480 pixels.";
static const char tooFewColorsText[] = "Lumenfolio requires a screen that can display at least 256 colors.";
static const char noPhotosText[] = "Unable to locate photos in screen saver.";
static const char photoFailureText[] = "Unable to display photograph.";

static const DWORD colorTableBytes = 256 * sizeof(RGBQUAD);

static void ReportPhotoMessage(LPCSTR text)
{
    MessageBox(NULL, text, saverName, MB_OK | MB_ICONEXCLAMATION);
}

void ReportLowResolution(void) { ReportPhotoMessage(lowResolutionText); }
void ReportTooFewColors(void) { ReportPhotoMessage(tooFewColorsText); }
void ReportNoPhotos(void) { ReportPhotoMessage(noPhotosText); }
void ReportPhotoFailure(void) { ReportPhotoMessage(photoFailureText); }

static LRESULT CreateSlideshow(HWND window)
{
    HDC dc;
    SHORT bitsPerPixel;

    dc = GetDC(window);
    bitsPerPixel = (SHORT)GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(window, dc);

    if ((SHORT)GetSystemMetrics(SM_CXSCREEN) < minScreenWidth) {
        ReportLowResolution();
        return -1;
    }
    if ((SHORT)GetSystemMetrics(SM_CYSCREEN) < minScreenHeight) {
        ReportLowResolution();
        return -1;
    }
    if (bitsPerPixel < minBitsPerPixel) {
        ReportTooFewColors();
        return -1;
    }

    LoadSaverStrings();
    ReadPhotoSettings();
    ReadWakeSettings();

    photoCount = CountPhotos();
    if (photoCount == 0 && !morePhotos) {
        ReportNoPhotos();
        return -1;
    }
    if (photoCount == 0)
        photoTimer = SetTimer(window, photoTimerId, photoWaitDelay, NULL);
    else if (photoCount > 1 || morePhotos)
        photoTimer = SetTimer(window, photoTimerId, (WORD)(photoDelay * 1000), NULL);
    return 0;
}

/* The timer's tick: the first photo once it is ready, else the next photo
   of those counted, counted again at the end of them while more may come.
   One photo with no more to come needs no timer. */
static void NextPhoto(HWND window)
{
    WORD previous = currentPhoto;

    if (photoCount == 0) {
        photoCount = CountPhotos();
        if (photoCount == 0) {
            if (!morePhotos) {
                KillTimer(window, photoTimerId);
                photoTimer = 0;
                ReportNoPhotos();
                DestroyWindow(window);
            }
            return;
        }
        currentPhoto = 1;
        ShowPhoto(window, currentPhoto);
        if (photoCount > 1 || morePhotos)
            photoTimer = SetTimer(window, photoTimerId, (WORD)(photoDelay * 1000), NULL);
    } else {
        currentPhoto++;
        if (currentPhoto > photoCount && morePhotos)
            photoCount = CountPhotos();
        if (currentPhoto > photoCount)
            currentPhoto = 1;
        if (currentPhoto != previous)
            ShowPhoto(window, currentPhoto);
    }
    if (photoCount == 1 && !morePhotos && photoTimer) {
        KillTimer(window, photoTimerId);
        photoTimer = 0;
    }
}

LRESULT CALLBACK EXPORT SCREENSAVERPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        if (CreateSlideshow(window) == -1)
            return -1;
        break;
    case WM_DESTROY:
        if (photoTimer)
            KillTimer(window, photoTimerId);
        break;
    case WM_ERASEBKGND:
        if (photoCount)
            ShowPhoto(window, currentPhoto);
        else
            ClearToBlack(window, (HDC)wParam);
        return 0;
    case WM_DISPLAYCHANGE:
        CoverVirtualScreen(window);
        break;
    case WM_TIMER:
        NextPhoto(window);
        break;
    }
    return DefaultSaverProc(window, message, wParam, lParam);
}

/* The unbroken run of photos from 301; morePhotos tells whether the run
   ends at a photo that is not ready yet. */
WORD CountPhotos(void)
{
    WORD n;

    morePhotos = FALSE;
    for (n = 1; n <= maxPhotos; n++)
        if (!FindResource(saverInstance, MAKEINTRESOURCE(photoIdBase + n), RT_BITMAP)) {
            morePhotos = GetLastError() == ERROR_NOT_READY;
            break;
        }
    return n - 1;
}

/* Whether a photo can be shown: its colour table has 0 (meaning 256) or
   256 entries, and its header, colour table and rows lie inside its
   resource, so that nothing is read past the resource's end. The whole
   header length counts, as the drawing call finds the colour table there;
   a photo no pixels wide has no rows to read. */
static BOOL PhotoCanBeShown(LPBITMAPINFOHEADER header, DWORD resourceSize)
{
    long long height;
    unsigned long long rowBytes = 0, needed;

    if (resourceSize < sizeof(BITMAPINFOHEADER))
        return FALSE;
    if (header->biClrUsed != 0 && header->biClrUsed != 256)
        return FALSE;
    height = header->biHeight < 0 ? -(long long)header->biHeight : (long long)header->biHeight;
    if (header->biWidth > 0)
        rowBytes = ((unsigned long long)header->biWidth * 8 + 31) / 32 * 4;
    needed = (unsigned long long)header->biSize + colorTableBytes + rowBytes * (unsigned long long)height;
    return needed <= resourceSize;
}

void ShowPhoto(HWND window, WORD n)
{
    POINT primary;
    HRSRC resource;
    HGLOBAL loaded;
    LPBITMAPINFOHEADER header;
    DWORD resourceSize;
    SHORT x, y;
    WORD w, h;
    HDC dc;
    HPALETTE palette, previous;
    LPBYTE bits;
    HLOCAL infoBlock;
    LPBITMAPINFOHEADER info;
    UINT infoBytes;

    resource = FindResource(saverInstance, MAKEINTRESOURCE(photoIdBase + n), RT_BITMAP);
    if (!resource) {
        ReportPhotoFailure();
        return;
    }
    loaded = LoadResource(saverInstance, resource);
    if (!loaded) {
        ReportPhotoFailure();
        return;
    }
    header = (LPBITMAPINFOHEADER)LockResource(loaded);
    if (!header) {
        ReportPhotoFailure();
        return;
    }
    /* A photo whose header, colour table or rows do not fit inside its
       resource is refused like any other photo that cannot be shown. */
    resourceSize = SizeofResource(saverInstance, resource);
    if (!PhotoCanBeShown(header, resourceSize)) {
        GlobalUnlock(loaded);
        ReportPhotoFailure();
        return;
    }
    /* The header and colour table are drawn from a copy, which says 256
       colours where the photo's own says 0 (all of them): resource data
       stays as the file holds it, which the system may map read-only. The
       rows are drawn from the resource itself. */
    infoBytes = (UINT)(header->biSize + colorTableBytes);
    infoBlock = LocalAlloc(LMEM_FIXED, infoBytes);
    if (!infoBlock) {
        GlobalUnlock(loaded);
        ReportPhotoFailure();
        return;
    }
    info = (LPBITMAPINFOHEADER)LocalLock(infoBlock);
    memcpy(info, header, infoBytes);
    info->biClrUsed = 256;
    bits = (LPBYTE)header + LOWORD(header->biSize) + colorTableBytes;

    /* Centred on the primary monitor, whose top left corner is the
       screen's origin; the window may reach over other monitors too. */
    w = LOWORD(header->biWidth);
    h = LOWORD(header->biHeight);
    primary.x = 0;
    primary.y = 0;
    ScreenToClient(window, &primary);
    x = (SHORT)(primary.x + (SHORT)((SHORT)GetSystemMetrics(SM_CXSCREEN) / 2) - (WORD)(w / 2));
    y = (SHORT)(primary.y + (SHORT)((SHORT)GetSystemMetrics(SM_CYSCREEN) / 2) - (WORD)(h / 2));

    dc = GetDC(window);
    ClearToBlack(window, dc);
    palette = BuildPhotoPalette(info);
    if (!palette) {
        LocalUnlock(infoBlock);
        LocalFree(infoBlock);
        GlobalUnlock(loaded);
        ReleaseDC(window, dc);
        ReportPhotoFailure();
        return;
    }
    previous = SelectPalette(dc, palette, FALSE);
    if (!previous) {
        LocalUnlock(infoBlock);
        LocalFree(infoBlock);
        GlobalUnlock(loaded);
        DeleteObject(palette);
        ReleaseDC(window, dc);
        ReportPhotoFailure();
        return;
    }
    RealizePalette(dc);
    SetDIBitsToDevice(dc, x, y, w, h, 0, 0, 0, h, bits, (LPBITMAPINFO)info, DIB_RGB_COLORS);

    LocalUnlock(infoBlock);
    LocalFree(infoBlock);
    GlobalUnlock(loaded);
    SelectPalette(dc, previous, FALSE);
    DeleteObject(palette);
    ReleaseDC(window, dc);
}

HPALETTE BuildPhotoPalette(LPBITMAPINFOHEADER header)
{
    WORD count = LOWORD(header->biClrUsed);
    HLOCAL block;
    LOGPALETTE* logical;
    RGBQUAD* colors;
    HPALETTE palette;
    WORD i;

    block = LocalAlloc(LMEM_FIXED, (UINT)((count + 2) * 4));
    if (!block)
        return NULL;
    logical = (LOGPALETTE*)LocalLock(block);
    logical->palVersion = 0x300;
    logical->palNumEntries = count;
    colors = (RGBQUAD*)((LPBYTE)header + LOWORD(header->biSize));
    for (i = 0; i < count; i++) {
        logical->palPalEntry[i].peRed = colors[i].rgbRed;
        logical->palPalEntry[i].peGreen = colors[i].rgbGreen;
        logical->palPalEntry[i].peBlue = colors[i].rgbBlue;
        logical->palPalEntry[i].peFlags = 0;
    }
    palette = CreatePalette(logical);
    LocalUnlock(block);
    LocalFree(block);
    return palette;
}

void ClearToBlack(HWND window, HDC dc)
{
    RECT client;

    GetClientRect(window, &client);
    FillRect(dc, &client, (HBRUSH)GetStockObject(BLACK_BRUSH));
}
