/*
 * windows.h - the platform interface the saver is written against.
 *
 * The types, constants and functions of the 16-bit window system under
 * their own names, argument orders and numbers. Handles and the platform's
 * "int" values are 16 bits, LONG and DWORD 32 bits; far pointers are plain
 * pointers, so LPARAM is wide enough to carry one whole.
 */
#ifndef LUMEN_WINDOWS_H
#define LUMEN_WINDOWS_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#ifdef NULL
#undef NULL
#endif
/* Plain integer zero, so that it converts both to the 16-bit integer handles and to pointers. In a
   variable argument list such as wsprintf's it travels as an int, so a pointer argument there
   needs (LPCSTR)NULL. */
#define NULL 0

#define FAR
#define NEAR
#define PASCAL
#define WINAPI
#define CALLBACK
#define EXPORT
#define VOID void

/* ------------------------------------------------------------------ types */

typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
/* Fixed at 32 bits, because a plain long is 64 bits wide on some hosts and would change the layout
   of the bitmap structures below. */
typedef std::int32_t LONG;
typedef std::int16_t SHORT;
typedef std::uint16_t UINT;
/* Signed and 16 bits wide: storing a wider flag word keeps its low half, so 0x10000 would become
   FALSE. Write "value != 0" when turning such a word into a BOOL. */
typedef std::int16_t BOOL;
typedef std::intptr_t LPARAM;
/* Only 16 bits wide, so pointers go in lParam. A negative number sent here comes out unsigned: -1
   arrives as 65535 until it is cast back to SHORT. */
typedef UINT WPARAM;
/* Keeps 32 bits even where pointers have 64, so a window procedure cannot return an address
   through it whole. */
typedef LONG LRESULT;

typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;
/* Points to the compiler's own int, not to a 16-bit platform value, so the address of a SHORT
   field such as RECT.left does not fit it. */
typedef int* LPINT;

/* Every handle type below is this same 16-bit integer. The compiler therefore accepts an HDC where
   an HWND is expected, and functions cannot be overloaded on the kind of handle. */
typedef WORD HANDLE;
typedef HANDLE HWND;
typedef HANDLE HINSTANCE;
typedef HANDLE HMODULE;
typedef HANDLE HTASK;
typedef HANDLE HDC;
typedef HANDLE HGDIOBJ;
typedef HANDLE HBRUSH;
typedef HANDLE HPEN;
typedef HANDLE HFONT;
typedef HANDLE HBITMAP;
typedef HANDLE HPALETTE;
typedef HANDLE HRGN;
typedef HANDLE HICON;
typedef HANDLE HCURSOR;
typedef HANDLE HMENU;
typedef HANDLE HRSRC;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef DWORD COLORREF;

#define FALSE 0
#define TRUE 1

/* A procedure instance: the callable address of an exported callback. The
 * "void (*)(void)" form converts to and from every callback type. */
