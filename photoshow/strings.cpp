/*
 * strings.cpp - the saver's strings and its two settings.
 *
 * The names the saver uses in the settings file, the help file's name and
 * the change-password messages come from the string table into fixed
 * buffers. The seconds between photos and the protection flag live in the
 * saver's own section of "control.ini", and are written together.
 */
#include "saver.h"
#include "photoshow/photoshow.h"
#include "resources/resource.h"

/* The strings of the string table: owned by the photo show, which loads
   them, and shared with every part of the saver (saver.h). */
char protectedKey[22];
char iniFileName[13];
char sharedSection[22];
char passwordKey[16];
char mismatchText[255];
char changeCaption[30];
char badOldText[255];
char saverSection[40];
char noHelpText[255];
char helpFileName[13];

/* Owned by the photo show, shared with every part of the saver (saver.h). */
const char saverName[40] = "Lumenfolio";

const char speedKey[] = "Speed";
static const char entryFormat[] = "%s=%u";
static const char failureFormat[] = "The settings could not be saved in %s (in the folder %s).\n\n%s";
static const char failureFormatNoFolder[] = "The settings could not be saved in %s.\n\n%s";
static const char unknownFailureFormat[] = "The error code is %lu.";

const WORD photoIdBase = IDB_FIRSTPHOTO - 1;
const WORD maxPhotos = 20;
const WORD defaultPhotoDelay = 20;
const WORD minPhotoDelay = 5;
const WORD maxPhotoDelay = 30;
const SHORT minScreenWidth = 640;
const SHORT minScreenHeight = 480;
const SHORT minBitsPerPixel = 8;

WORD photoDelay;
WORD passwordProtected;

/* The saver's section as it is read before a write, and as it is written:
   the same entries with the two settings put in, each of which takes at
   most its key, '=', five digits and a zero more. */
static char sectionText[4096];
static char newSectionText[sizeof sectionText + 64];

void LoadSaverStrings(void)
{
    LoadString(saverInstance, IDS_PROTECTEDKEY, protectedKey, sizeof protectedKey);
    LoadString(saverInstance, IDS_INIFILENAME, iniFileName, sizeof iniFileName);
    LoadString(saverInstance, IDS_SHAREDSECTION, sharedSection, sizeof sharedSection);
    LoadString(saverInstance, IDS_PASSWORDKEY, passwordKey, sizeof passwordKey);
    LoadString(saverInstance, IDS_MISMATCHTEXT, mismatchText, sizeof mismatchText);
    LoadString(saverInstance, IDS_CHANGECAPTION, changeCaption, sizeof changeCaption);
    LoadString(saverInstance, IDS_BADOLDTEXT, badOldText, sizeof badOldText);
    LoadString(saverInstance, IDS_HELPFILENAME, helpFileName, sizeof helpFileName);
    LoadString(saverInstance, IDS_NOHELPTEXT, noHelpText, sizeof noHelpText);
}

void ReadPhotoSettings(void)
{
    photoDelay = (WORD)GetPrivateProfileInt(saverSection, speedKey, defaultPhotoDelay, iniFileName);
    photoDelay = ClampPhotoDelay(photoDelay);
    passwordProtected = (WORD)GetPrivateProfileInt(saverSection, protectedKey, 0, iniFileName);
}

/* Whether an entry of a section list, "key=value", is the one of `key`. */
static BOOL IsEntryOf(LPCSTR entry, LPCSTR key)
{
    char name[40];
    int n;

    for (n = 0; entry[n] && entry[n] != '=' && n < (int)sizeof name - 1; n++)
        name[n] = entry[n];
    name[n] = '\0';
    return entry[n] == '=' && lstrcmpi(name, key) == 0;
}

/* Puts "key=value" and its zero at `to`; answers where the next goes. */
static LPSTR PutEntry(LPSTR to, LPCSTR key, WORD value)
{
    return to + wsprintf(to, entryFormat, key, value) + 1;
}

/* Stores both settings in one write of the saver's section, so that both
   are stored or neither. The section's other keys are kept, in their order;
   a section too large for the buffer is left as it is rather than cut.
   FALSE when they could not be stored, with the reason left as the last
   error. */
BOOL WritePhotoSettings(void)
{
    LPSTR from, to;
    BOOL speedPut = FALSE, protectedPut = FALSE;

    if (GetPrivateProfileSection(saverSection, sectionText, sizeof sectionText, iniFileName) >=
        sizeof sectionText - 2) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    to = newSectionText;
    for (from = sectionText; *from; from += lstrlen(from) + 1) {
        if (IsEntryOf(from, speedKey)) {
            if (!speedPut)
                to = PutEntry(to, speedKey, photoDelay);
            speedPut = TRUE;
        } else if (IsEntryOf(from, protectedKey)) {
            if (!protectedPut)
                to = PutEntry(to, protectedKey, passwordProtected);
            protectedPut = TRUE;
        } else {
            lstrcpy(to, from);
            to += lstrlen(from) + 1;
        }
    }
    if (!speedPut)
        to = PutEntry(to, speedKey, photoDelay);
    if (!protectedPut)
        to = PutEntry(to, protectedKey, passwordProtected);
    *to = '\0';
    return WritePrivateProfileSection(saverSection, newSectionText, iniFileName);
}

/* Tells the user that a write of the settings file failed, where the file
   is and why, from the last error the write left behind. */
void ReportSettingsFailure(HWND owner)
{
    char reason[200];
    char folder[260];
    char text[600];
    DWORD error = GetLastError();
    UINT folderLength;

    if (!FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, reason,
                       sizeof reason, NULL))
        wsprintf(reason, unknownFailureFormat, error);
    folderLength = GetWindowsDirectory(folder, sizeof folder);
    if (folderLength > 0 && folderLength < sizeof folder)
        wsprintf(text, failureFormat, (LPSTR)iniFileName, (LPSTR)folder, (LPSTR)reason);
    else
        wsprintf(text, failureFormatNoFolder, (LPSTR)iniFileName, (LPSTR)reason);
    MessageBox(owner, text, saverName, MB_OK | MB_ICONEXCLAMATION);
}

WORD ClampPhotoDelay(WORD value)
{
    if (value < minPhotoDelay)
        return minPhotoDelay;
    if (value > maxPhotoDelay)
        return maxPhotoDelay;
    return value;
}
