/*
 * preview.cpp - the slideshow in the preview window of the display
 * settings.
 *
 * A black child window fills the window it was given and shows the
 * module's photos in turn, scaled down to fit and centred, changing every
 * Speed seconds as the saver does. It asks for no password, takes no input
 * and hides nothing: it only draws. It ends when its window goes away,
 * which happens when the display settings destroy theirs; a check every
 * second catches a parent that vanished without taking it along.
 */
#include "program/windows/preview.h"
#include "resources/resource.h"

namespace {

const char previewClassName[] = "LumenfolioPreview";
const UINT_PTR photoTimerId = 1;
const UINT_PTR parentTimerId = 2;
const int maxPhotos = 20;

HWND previewParent;
int photoCount;
int currentPhoto;

int CountPhotos(HINSTANCE instance)
{
    int n = 0;
    while (n < maxPhotos && FindResourceA(instance, MAKEINTRESOURCEA(IDB_FIRSTPHOTO + n), (LPCSTR)RT_BITMAP))
        ++n;
    return n;
}

/* The seconds between photos, read as the saver reads them. */
UINT PhotoDelay(HINSTANCE instance)
{
    char section[40], iniFile[13];
    LoadStringA(instance, IDS_SAVERSECTION, section, sizeof section);
    LoadStringA(instance, IDS_INIFILENAME, iniFile, sizeof iniFile);
    UINT delay = GetPrivateProfileIntA(section, "Speed", 20, UserSettingsFile(iniFile));
    return delay < 5 ? 5 : delay > 30 ? 30 : delay;
}

/* Photo `n` scaled to fit the client area, its proportions kept, centred
   on black. */
void DrawPhoto(HWND window, HDC dc, int n)
{
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, (HBRUSH)GetStockObject(BLACK_BRUSH));

    HINSTANCE instance = (HINSTANCE)GetWindowLongPtrA(window, GWLP_HINSTANCE);
    HRSRC resource = FindResourceA(instance, MAKEINTRESOURCEA(IDB_FIRSTPHOTO + n), (LPCSTR)RT_BITMAP);
    HGLOBAL loaded = resource ? LoadResource(instance, resource) : NULL;
    auto* info = loaded ? (const BITMAPINFO*)LockResource(loaded) : NULL;
    if (!info || SizeofResource(instance, resource) < sizeof(BITMAPINFOHEADER))
        return;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    DWORD colors = header.biClrUsed ? header.biClrUsed : 1u << header.biBitCount;
    const BYTE* bits = (const BYTE*)info + header.biSize + colors * sizeof(RGBQUAD);
    LONG width = header.biWidth, height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    LONG areaWidth = client.right - client.left, areaHeight = client.bottom - client.top;
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return;

    LONG shownWidth = width, shownHeight = height;
    if (shownWidth > areaWidth) {
        shownHeight = MulDiv(shownHeight, areaWidth, shownWidth);
        shownWidth = areaWidth;
    }
    if (shownHeight > areaHeight) {
        shownWidth = MulDiv(shownWidth, areaHeight, shownHeight);
        shownHeight = areaHeight;
    }
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, NULL);
    StretchDIBits(dc, (areaWidth - shownWidth) / 2, (areaHeight - shownHeight) / 2, shownWidth, shownHeight, 0, 0,
                  width, height, bits, info, DIB_RGB_COLORS, SRCCOPY);
}

LRESULT CALLBACK PreviewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        HINSTANCE instance = ((LPCREATESTRUCTA)lParam)->hInstance;
        photoCount = CountPhotos(instance);
        if (photoCount > 1)
            SetTimer(window, photoTimerId, PhotoDelay(instance) * 1000, NULL);
        SetTimer(window, parentTimerId, 1000, NULL);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        DrawPhoto(window, dc, currentPhoto);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_TIMER:
        if (wParam == parentTimerId) {
            if (!IsWindow(previewParent))
                DestroyWindow(window);
        } else {
            currentPhoto = (currentPhoto + 1) % photoCount;
            InvalidateRect(window, NULL, FALSE);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int RunPreview(HINSTANCE instance, HWND parent)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PreviewProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = previewClassName;
    if (!RegisterClassA(&wc))
        return 0;

    RECT area;
    GetClientRect(parent, &area);
    previewParent = parent;
    HWND window = CreateWindowExA(0, previewClassName, "", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0,
                                  area.right - area.left, area.bottom - area.top, parent, NULL, instance, NULL);
    if (!window)
        return 0;
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}