typedef void (CALLBACK* FARPROC)(void);
typedef LRESULT (CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (CALLBACK* TIMERPROC)(HWND, UINT, UINT, DWORD);
typedef LRESULT (CALLBACK* HOOKPROC)(int, WPARAM, LPARAM);

#define LOBYTE(w) ((BYTE)(w))
/* Narrowing to WORD first discards anything above bit 15: 0x561234 becomes 0x1234, and the shift
   leaves 0x12. */
#define HIBYTE(w) ((BYTE)(((WORD)(w) >> 8) & 0xFF))
/* The result is unsigned. A packed coordinate of -1 reads as 65535, so signed values such as mouse
   positions need a further cast to SHORT. The step through DWORD drops the upper half of a 64-bit
   LPARAM. */
#define LOWORD(l) ((WORD)(DWORD)(l))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
/* MAKELONG(50, 100) gives 0x00640032. The WORD cast on the low part keeps a negative value from
   spreading its sign bits over the high part: MAKELONG(-1, 5) is 0x0005FFFF. */
#define MAKELONG(low, high) ((LONG)(((WORD)(low)) | (((DWORD)((WORD)(high))) << 16)))
/* Passes through the signed LONG, so with a high word of 0x8000 or more a 64-bit LPARAM is
   sign-extended. LOWORD and HIWORD still recover both halves, but comparing the whole value with
   an unsigned one can fail. */
#define MAKELPARAM(low, high) ((LPARAM)MAKELONG(low, high))
/* Carries a 16-bit number in a pointer's place: 5 becomes the address 5. Such a value must never
   be read as a string, so test it with IS_INTRESOURCE first. */
#define MAKEINTRESOURCE(i) ((LPCSTR)(std::uintptr_t)(WORD)(i))
/* True when nothing is set above bit 15, which includes the null pointer: it looks like resource
   number 0. */
#define IS_INTRESOURCE(p) (((std::uintptr_t)(p) >> 16) == 0)
/* Red takes the lowest byte: RGB(0x12, 0x34, 0x56) is 0x00563412. Each part is cut to eight bits,
   so 256 wraps to 0 rather than saturating or spilling into its neighbour. */
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
/* The byte cast removes whatever lies above bit 23, so a colour with bits set in its top byte
   still yields its blue part alone. */
#define GetBValue(c) ((BYTE)((c) >> 16))

typedef struct tagPOINT {
    SHORT x;
    SHORT y;
} POINT, *LPPOINT;

typedef struct tagRECT {
    SHORT left;
    SHORT top;
    /* right and bottom lie just outside the rectangle: with left 10 and right 30 it is 20 pixels
       wide and its last column is 29. Width is therefore right - left, with no 1 added. */
    SHORT right;
    SHORT bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef struct tagWNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS, *LPWNDCLASS;

/* The fields run in exactly the reverse order of CreateWindowEx's arguments, from lpvParam first
   to dwExStyle last. Height thus comes before width and y before x, which matters to an
   initialiser that goes by position. */
typedef struct tagCREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCT, *LPCREATESTRUCT;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[16];
} PAINTSTRUCT, *LPPAINTSTRUCT;

/* The fields add up to 40 bytes with no padding, the size of the header in bitmap resources and
   files, so it can be laid over such data. Changing a field's width would shift everything after
   it. */
typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    /* Signed because the sign carries the row order in the bitmap format: with a positive height
       the first row in memory is the bottom one of the picture. */
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    /* Zero stands for the full table of the pixel depth, so an 8-bit image with 0 here has 256
       colours. Work that out before computing where the pixels begin. */
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

/* Blue comes first, the opposite of COLORREF and PALETTEENTRY, so copying entries across as raw
   bytes would swap red and blue. Move them field by field. */
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    /* Declared with one entry but used as the start of a longer table. An 8-bit image with a full
       table needs 40 + 256 * 4 = 1064 bytes, whereas sizeof(BITMAPINFO) covers only 44. */
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;

#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

typedef struct tagLOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    /* The first of palNumEntries entries, so the caller allocates room for the rest: 256 colours
       take 4 + 256 * 4 = 1028 bytes. */
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *LPLOGPALETTE;

/* --------------------------------------------------------------- messages */

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_NEXTDLGCTL 0x0028
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_DISPLAYCHANGE 0x007E
#define WM_GETDLGCODE 0x0087
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
/* Each non-client mouse message lies 0x160 below its client-area partner: 0x00A0 pairs with
   WM_MOUSEMOVE at 0x0200, and 0x00A9 with WM_MBUTTONDBLCLK at 0x0209. */
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_NCMBUTTONDOWN 0x00A7
#define WM_NCMBUTTONUP 0x00A8
#define WM_NCMBUTTONDBLCLK 0x00A9
#define WM_KEYFIRST 0x0100
/* Shares its number with WM_KEYFIRST, which is a range bound for message filters. The two cannot
   both be case labels in one switch. */
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
/* The system key messages repeat the four plain ones 4 higher: WM_KEYDOWN 0x0100 becomes 0x0104
   and WM_CHAR 0x0102 becomes 0x0106. */
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_KEYLAST 0x0108
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
/* From here the buttons follow in threes, down, up and double click, for left, right and middle.
   (message - WM_LBUTTONDOWN) / 3 gives 0, 1 or 2 for the button: 0x0205 gives 4 / 3 = 1, the right
   one. */
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSELAST 0x0209
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTEISCHANGING 0x0310
#define WM_PALETTECHANGED 0x0311
#define WM_USER 0x0400

/* Hit-test codes. */
#define HTERROR (-2)
/* In the low word of an lParam, as with WM_SETCURSOR, this arrives as 65535. Cast the word to
   SHORT before comparing it. */
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTBORDER 18

/* WM_MOUSEACTIVATE answers. */
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

/* Scroll-bar notification codes, the wParam of WM_HSCROLL and WM_VSCROLL. */
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

/* System commands. */
#define SC_SIZE 0xF000
/* The low four bits of a WM_SYSCOMMAND wParam are the system's own, so mask them off before
   comparing: 0xF012 & 0xFFF0 is 0xF010, this command. */
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_VSCROLL 0xF070
#define SC_HSCROLL 0xF080
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100
#define SC_ARRANGE 0xF110
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130
#define SC_SCREENSAVE 0xF140
#define SC_HOTKEY 0xF150

/* ----------------------------------------------------------------- styles */

#define WS_OVERLAPPED 0x00000000L
/* Sets the sign bit once stored in CREATESTRUCT's LONG style, which then reads as negative. Test
   it with & rather than by comparing whole values. */
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
/* This is WS_BORDER and WS_DLGFRAME together. A window with just a border also gives a nonzero
   result for style & WS_CAPTION, so compare the masked value with WS_CAPTION itself. */
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
/* WS_GROUP and WS_TABSTOP have the same bits as WS_MINIMIZEBOX and WS_MAXIMIZEBOX. Which meaning
   applies depends on whether the window is a control or a framed window, so check that before
   reading them. */
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_BYTEALIGNCLIENT 0x1000
#define CS_BYTEALIGNWINDOW 0x2000
#define CS_GLOBALCLASS 0x4000

/* With an int wider than 16 bits this is 32768, but stored in a SHORT it becomes -32768. A
   comparison after such a narrowing no longer matches. */
#define CW_USEDEFAULT ((int)0x8000)

/* Dialog and control styles. */
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L

#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_READONLY 0x0800L

#define SS_LEFT 0x00L
/* The SS_ values up to 0x0C are numbers, not separate bits: SS_ICON, 3, contains the bits of both
   SS_CENTER and SS_RIGHT. SS_NOPREFIX is a true flag that is added to them. */
#define SS_CENTER 0x01L
#define SS_RIGHT 0x02L
#define SS_ICON 0x03L
#define SS_BLACKRECT 0x04L
#define SS_SIMPLE 0x0BL
#define SS_LEFTNOWORDWRAP 0x0CL
#define SS_NOPREFIX 0x80L

#define BS_PUSHBUTTON 0x00L
/* The button kinds are numbers in the low four bits, with BS_LEFTTEXT added as a flag. A style of
   0x23 & 0x0F gives 3, an automatic check box, whose text then stands on the left. */
#define BS_DEFPUSHBUTTON 0x01L
#define BS_CHECKBOX 0x02L
#define BS_AUTOCHECKBOX 0x03L
#define BS_RADIOBUTTON 0x04L
#define BS_3STATE 0x05L
#define BS_AUTO3STATE 0x06L
#define BS_GROUPBOX 0x07L
#define BS_USERBUTTON 0x08L
#define BS_AUTORADIOBUTTON 0x09L
#define BS_OWNERDRAW 0x0BL
#define BS_LEFTTEXT 0x20L

/* Control messages. */
#define EM_GETSEL (WM_USER + 0)
#define EM_SETSEL (WM_USER + 1)
#define EM_LIMITTEXT (WM_USER + 21)
/* Control messages are numbered per window class. STM_SETICON, EM_GETSEL, DM_GETDEFID and
   BM_GETCHECK are all 0x0400, so the receiving window decides what the number means. */
#define STM_SETICON (WM_USER + 0)
#define STM_GETICON (WM_USER + 1)
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
/* Comes back in the high word of the DM_GETDEFID answer, with the button's id in the low word: for
   id 1 the answer is 0x534B0001. Check the high word before using the id. */
#define DC_HASDEFID 0x534B
#define BM_GETCHECK (WM_USER + 0)
#define BM_SETCHECK (WM_USER + 1)
#define BM_GETSTATE (WM_USER + 2)
#define BM_SETSTATE (WM_USER + 3)
#define BM_SETSTYLE (WM_USER + 4)

/* The portable reading of WM_COMMAND: the control's id is wParam, the
   control's handle the low word of lParam and the notification its high
   word. Code that reads WM_COMMAND through these builds unchanged for the
   32-bit system, which packs the id and the notification into wParam. */
#define GET_WM_COMMAND_ID(wp, lp) ((WORD)(wp))
#define GET_WM_COMMAND_HWND(wp, lp) ((HWND)LOWORD(lp))
#define GET_WM_COMMAND_CMD(wp, lp) HIWORD(lp)
/* Expands to two arguments, wParam and lParam, so it fits inside a SendMessage call but cannot be
   stored in a variable. Id 1, handle 0x20 and EN_CHANGE give 1 and 0x03000020. */
#define GET_WM_COMMAND_MPS(id, hwnd, cmd) (WPARAM)(id), MAKELPARAM(hwnd, cmd)

/* Notifications, in the high word of WM_COMMAND's lParam. */
#define BN_CLICKED 0
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

/* Window words and longs. */
#define GWL_WNDPROC (-4)
/* The built-in window values sit at negative offsets, leaving offsets from 0 up for the cbWndExtra
   bytes. The prefix tells the width: GWW_ goes with GetWindowWord, GWL_ with GetWindowLong. */
#define GWW_HINSTANCE (-6)
#define GWW_HWNDPARENT (-8)
#define GWW_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)

/* ShowWindow. */
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

/* System metrics. */
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_DEBUG 22
#define SM_SWAPBUTTON 23
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_PENWINDOWS 41
#define SM_DBCSENABLED 42
/* A bound for the metrics numbered 0 to 42. The virtual-screen metrics below start at 76, so a
   table of this size has no place for them. */
#define SM_CMETRICS 43
/* The virtual screen, the rectangle round every monitor; here it is the
   platform's screen, whose display covers any other monitors itself. */
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79

/* Message boxes. */
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_ABORTRETRYIGNORE 0x0002
#define MB_YESNOCANCEL 0x0003
#define MB_YESNO 0x0004
#define MB_RETRYCANCEL 0x0005
/* A message-box style packs several numbers into one word. MB_YESNO, MB_ICONQUESTION and
   MB_DEFBUTTON2 make 0x0124: this mask gives 4, the buttons, and MB_ICONMASK gives 0x0020, the
   icon. */
#define MB_TYPEMASK 0x000F
#define MB_ICONHAND 0x0010
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x0020
/* Has the bits of both MB_ICONHAND and MB_ICONQUESTION, so mask with MB_ICONMASK and compare
   instead of testing single bits. */
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONASTERISK 0x0040
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x00F0
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_TASKMODAL 0x2000

/* Menus. */
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400

/* Hooks. */
#define WH_MSGFILTER (-1)
#define WH_KEYBOARD 2
#define WH_GETMESSAGE 3
#define MSGF_DIALOGBOX 0
#define MSGF_MESSAGEBOX 1
#define MSGF_MENU 2
#define MSGF_MOVE 3
#define MSGF_SIZE 4
#define MSGF_SCROLLBAR 5
#define MSGF_NEXTWINDOW 6

/* Help. */
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
#define HELP_CONTENTS 0x0003
#define HELP_HELPONHELP 0x0004

/* Pen Windows registration. */
#define RPA_DEFAULT 1

/* Virtual keys. */
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
/* The keypad digits are consecutive, so key - VK_NUMPAD0 is the digit: 0x67 gives 7. The digits
   and letters of the main keyboard have no names here because their codes are the characters '0'
   to '9' and 'A' to 'Z'. */
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
/* Function key n is VK_F1 + n - 1, so F10 is 0x79. These codes belong to the key messages: in
   WM_CHAR the same 0x70 is the letter 'p'. */
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_F17 0x80
#define VK_F18 0x81
#define VK_F19 0x82
#define VK_F20 0x83
#define VK_F21 0x84
#define VK_F22 0x85
#define VK_F23 0x86
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

/* ------------------------------------------------------------------- GDI */

#define WHITE_BRUSH 0
/* These are numbers for GetStockObject, not handles. Passing one straight to FillRect or
   SelectObject compiles, since handles are integers too, but names the wrong object. */
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16

/* GetDeviceCaps. */
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define RC_PALETTE 0x0100

#define DIB_RGB_COLORS 0
/* Cannot be mistaken for a colour made by RGB, whose top byte is zero. */
#define CLR_INVALID 0xFFFFFFFF
/* The colour table then holds 16-bit palette indices in place of RGBQUADs, so 256 entries take 512
   bytes rather than 1024. */
#define DIB_PAL_COLORS 1
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5

#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

#define TRANSPARENT 1
#define OPAQUE 2

#define DT_TOP 0x0000
/* Zero, like DT_TOP, so it cannot be tested with &. Left alignment means that neither DT_CENTER
   nor DT_RIGHT is set. */
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_NOCLIP 0x0100
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
/* The last position in the 21-entry table of SystemColors, which lists its colours in this order.
   A new index needs a new entry there, or SystemColors::get answers 0 for it. */
#define COLOR_BTNHIGHLIGHT 20

/* ------------------------------------------------------------- resources */

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)

