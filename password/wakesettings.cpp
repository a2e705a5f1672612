/*
 * wakesettings.cpp - what a waking saver reads: the protection flag, at
 * each wake, and the stored form of the password, at each OK.
 *
 * Both are read afresh from the settings file, and the lock fails closed.
 * A read that cannot read the file, or that no longer finds an entry that
 * an earlier read found (the file emptied, cut short while another program
 * rewrites it, gone), keeps what the last read that succeeded said: the
 * one when the saver started, or an earlier wake. Only a flag whose text
 * is a plain decimal zero turns protection off; any other text that reads
 * as 0 (a number in another form, a word, a number that wraps to 0 in 16
 * bits) counts as protected. Each time the lock holds for one of these
 * reasons, one line of debug output says so.
 */
#include "saver.h"
#include "password/password.h"

/* Owned by the password lock, shared with the start-up (saver.h). */
WORD wakeProtected;

WORD wakeProtectedKnown;
char wakeStoredForm[PASSWORD_BUFFER];
WORD wakeStoredFormKnown;

/* What GetPrivateProfileString gives for an entry that is not there; no
   settings file holds it, since a line never holds a control character
   like it as a whole value. */
static const char missingEntry[] = "\x01";

static const char unreadableFormat[] = "the settings file %s could not be read (%s); %s";
static const char unknownErrorFormat[] = "error %lu";
static const char goneFormat[] = "the settings file %s no longer holds %s; %s";
static const char keptProtection[] = "the saver stays protected";
static const char keptStoredForm[] = "the password read before still counts";
static const char noStoredForm[] = "no password can be checked until it can be read";
static const char oddFlagFormat[] = "%s=%s in %s is not a plain number and reads as 0; the saver counts as protected";

enum { entryUnreadable = -1, entryMissing = 0, entryFound = 1 };

/* Reads one entry afresh. The platform says that it could not read the
   file by the last error it leaves; a missing file is no error here, it
   only holds no entry. */
static int ReadWakeEntry(LPCSTR section, LPCSTR key, LPSTR buffer, int size, DWORD* error)
{
    SetLastError(ERROR_SUCCESS);
    GetPrivateProfileString(section, key, missingEntry, buffer, size, iniFileName);
    *error = GetLastError();
    if (*error != ERROR_SUCCESS && *error != ERROR_FILE_NOT_FOUND)
        return entryUnreadable;
    if (lstrcmp(buffer, missingEntry) == 0)
        return entryMissing;
    return entryFound;
}

static void ReportWakeRead(int outcome, DWORD error, LPCSTR key, LPCSTR consequence)
{
    char line[300];

    char reason[120];
    int length;

    if (outcome == entryUnreadable) {
        length = (int)FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0,
                                    reason, sizeof reason, NULL);
        if (length == 0)
            wsprintf(reason, unknownErrorFormat, error);
        /* Without its full stop, to stand inside the line. */
        while (length > 0 && (reason[length - 1] == '.' || reason[length - 1] == '\r' || reason[length - 1] == '\n'))
            reason[--length] = '\0';
        wsprintf(line, unreadableFormat, (LPSTR)iniFileName, (LPSTR)reason, (LPSTR)consequence);
    } else
        wsprintf(line, goneFormat, (LPSTR)iniFileName, (LPSTR)key, (LPSTR)consequence);
    OutputDebugString(line);
}

/* Whether the flag's text, blanks aside, is a sign and decimal digits
   alone; whether those digits are all zeros; and whether the number they
   make wraps to 0 in 16 bits, as the platform reads numbers. */
static BOOL IsPlainNumber(LPCSTR text, BOOL* allZeros, BOOL* readsAsZero)
{
    LPCSTR p = text;
    WORD value = 0;
    BOOL digits = FALSE;

    *allZeros = TRUE;
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p == '+' || *p == '-')
        p++;
    while (*p >= '0' && *p <= '9') {
        value = (WORD)(value * 10 + (*p - '0'));
        if (*p != '0')
            *allZeros = FALSE;
        digits = TRUE;
        p++;
    }
    *readsAsZero = value == 0;
    while (*p == ' ' || *p == '\t')
        p++;
    return digits && *p == '\0';
}

/* Whether a flag of that text protects the saver. */
static WORD FlagProtects(LPCSTR text)
{
    char line[200];
    BOOL allZeros, readsAsZero;
    BOOL plain = IsPlainNumber(text, &allZeros, &readsAsZero);

    if (plain && allZeros)
        return 0;
    if (readsAsZero || !plain) {
        if (GetPrivateProfileInt(saverSection, protectedKey, 1, iniFileName) == 0) {
            wsprintf(line, oddFlagFormat, (LPSTR)protectedKey, (LPSTR)text, (LPSTR)iniFileName);
            OutputDebugString(line);
        }
    }
    return 1;
}

/* The first read, when the saver starts. Without a settings file, or
   without the entries, the saver is not protected and has no password;
   a file that cannot be read leaves both unknown, which protects. */
void ReadWakeSettings(void)
{
    char text[40];
    DWORD error;
    int outcome;

    outcome = ReadWakeEntry(saverSection, protectedKey, text, sizeof text, &error);
    wakeProtectedKnown = outcome != entryUnreadable;
    wakeProtected = outcome == entryFound ? FlagProtects(text) : (WORD)(outcome == entryUnreadable);
    if (outcome == entryUnreadable)
        ReportWakeRead(outcome, error, protectedKey, keptProtection);

    outcome = ReadWakeEntry(sharedSection, passwordKey, wakeStoredForm, sizeof wakeStoredForm, &error);
    wakeStoredFormKnown = outcome != entryUnreadable;
    if (outcome != entryFound)
        wakeStoredForm[0] = '\0';
}

WORD ReadWakeProtection(void)
{
    char text[40];
    DWORD error;
    int outcome;

    outcome = ReadWakeEntry(saverSection, protectedKey, text, sizeof text, &error);
    if (outcome == entryFound) {
        wakeProtected = FlagProtects(text);
        wakeProtectedKnown = 1;
    } else if (outcome == entryMissing && wakeProtectedKnown && !wakeProtected) {
        /* No flag now, and none that protected before: the settings say
           nothing of protection, which is off. */
        wakeProtected = 0;
        wakeProtectedKnown = 1;
    } else if (wakeProtected) {
        ReportWakeRead(outcome, error, protectedKey, keptProtection);
    }
    return wakeProtected;
}

BOOL ReadWakeStoredForm(LPSTR buffer)
{
    char stored[PASSWORD_BUFFER];
    DWORD error;
    int outcome;

    outcome = ReadWakeEntry(sharedSection, passwordKey, stored, sizeof stored, &error);
    /* An empty stored form where the last read found a password is what a
       reader sees of a file cut short right after the key: the password
       read before still counts. */
    if (outcome == entryFound && stored[0] == '\0' && wakeStoredFormKnown && wakeStoredForm[0] != '\0')
        outcome = entryMissing;
    if (outcome == entryFound || (outcome == entryMissing && wakeStoredFormKnown && wakeStoredForm[0] == '\0')) {
        lstrcpy(wakeStoredForm, outcome == entryFound ? stored : "");
        wakeStoredFormKnown = 1;
    } else {
        ReportWakeRead(outcome, error, passwordKey, wakeStoredFormKnown ? keptStoredForm : noStoredForm);
    }
    WipePassword(stored, sizeof stored);
    if (!wakeStoredFormKnown)
        return FALSE;
    lstrcpy(buffer, wakeStoredForm);
    return TRUE;
}
