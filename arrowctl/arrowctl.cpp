/*
 * arrowctl.cpp - the spin-arrow control.
 *
 * A press takes the halves of the control's window rectangle and captures
 * the mouse; the half under the cursor is shown inverted and followed as
 * the cursor moves. Without Shift the press sends its line or page code at
 * once and starts a timer that repeats the code of the half under the
 * cursor, first after 200 ms and then every 50 ms; the release of the same
 * button stops it and sends SB_ENDSCROLL. With Shift the press jumps: the
 * top or bottom code (left button) or the thumb code (right button) for
 * the half under the cursor, then SB_ENDSCROLL. The tracking state is one
 * for the whole process, so one control at a time follows a press.
 */
#include "saver.h"
#include "arrowctl/arrowctl.h"

WORD arrowButton;
HWND arrowParent;
RECT arrowUpperHalf;
RECT arrowLowerHalf;
WORD arrowHighlight;
FARPROC arrowRepeatInstance;

static const char arrowClassName[] = "cpArrow";

static const UINT firstRepeatDelay = 200;
static const UINT repeatDelay = 50;

/* The face, drawn on a grid of gridSize units each way stretched over the
   client area. */
static const int gridSize = 15;
static const int dividerRow = 7;
static const POINT upperArrow[3] = {{7, 1}, {3, 5}, {11, 5}};
static const POINT lowerArrow[3] = {{7, 13}, {3, 9}, {11, 9}};

BOOL RegisterArrowControl(HINSTANCE instance)
{
    WNDCLASS wc;

    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ARROWCONTROLPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = NULL;
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszMenuName = NULL;
    wc.lpszClassName = arrowClassName;
    return RegisterClass(&wc);
}

/* Every notification goes to the parent of the last press, synchronously:
   the parent has handled it before the control goes on. */
static void SendArrowCode(HWND window, WORD code)
{
    SendMessage(arrowParent, WM_VSCROLL, code, MAKELPARAM(GetWindowWord(window, GWW_ID), window));
}

/* The halves of the window rectangle: the row in the middle belongs to
   neither. */
static void TakeArrowHalves(HWND window)
{
    RECT r;
    SHORT middle;

    GetWindowRect(window, &r);
    middle = (SHORT)((r.top + r.bottom) / 2);
    SetRect(&arrowUpperHalf, r.left, r.top, r.right, middle);
    SetRect(&arrowLowerHalf, r.left, middle + 1, r.right, r.bottom);
}

/* 0 over the upper half of the last press, 1 over the lower, -1 elsewhere,
   for the cursor position of the message being handled. */
SHORT ArrowHitTest(void)
{
    DWORD position;
    POINT cursor;

    position = GetMessagePos();
    cursor.x = (SHORT)LOWORD(position);
    cursor.y = (SHORT)HIWORD(position);
    if (PtInRect(&arrowUpperHalf, cursor))
        return 0;
    if (PtInRect(&arrowLowerHalf, cursor))
        return 1;
    return -1;
}

/* Turns a rectangle in screen coordinates into the client coordinates of
   the window, corner by corner. */