/* Cursors and icons share their numbers: 32513 is the I-beam here and the hand among the IDI_
   names. Only the function called, LoadCursor or LoadIcon, tells them apart. */
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define GMEM_FIXED 0x0000
#define GMEM_ZEROINIT 0x0040

/* -------------------------------------------------------------- functions */

/* Kernel: modules, procedure instances, resources, memory, text. */
FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE hInstance);
void FreeProcInstance(FARPROC lpProc);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpszProcName);
HMODULE GetModuleHandle(LPCSTR lpszModuleName);
DWORD GetTickCount(void);

/* First step of a chain: the HRSRC found here goes to LoadResource, whose HGLOBAL goes to
   LockResource for the bytes. SizeofResource takes the HRSRC, not the loaded handle, though the
   compiler accepts either. */
HRSRC FindResource(HINSTANCE hInstance, LPCSTR lpszName, LPCSTR lpszType);
HGLOBAL LoadResource(HINSTANCE hInstance, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
BOOL FreeResource(HGLOBAL hResData);
DWORD SizeofResource(HINSTANCE hInstance, HRSRC hResInfo);
BOOL GlobalUnlock(HGLOBAL hMem);
int LoadString(HINSTANCE hInstance, UINT idResource, LPSTR lpszBuffer, int cbBuffer);

/* The returned handle has 16 bits and cannot stand in for a pointer, so get the address from
   LocalLock even for fixed memory. The size is a UINT as well: asking for 70000 bytes would
   request 4464. */
HLOCAL LocalAlloc(UINT fuAllocFlags, UINT fuAlloc);
HLOCAL LocalFree(HLOCAL hLocal);
LPVOID LocalLock(HLOCAL hLocal);
BOOL LocalUnlock(HLOCAL hLocal);

int lstrcmp(LPCSTR lpszString1, LPCSTR lpszString2);
int lstrcmpi(LPCSTR lpszString1, LPCSTR lpszString2);
int lstrlen(LPCSTR lpszString);
LPSTR lstrcpy(LPSTR lpszString1, LPCSTR lpszString2);
LPSTR AnsiUpper(LPSTR lpszString);
LPSTR AnsiLower(LPSTR lpszString);
int wsprintf(LPSTR lpszOutput, LPCSTR lpszFormat, ...);
int wvsprintf(LPSTR lpszOutput, LPCSTR lpszFormat, std::va_list lpvArglist);

/* Returns an unsigned value, so a stored or default -1 comes back as 65535 unless cast to SHORT.
   The last underscore in default_ is there because default is a C++ keyword. */
UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int default_, LPCSTR lpszFilename);
int GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                            int cbReturnBuffer, LPCSTR lpszFilename);
BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszString, LPCSTR lpszFilename);
/* A whole section at once, as the 32-bit system has it: "key=value\0...\0\0". */
DWORD GetPrivateProfileSection(LPCSTR lpszSection, LPSTR lpszReturnBuffer, DWORD cbReturnBuffer,
                               LPCSTR lpszFilename);
