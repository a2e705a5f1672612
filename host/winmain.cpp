/*
 * winmain.cpp - the program's entry and the choice of its mode.
 *
 * The whole command line is compared with the saver's switches; "/s" and
 * its kin run the full-screen slideshow, anything else the configuration
 * dialog. Around that, every mode shares the instance handle, the Pen
 * Windows registration, the registered help message and the F1 hook.
 */
#include "saver.h"
#include "host/host.h"
#include "resources/resource.h"

/* Owned by the host, shared with every part of the saver (saver.h). */
HINSTANCE saverInstance;
HWND saverWindow;
UINT helpMessage;

/* The help hook's handles, the host's own (host.h). */
FARPROC helpHookProc;
HOOKPROC helpHookHandle;

static const char saverClassName[] = "WindowsScreenSaverClass";

typedef void (CALLBACK* REGISTERPENAPPPROC)(WORD flags, BOOL registering);

enum SaverMode { saverModeSaver, saverModeConfigureOwned, saverModeConfigure };

// Letter case is ignored but the whole text must match: "/S" runs the saver, while "/c 12" matches
// nothing and gets the dialog without an owner.
static const struct {
    const char* text;
    SaverMode mode;
} switchTable[] = {
    {"/s", saverModeSaver},
    {"-s", saverModeSaver},
    {"s", saverModeSaver},
    {"/c", saverModeConfigureOwned},
    {"-c", saverModeConfigureOwned},
    {"c", saverModeConfigureOwned},
};

static SaverMode ChooseSaverMode(LPCSTR commandLine)
{
    for (const auto& entry : switchTable)
        if (lstrcmpi(commandLine, entry.text) == 0)
            return entry.mode;
    return saverModeConfigure;
}

int PASCAL WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showState)
{
    (void)showState; /* the saver window is created visible */
    REGISTERPENAPPPROC registerPenApp;
    MSG msg;
    int result;

    // Must be set before the window exists, as WM_CREATE counts the photos through this handle.
    saverInstance = instance;

    // Looked up at run time, so the program also starts where Pen Windows is not installed.
    registerPenApp = (REGISTERPENAPPPROC)GetProcAddress((HMODULE)GetSystemMetrics(SM_PENWINDOWS), "RegisterPenApp");
    if (registerPenApp)
        registerPenApp(RPA_DEFAULT, TRUE);

    // Loaded ahead of the other strings because its text names the message registered next.
    LoadString(instance, IDS_SAVERSECTION, saverSection, sizeof saverSection);

    helpMessage = RegisterWindowMessage(saverSection);
    if (helpMessage) {
        helpHookProc = MakeProcInstance((FARPROC)HELPMESSAGEFILTERHOOKFUNCTION, saverInstance);
        helpHookHandle = SetWindowsHook(WH_MSGFILTER, (HOOKPROC)helpHookProc);
    }

    switch (ChooseSaverMode(commandLine)) {
    case saverModeSaver:
        if (!CreateSaverWindow(instance, previousInstance)) {
            result = 0;
            break;
        }
        while (GetMessage(&msg, NULL, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        // GetMessage ended the loop on WM_QUIT, whose wParam carries the exit code.
        result = (int)msg.wParam;
        break;
    case saverModeConfigureOwned:
        result = RunConfigureDialog(instance, TRUE);
        break;
    default:
        result = RunConfigureDialog(instance, FALSE);
        break;
    }

    if (registerPenApp)
        registerPenApp(RPA_DEFAULT, FALSE);
    if (helpMessage) {
        // Unhook before freeing the thunk, since the hook is called through it.
        UnhookWindowsHook(WH_MSGFILTER, (HOOKPROC)helpHookProc);
        FreeProcInstance(helpHookProc);
    }
    return result;
}

BOOL CreateSaverWindow(HINSTANCE instance, HINSTANCE previousInstance)
{
    WNDCLASS wc;

    if (previousInstance)
        return FALSE;

    wc.style = CS_SAVEBITS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = SCREENSAVERPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, MAKEINTRESOURCE(IDI_SAVER));
    wc.hCursor = NULL;
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszMenuName = NULL;
    wc.lpszClassName = saverClassName;
    if (!RegisterClass(&wc))
        return FALSE;

    /* The window covers the virtual screen, every monitor; the photo
       shows on the primary one. */
    saverWindow = CreateWindowEx(WS_EX_TOPMOST, saverClassName, "", WS_POPUP | WS_VISIBLE,
                                 GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                 GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN), NULL,
                                 NULL, instance, NULL);
    return saverWindow != NULL;
}

/* After a change of the monitors the window covers the virtual screen
   again, and the photo is drawn anew on the primary monitor. */
void CoverVirtualScreen(HWND window)
{
    MoveWindow(window, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
               GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN), TRUE);
    InvalidateRect(window, NULL, TRUE);
}

WORD RunConfigureDialog(HINSTANCE instance, BOOL withOwner)
{
    FARPROC dialogProc;
    HWND owner;

    dialogProc = MakeProcInstance((FARPROC)SCREENSAVERCONFIGUREDIALOG, instance);
    if (!dialogProc)
        return 0;
    // An owner window is disabled while the modal dialog is up.
    owner = withOwner ? GetActiveWindow() : NULL;
    if (RegisterConfigureClasses(instance)) {
        saverWindow = NULL;
        DialogBox(instance, MAKEINTRESOURCE(IDD_CONFIGURE), owner, (DLGPROC)dialogProc);
    }
    // DialogBox returns only after the dialog has ended, so the thunk is no longer in use.
    FreeProcInstance(dialogProc);
    // OK and Cancel both give 1; only a missing thunk gives 0.
    return 1;
}