static void ScreenRectToClient(HWND window, LPRECT r)
{
    POINT topLeft, bottomRight;

    topLeft.x = r->left;
    topLeft.y = r->top;
    bottomRight.x = r->right;
    bottomRight.y = r->bottom;
    ScreenToClient(window, &topLeft);
    ScreenToClient(window, &bottomRight);
    SetRect(r, topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

/* Inverts a half of the control; inverting it again restores it. The half
   is validated, so that no pending paint draws over the highlight. */
void ToggleArrowHalf(HWND window, WORD half)
{
    RECT area;
    HDC dc;

    area = half == ARROW_UPPERHALF ? arrowUpperHalf : arrowLowerHalf;
    ScreenRectToClient(window, &area);

    dc = GetDC(window);
    InvertRect(dc, &area);
    ReleaseDC(window, dc);
    ValidateRect(window, &area);
}

static void HighlightArrowHalf(HWND window, WORD half)
{
    ToggleArrowHalf(window, half);
    arrowHighlight = half;
}

static void RemoveArrowHighlight(HWND window)
{
    ToggleArrowHalf(window, arrowHighlight);
    arrowHighlight = ARROW_NOHALF;
}

/* A jump: base + 0 over the upper half, base + 1 over the lower, nothing
   elsewhere; SB_ENDSCROLL in every case. */
static void ArrowJump(HWND window, WORD base)
{
    SHORT hit;

    hit = ArrowHitTest();
    if (hit == 0 || hit == 1)
        SendArrowCode(window, (WORD)(base + hit));
    SendArrowCode(window, SB_ENDSCROLL);
}

void CALLBACK EXPORT ArrowRepeatProc(HWND window, UINT message, UINT timerId, DWORD time)
{
    SHORT hit;

    (void)message;
    (void)time;
    hit = ArrowHitTest();
    if (hit == 0 || hit == 1)
        SendArrowCode(window, (WORD)(arrowButton == WM_RBUTTONDOWN ? hit + SB_PAGEUP : hit));
    SetTimer(window, timerId, repeatDelay, (TIMERPROC)arrowRepeatInstance);
}

static LRESULT ArrowPress(HWND window, UINT message, WPARAM keys)
{
    SHORT hit;

    if (arrowButton != 0)
        return 0;
    arrowButton = (WORD)message;
    SetCapture(window);
    arrowParent = GetParent(window);

    TakeArrowHalves(window);
    hit = ArrowHitTest();
    if (hit == 0 || hit == 1)
        HighlightArrowHalf(window, (WORD)(hit == 0 ? ARROW_UPPERHALF : ARROW_LOWERHALF));

    if (keys & MK_SHIFT) {
        ArrowJump(window, (WORD)(message == WM_LBUTTONDOWN ? SB_TOP : SB_THUMBPOSITION));
        return 0;
    }
    if (hit == 0 || hit == 1)
        SendArrowCode(window, (WORD)(message == WM_LBUTTONDOWN ? hit : hit + SB_PAGEUP));
    arrowRepeatInstance = MakeProcInstance((FARPROC)ArrowRepeatProc, saverInstance);
    SetTimer(window, GetWindowWord(window, GWW_ID), firstRepeatDelay, (TIMERPROC)arrowRepeatInstance);
    return 0;
}

/* The highlight follows the cursor between the halves; moving sends
   nothing. */
static LRESULT ArrowMouseMove(HWND window)
{
    SHORT hit;

    if (arrowButton == 0)
        return 0;
    hit = ArrowHitTest();
    if (hit == 0) {
        if (arrowHighlight == ARROW_LOWERHALF)
            RemoveArrowHighlight(window);
        if (arrowHighlight != ARROW_UPPERHALF)
            HighlightArrowHalf(window, ARROW_UPPERHALF);
    } else if (hit == 1) {
        if (arrowHighlight == ARROW_UPPERHALF)
            RemoveArrowHighlight(window);
        if (arrowHighlight != ARROW_LOWERHALF)
            HighlightArrowHalf(window, ARROW_LOWERHALF);
    } else if (arrowHighlight != ARROW_NOHALF) {
        RemoveArrowHighlight(window);
    }
    return 0;
}

/* Only the release of the tracked button ends the press. */
static LRESULT ArrowRelease(HWND window, UINT message)
{
    if (message != (UINT)(arrowButton + 1))
        return 0;
    arrowButton = 0;
    ReleaseCapture();
    if (arrowHighlight != ARROW_NOHALF)
        RemoveArrowHighlight(window);
    if (arrowRepeatInstance) {
        SendArrowCode(window, SB_ENDSCROLL);
        KillTimer(window, GetWindowWord(window, GWW_ID));
        FreeProcInstance(arrowRepeatInstance);
        ReleaseCapture();
        arrowRepeatInstance = NULL;
    }
    return 0;
}

/* The face: the button face, a black divider across the middle of the grid
   in the default pen, and the two arrows filled and outlined in the button
   text colour. */
static LRESULT PaintArrowControl(HWND window)
{
    PAINTSTRUCT ps;
    RECT client;
    HDC dc;
    HBRUSH faceBrush, textBrush, oldBrush;
    HPEN textPen, oldPen;

    dc = BeginPaint(window, &ps);
    GetClientRect(window, &client);

    faceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    if (faceBrush) {
        FillRect(dc, &client, faceBrush);
        DeleteObject(faceBrush);
    }
    textBrush = CreateSolidBrush(GetSysColor(COLOR_BTNTEXT));
    oldBrush = (HBRUSH)SelectObject(dc, textBrush);

    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrg(dc, client.left, client.top);
    SetViewportExt(dc, client.right - client.left, client.bottom - client.top);
    SetWindowOrg(dc, 0, 0);
    SetWindowExt(dc, gridSize, gridSize);

    MoveTo(dc, 0, dividerRow);
    LineTo(dc, gridSize, dividerRow);

    textPen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    oldPen = (HPEN)SelectObject(dc, textPen);
    Polygon(dc, upperArrow, 3);
    Polygon(dc, lowerArrow, 3);

    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(textPen);
    DeleteObject(textBrush);
    EndPaint(window, &ps);
    return 0;
}

LRESULT CALLBACK EXPORT ARROWCONTROLPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        return PaintArrowControl(window);
    case WM_MOUSEMOVE:
        return ArrowMouseMove(window);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        return ArrowPress(window, message, wParam);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        return ArrowRelease(window, message);
    case WM_LBUTTONDBLCLK:
        ArrowJump(window, SB_TOP);
        return 0;
    case WM_RBUTTONDBLCLK:
        ArrowJump(window, SB_THUMBPOSITION);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

/* Widens the window by a pixel when its width is even, keeping its left
   edge. 0 when it was widened, 1 when it was odd already. */
SHORT MakeArrowWidthOdd(HWND window)
{
    RECT r;

    GetWindowRect(window, &r);
    if ((r.right - r.left) & 1)
        return 1;
    r.right++;
    ScreenRectToClient(GetParent(window), &r);
    MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    return 0;
}

/* The new value for a notification: the current value plus the code's
   step for the line and page codes, the record's value for the jump codes,
   the current value itself for SB_ENDSCROLL and any code above it. The sum
   wraps in 16 bits before the limits apply, the upper limit first. */
SHORT StepArrowValue(WORD code, SHORT value, ArrowStepRecord FAR* record)
{
    SHORT base, step, result;

    base = value;
    step = 0;
    switch (code) {
    case SB_LINEUP: step = record->upStep; break;
    case SB_LINEDOWN: step = record->downStep; break;
    case SB_PAGEUP: step = record->pageUpStep; break;
    case SB_PAGEDOWN: step = record->pageDownStep; break;
    case SB_THUMBPOSITION: base = record->upJumpValue; break;
    case SB_THUMBTRACK: base = record->downJumpValue; break;
    case SB_TOP: base = record->maxValue; break;
    case SB_BOTTOM: base = record->minValue; break;
    }
    result = (SHORT)(WORD)((WORD)base + (WORD)step);

    if (result > record->maxValue) {
        record->status = ARROW_ATMAX;
        return record->maxValue;
    }
    if (result < record->minValue) {
        record->status = ARROW_ATMIN;
        return record->minValue;
    }
    record->status = ARROW_WITHIN;
    return result;
}