BOOL WritePrivateProfileSection(LPCSTR lpszSection, LPCSTR lpszString, LPCSTR lpszFilename);
/* The folder the settings files live in. */
UINT GetWindowsDirectory(LPSTR lpBuffer, UINT uSize);

/* Kernel: the last error a failed call left behind, and its text. */
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_NOT_READY 21L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_DIRECTORY 267L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
/* Usually joined with FORMAT_MESSAGE_IGNORE_INSERTS, 0x1200 together. System texts may contain
   inserts such as %1, which would otherwise be looked up in Arguments. */
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
/* A line of the program's debug output, for whoever watches its messages. */
void OutputDebugString(LPCSTR lpOutputString);
/* Read this straight after the call that failed, since a later call may replace the value. */
DWORD GetLastError(void);
void SetLastError(DWORD dwErrCode);
DWORD FormatMessage(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                    DWORD nSize, std::va_list* Arguments);

/* User: classes, windows and messages. */
BOOL RegisterClass(const WNDCLASS* lpwc);
BOOL UnregisterClass(LPCSTR lpszClassName, HINSTANCE hInstance);
HWND CreateWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y, int nWidth,
                  int nHeight, HWND hwndParent, HMENU hmenu, HINSTANCE hinst, LPVOID lpvParam);
/* For a child window hmenu carries the control's id instead of a menu, the number that GetDlgItem
   and WM_COMMAND use later. */
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hwndParent, HMENU hmenu, HINSTANCE hinst, LPVOID lpvParam);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int nCmdShow);
BOOL EnableWindow(HWND hwnd, BOOL fEnable);
void UpdateWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC wndprcPrev, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
HWND GetParent(HWND hwnd);
HWND GetActiveWindow(void);
HWND SetActiveWindow(HWND hwnd);
HWND GetFocus(void);
HWND SetFocus(HWND hwnd);
HWND GetDesktopWindow(void);
HWND FindWindow(LPCSTR lpszClassName, LPCSTR lpszWindow);
WORD GetWindowWord(HWND hwnd, int nOffset);
LONG GetWindowLong(HWND hwnd, int nOffset);
void SetWindowText(HWND hwnd, LPCSTR lpsz);
int GetWindowText(HWND hwnd, LPSTR lpsz, int cbMax);
int GetWindowTextLength(HWND hwnd);
void GetClientRect(HWND hwnd, LPRECT lprc);
void GetWindowRect(HWND hwnd, LPRECT lprc);
void MoveWindow(HWND hwnd, int nLeft, int nTop, int nWidth, int nHeight, BOOL fRepaint);
void ClientToScreen(HWND hwnd, LPPOINT lppt);
void ScreenToClient(HWND hwnd, LPPOINT lppt);
void InvalidateRect(HWND hwnd, LPCRECT lprc, BOOL fErase);
void ValidateRect(HWND hwnd, LPCRECT lprc);
BOOL PtInRect(LPCRECT lprc, POINT pt);
void SetRect(LPRECT lprc, int nLeft, int nTop, int nRight, int nBottom);

