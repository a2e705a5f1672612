/*
 * settings.cpp - where the native saver keeps its settings file.
 *
 * The saver names its settings file without a folder, as the 16-bit
 * system wants it, where that means the Windows folder. A program of the
 * 32-bit system may not write there (a 64-bit program gets no file
 * virtualisation, and an ordinary user no write access), so the profile
 * calls of the native build hand the system the full path of the same file
 * in the user's own folder instead, in the same format: the folder of the
 * program's name in %APPDATA%, the name being the one the system lists the
 * program by, string 1 of its resources (%APPDATA%\NAME\control.ini). The
 * program's start-up makes the folder, and fills a new file from the
 * Windows folder's once (program/windows/nativemain.cpp).
 */
#include <windows.h>

#include <cstring>

namespace {

/* The string that names the program in the system's list of screen
   savers. */
const UINT programNameString = 1;

char settingsFolder[MAX_PATH];
bool settingsFolderKnown;
char settingsPath[MAX_PATH];

/* The user's settings folder, or an empty text without APPDATA or the
   program's name. */
LPCSTR SettingsFolder()
{
    if (!settingsFolderKnown) {
        settingsFolderKnown = true;
        char name[MAX_PATH];
        int nameLength = LoadStringA(GetModuleHandleA(NULL), programNameString, name, sizeof name);
        DWORD length = GetEnvironmentVariableA("APPDATA", settingsFolder, sizeof settingsFolder);
        if (nameLength <= 0 || length == 0 || length + 1 + nameLength >= sizeof settingsFolder) {
            settingsFolder[0] = '\0';
        } else {
            std::strcat(settingsFolder, "\\");
            std::strcat(settingsFolder, name);
        }
    }
    return settingsFolder;
}

bool HasFolder(LPCSTR file)
{
    return std::strpbrk(file, "\\/:") != nullptr;
}

} // namespace

LPCSTR UserSettingsFile(LPCSTR file)
{
    LPCSTR folder = SettingsFolder();
    if (!file || HasFolder(file) || !folder[0] || std::strlen(folder) + 1 + std::strlen(file) >= sizeof settingsPath)
        return file;
    std::strcpy(settingsPath, folder);
    std::strcat(settingsPath, "\\");
    std::strcat(settingsPath, file);
    return settingsPath;
}

UINT UserSettingsDirectory(LPSTR buffer, UINT size)
{
    LPCSTR folder = SettingsFolder();
    if (!folder[0])
        return GetWindowsDirectoryA(buffer, size);
    UINT length = UINT(std::strlen(folder));
    if (!buffer || length >= size)
        return length + 1;
    std::strcpy(buffer, folder);
    return length;
}
