/*
 * startup.cpp - the process entry of the native screen saver.
 *
 * The system's display settings start a saver with "/s" to run it,
 * "/c:HWND" to configure it and "/p HWND" to preview it in a small window
 * of theirs whenever the user selects it in the list. The saver's own
 * WinMain sends every command line but "/s" and "/c" to the configuration
 * dialog, which would then come up at every selection; so "/p" and a
 * window are taken here and shown as a preview, and every other command
 * line goes to WinMain unchanged, as the task start-up of the 16-bit
 * system hands it over: the text after the program's name and the blanks
 * that follow it.
 *
 * Before anything else the user's own settings file is made ready
 * (settings.cpp).
 *
 * A copy of the program that starts while another runs in the same
 * session is told so by a previous instance, as on the 16-bit system: the
 * saver then ends at once.
 */
#include "platform/win32/startup.h"

#include <cstdlib>

namespace {

const char instanceMutexName[] = "Lumenfolio.Morvante";

/* The command line after the program's name (quoted or not) and the blanks
   after it. */
LPSTR ArgumentsOf(LPSTR line)
{
    if (*line == '"') {
        ++line;
        while (*line && *line != '"')
            ++line;
        if (*line == '"')
            ++line;
    } else {
        while (*line && *line != ' ' && *line != '\t')
            ++line;
    }
    while (*line == ' ' || *line == '\t')
        ++line;
    return line;
}

/* The window of "/p HWND" (or "/p:HWND", "-p", any letter case), a decimal
   number; NULL when the command line is no preview request. `isPreview`
   tells a request whose window is missing or malformed from no request. */
HWND PreviewWindowOf(LPCSTR arguments, bool* isPreview)
{
    *isPreview = false;
    if ((arguments[0] != '/' && arguments[0] != '-') || (arguments[1] != 'p' && arguments[1] != 'P'))
        return NULL;
    LPCSTR rest = arguments + 2;
    if (*rest != '\0' && *rest != ' ' && *rest != '\t' && *rest != ':')
        return NULL;
    *isPreview = true;
    while (*rest == ' ' || *rest == '\t' || *rest == ':')
        ++rest;
    char* end = nullptr;
    unsigned long long number = std::strtoull(rest, &end, 10);
    if (end == rest || number == 0)
        return NULL;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return NULL;
    return (HWND)(UINT_PTR)number;
}

} // namespace

int main()
{
    HINSTANCE instance = GetModuleHandleA(NULL);
    LPSTR arguments = ArgumentsOf(GetCommandLineA());

    PrepareUserSettings(instance);

    bool isPreview;
    HWND previewWindow = PreviewWindowOf(arguments, &isPreview);
    if (isPreview)
        return previewWindow && IsWindow(previewWindow) ? RunPreview(instance, previewWindow) : 0;

    HANDLE running = CreateMutexA(NULL, FALSE, instanceMutexName);
    HINSTANCE previous = running && GetLastError() == ERROR_ALREADY_EXISTS ? instance : NULL;
    int result = WinMain(instance, previous, arguments, SW_SHOWNORMAL);
    if (running)
        CloseHandle(running);
    return result & 0xFFFF;
}