/* Answers zero once it takes WM_QUIT, which ends a message loop. In a loop that serves a modeless
   dialog, IsDialogMessage comes next, and TranslateMessage and DispatchMessage run only for
   messages it did not handle. */
BOOL GetMessage(LPMSG lpmsg, HWND hwnd, UINT uMsgFilterMin, UINT uMsgFilterMax);
BOOL PeekMessage(LPMSG lpmsg, HWND hwnd, UINT uFilterFirst, UINT uFilterLast, UINT fuRemove);
BOOL TranslateMessage(const MSG* lpmsg);
LONG DispatchMessage(const MSG* lpmsg);
/* Returns before the message is handled, so lParam must not point to a local variable of the
   sender. SendMessage waits for the answer and has no such limit. */
BOOL PostMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
UINT RegisterWindowMessage(LPCSTR lpsz);
DWORD GetMessagePos(void);
LONG GetMessageTime(void);
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

/* The interval is a 16-bit count of milliseconds, at most 65535. A request for 90000 would wrap to
   24464, so longer waits have to count several ticks. */
UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, TIMERPROC tmprc);
BOOL KillTimer(HWND hwnd, UINT idTimer);

int GetSystemMetrics(int nIndex);
DWORD GetSysColor(int nDisplayElement);

HCURSOR SetCursor(HCURSOR hcur);
void GetCursorPos(LPPOINT lppt);
void SetCursorPos(int x, int y);
HWND SetCapture(HWND hwnd);
void ReleaseCapture(void);
HWND GetCapture(void);
/* The "held down" state is the top bit of a 16-bit value, while int is wider. Testing & 0x8000
   works whether or not the result was sign-extended. */
