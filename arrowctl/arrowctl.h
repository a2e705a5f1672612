/*
 * arrowctl.h - the spin-arrow control, window class "cpArrow".
 *
 * A button-face rectangle with an upward triangle over a downward one. A
 * press of the left or right button on either half sends WM_VSCROLL
 * notifications to the control's parent, repeated while the button is
 * held; Shift with the press sends a jump code instead. StepArrowValue
 * turns a notification into a new value within the caller's limits.
 */
#ifndef ARROWCTL_H
#define ARROWCTL_H

#include <windows.h>

/* The halves of a control, as arrowHighlight holds them. */
#define ARROW_NOHALF 0
#define ARROW_UPPERHALF 1
#define ARROW_LOWERHALF 2

/* What StepArrowValue leaves in the record's status. */
#define ARROW_WITHIN 0
#define ARROW_ATMAX 2
#define ARROW_ATMIN 4

/* The caller's steps and limits for StepArrowValue, which writes only
   status. */
typedef struct tagArrowStepRecord {
    SHORT upStep;        /* added for SB_LINEUP */
    SHORT downStep;      /* added for SB_LINEDOWN */
    SHORT pageUpStep;    /* added for SB_PAGEUP */
    SHORT pageDownStep;  /* added for SB_PAGEDOWN */
    SHORT maxValue;      /* upper limit, and the value for SB_TOP */
    SHORT minValue;      /* lower limit, and the value for SB_BOTTOM */
    SHORT upJumpValue;   /* the value for SB_THUMBPOSITION */
    SHORT downJumpValue; /* the value for SB_THUMBTRACK */
    BYTE status;         /* ARROW_WITHIN, ARROW_ATMAX or ARROW_ATMIN */
} ArrowStepRecord;

/* The press being tracked, shared by every control of the class. */
extern WORD arrowButton;            /* WM_LBUTTONDOWN, WM_RBUTTONDOWN, or 0 */
extern HWND arrowParent;            /* where the notifications go */
extern RECT arrowUpperHalf;         /* screen coordinates, at the last press */
extern RECT arrowLowerHalf;
extern WORD arrowHighlight;         /* the half shown inverted */
extern FARPROC arrowRepeatInstance; /* ArrowRepeatProc while it repeats */

BOOL RegisterArrowControl(HINSTANCE instance);
LRESULT CALLBACK EXPORT ARROWCONTROLPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
SHORT MakeArrowWidthOdd(HWND window);
SHORT StepArrowValue(WORD code, SHORT value, ArrowStepRecord FAR* record);

SHORT ArrowHitTest(void);
void ToggleArrowHalf(HWND window, WORD half);
void CALLBACK EXPORT ArrowRepeatProc(HWND window, UINT message, UINT timerId, DWORD time);

#endif