int GetKeyState(int vkey);
HCURSOR LoadCursor(HINSTANCE hinst, LPCSTR lpszCursor);
HICON LoadIcon(HINSTANCE hinst, LPCSTR pszicon);
BOOL DrawIcon(HDC hdc, int x, int y, HICON hicon);

/* Returns the hook that was in place before. Keep it in a variable and give DefHookProc that
   variable's address, so that the earlier hook still gets its turn. */
HOOKPROC SetWindowsHook(int idHook, HOOKPROC hkprc);
BOOL UnhookWindowsHook(int idHook, HOOKPROC hkprc);
LRESULT DefHookProc(int code, WPARAM wParam, LPARAM lParam, HOOKPROC* lphhook);

int MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle);
HWND GetDlgItem(HWND hwndDlg, int idDlgItem);
int GetDlgItemText(HWND hwndDlg, int idControl, LPSTR lpsz, int cbMax);
void SetDlgItemText(HWND hwndDlg, int idControl, LPCSTR lpsz);
/* A field holding 0 and one that is not a number both give 0, and lpfTranslated tells them apart.
   It must point to a 16-bit BOOL, not an int. With fSigned set, -5 arrives as 65531 and needs a
   cast to SHORT. */
UINT GetDlgItemInt(HWND hwndDlg, int idControl, BOOL* lpfTranslated, BOOL fSigned);
void SetDlgItemInt(HWND hwndDlg, int idControl, UINT uValue, BOOL fSigned);
LRESULT SendDlgItemMessage(HWND hwndDlg, int idDlgItem, UINT uMsg, WPARAM wParam, LPARAM lParam);
void CheckDlgButton(HWND hwndDlg, int idButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hwndDlg, int idButton);
LRESULT DefDlgProc(HWND hwndDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
BOOL IsDialogMessage(HWND hwndDlg, LPMSG lpmsg);
HMENU GetSystemMenu(HWND hwnd, BOOL fRevert);
BOOL EnableMenuItem(HMENU hmenu, UINT idEnableItem, UINT uEnable);
int DialogBox(HINSTANCE hinst, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc);
void EndDialog(HWND hwndDlg, int nResult);

/* GDI: device contexts, objects and drawing. */
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT lpps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* lpps);
int GetDeviceCaps(HDC hdc, int iCapability);
HGDIOBJ GetStockObject(int fnObject);
/* Returns the object that was selected before. Select it back before calling DeleteObject on your
   own pen, brush or font, so that nothing is deleted while a device context still uses it. */
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj);
BOOL DeleteObject(HGDIOBJ hgdiobj);
HBRUSH CreateSolidBrush(COLORREF clrref);
HPEN CreatePen(int fnPenStyle, int nWidth, COLORREF clrref);
int FillRect(HDC hdc, LPCRECT lprc, HBRUSH hbr);
void InvertRect(HDC hdc, LPCRECT lprc);
int SetMapMode(HDC hdc, int fnMapMode);
int GetMapMode(HDC hdc);
DWORD SetViewportOrg(HDC hdc, int nXOrigin, int nYOrigin);
DWORD SetViewportExt(HDC hdc, int nXExtent, int nYExtent);
DWORD SetWindowOrg(HDC hdc, int nXOrigin, int nYOrigin);
/* With the viewport extent this sets the scale in MM_ISOTROPIC and MM_ANISOTROPIC: device =
   (logical - window origin) * viewport extent / window extent + viewport origin. With both origins
   0, a window extent of 100 and a viewport extent of 200, logical 30 lands on pixel 60. */
DWORD SetWindowExt(HDC hdc, int nXExtent, int nYExtent);
DWORD MoveTo(HDC hdc, int nXPos, int nYPos);
BOOL LineTo(HDC hdc, int nXEnd, int nYEnd);
BOOL Polygon(HDC hdc, const POINT* lppt, int cPoints);
BOOL Rectangle(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
HPALETTE CreatePalette(const LOGPALETTE* lplgpl);
HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL fPalBack);
/* Acts on the palette already chosen with SelectPalette, so that call must come first. */
UINT RealizePalette(HDC hdc);
UINT GetNearestPaletteIndex(HPALETTE hpal, COLORREF crColor);
UINT GetSystemPaletteEntries(HDC hdc, UINT iStartIndex, UINT nEntries, LPPALETTEENTRY lppe);
int SetDIBitsToDevice(HDC hdc, int XDest, int YDest, int cx, int cy, int XSrc, int YSrc, UINT uStartScan,
                      UINT cScanLines, LPCVOID lpvBits, const BITMAPINFO* lpbmi, UINT fuColorUse);
COLORREF SetTextColor(HDC hdc, COLORREF clrref);
COLORREF SetBkColor(HDC hdc, COLORREF clrref);
int SetBkMode(HDC hdc, int fnBkMode);
BOOL TextOut(HDC hdc, int nXStart, int nYStart, LPCSTR lpszString, int cbString);
/* Packs both sizes into one value, the width in the low word and the height in the high word:
   0x00100040 is 64 wide and 16 high. */
DWORD GetTextExtent(HDC hdc, LPCSTR lpszString, int cbString);
int DrawText(HDC hdc, LPCSTR lpsz, int cb, LPRECT lprc, UINT fuFormat);

/* Help. */
BOOL WinHelp(HWND hwnd, LPCSTR lpszHelpFile, UINT fuCommand, DWORD dwData);

/* The program's entry point, called by the start-up code. */
int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int nCmdShow);

#endif /* LUMEN_WINDOWS_H */
