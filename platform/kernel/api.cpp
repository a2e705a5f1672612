// The kernel's entry points: modules and procedure instances, resources,
// the local heap, text and the settings files.
#include "windows.h"

#include "base/clock.h"
#include "base/services.h"
#include "kernel/errors.h"
#include "kernel/kernel.h"
#include "kernel/text.h"

#include <cstring>
#include <string>
#include <vector>

using lumen::services::kernel;
using namespace lumen::kernel;

namespace {

// A resource name or type as the program passes it: an integer id made with
// MAKEINTRESOURCE, "#123", or a name.
ResourceId resourceId(LPCSTR p)
{
    // The id test has to come first: an integer id is not an address, and reading p[0] through it
    // would fault.
    if (IS_INTRESOURCE(p))
        return ResourceId::number(WORD(reinterpret_cast<std::uintptr_t>(p)));
    if (p[0] == '#') {
        // Only the low 16 bits are kept, so "#70000" becomes 4464, and "#abc", which has no
        // digits, becomes 0.
        unsigned long n = std::strtoul(p + 1, nullptr, 10);
        return ResourceId::number(WORD(n));
    }
    return ResourceId::named(p);
}

// A null pointer reads as empty text, since building a string_view from null is undefined.
std::string_view text(LPCSTR p) { return p ? std::string_view(p) : std::string_view(); }

} // namespace

FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE hInstance)
{
    if (!lpProc || !kernel().module().isInstance(hInstance))
        return NULL;
    // Only the count of live instances changes. The program gets its own pointer back, so the
    // result is called exactly like lpProc.
    kernel().procInstances().make();
    return lpProc;
}

void FreeProcInstance(FARPROC lpProc)
{
    if (lpProc)
        kernel().procInstances().free();
}

// The program's module is the only one loaded; it exports its callbacks to
// the platform, never under a name another module would ask for.
FARPROC GetProcAddress(HMODULE, LPCSTR) { return NULL; }

HMODULE GetModuleHandle(LPCSTR) { return Module::instanceHandle; }

DWORD GetTickCount(void) { return DWORD(lumen::services::clock().now()); }

HRSRC FindResource(HINSTANCE hInstance, LPCSTR lpszName, LPCSTR lpszType)
{
    Module& module = kernel().module();
    if (!module.isInstance(hInstance) || !lpszName || !lpszType)
        return 0;
    bool notReady = false;
    const HRSRC found = module.find(resourceId(lpszType), resourceId(lpszName), &notReady);
    if (!found)
        kernel().lastError = notReady ? ERROR_NOT_READY : ERROR_RESOURCE_NAME_NOT_FOUND;
    return found;
}

HGLOBAL LoadResource(HINSTANCE hInstance, HRSRC hResInfo)
{
    Module& module = kernel().module();
    return module.isInstance(hInstance) ? module.load(hResInfo) : 0;
}

LPVOID LockResource(HGLOBAL hResData) { return kernel().module().lock(hResData); }

BOOL GlobalUnlock(HGLOBAL hMem) { return kernel().module().unlock(hMem); }

// Loading makes no copy, as the loaded handle is the resource handle itself, so there is nothing
// to release.
BOOL FreeResource(HGLOBAL) { return FALSE; }

DWORD SizeofResource(HINSTANCE hInstance, HRSRC hResInfo)
{
    Module& module = kernel().module();
    // For a replaced photo this lookup fetches the data if it has not been had yet, so asking for
    // the size can be what loads it.
    const Resource* r = module.isInstance(hInstance) ? module.resource(hResInfo) : nullptr;
    return r ? DWORD(r->data.size()) : 0;
}

int LoadString(HINSTANCE hInstance, UINT idResource, LPSTR lpszBuffer, int cbBuffer)
{
    Module& module = kernel().module();
    if (!module.isInstance(hInstance) || cbBuffer <= 0 || !lpszBuffer)
        return 0;
    std::optional<std::string> s = module.resources().loadString(idResource);
    if (!s)
        return 0;
    return copyTruncated(*s, lpszBuffer, cbBuffer);
}

// Every block starts zeroed and none ever moves, so the flags change nothing.
HLOCAL LocalAlloc(UINT, UINT fuAlloc)
{
    return kernel().localHeap().alloc(fuAlloc);
}

// Zero means the block is gone; an unknown handle comes back unchanged.
HLOCAL LocalFree(HLOCAL hLocal) { return kernel().localHeap().free(hLocal) ? 0 : hLocal; }

LPVOID LocalLock(HLOCAL hLocal) { return kernel().localHeap().lock(hLocal); }

// Locks on local blocks are not counted, so there is never one left to report.
BOOL LocalUnlock(HLOCAL) { return FALSE; }

int lstrcmp(LPCSTR a, LPCSTR b)
{
    // Bytes compare as unsigned values and case matters: "Zebra" (Z is 90) sorts before "apple" (a
    // is 97).
    int c = text(a).compare(text(b));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int lstrcmpi(LPCSTR a, LPCSTR b)
{
    int c = compareNoCase(text(a), text(b));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int lstrlen(LPCSTR s) { return s ? int(std::strlen(s)) : 0; }

LPSTR lstrcpy(LPSTR dst, LPCSTR src) { return std::strcpy(dst, src); }

// Both convert a whole text in place, or, given a character in the low byte
// of an otherwise zero address, answer that character converted.
LPSTR AnsiUpper(LPSTR s)
{
    // Null also takes this branch, so ansiUpperInPlace is never given it.
    if (IS_INTRESOURCE(s))
        return reinterpret_cast<LPSTR>(std::uintptr_t(ansiUpper(BYTE(reinterpret_cast<std::uintptr_t>(s)))));
    ansiUpperInPlace(s);
    return s;
}

LPSTR AnsiLower(LPSTR s)
{
    if (IS_INTRESOURCE(s))
        return reinterpret_cast<LPSTR>(std::uintptr_t(ansiLower(BYTE(reinterpret_cast<std::uintptr_t>(s)))));
    ansiLowerInPlace(s);
    return s;
}

int wvsprintf(LPSTR out, LPCSTR format, std::va_list args)
{
    // The caller started args and has to end it; nothing here calls va_end.
    return formatV(out, 1024, format, args);
}

int wsprintf(LPSTR out, LPCSTR format, ...)
{
    std::va_list args;
    va_start(args, format);
    int n = formatV(out, 1024, format, args);
    va_end(args);
    return n;
}

namespace {

// A read that could not read the file says why as the last error, as the
// platform's reads do for a missing file; one that could leaves it be.
void noteRead(const ReadOutcome& outcome)
{
    if (std::uint32_t code = errorCodeOf(outcome))
        kernel().lastError = code;
}

} // namespace

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR entry, int default_, LPCSTR file)
{
    if (!section || !entry || !file)
        return UINT(default_);
    ReadOutcome outcome;
    UINT value = kernel().profiles().readInt(file, section, entry, std::uint16_t(default_), &outcome);
    noteRead(outcome);
    return value;
}

int GetPrivateProfileString(LPCSTR section, LPCSTR entry, LPCSTR default_, LPSTR buffer, int size, LPCSTR file)
{
    if (!buffer || size <= 0)
        return 0;
    ProfileStore& store = kernel().profiles();
    if (section && file && !entry) {
        // A null entry lists the section's keys, each ended by a zero, the
        // list ended by a second zero.
        std::string list;
        ReadOutcome outcome;
        std::vector<std::string> keys = store.readKeys(file, section, &outcome);
        noteRead(outcome);
        for (const std::string& key : keys) {
            if (list.size() + key.size() + 2 > std::size_t(size))
                break;
            list += key;
            list += '\0';
        }
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        return int(list.size());
    }
    std::optional<std::string> value;
    if (section && entry && file) {
        ReadOutcome outcome;
        value = store.readString(file, section, entry, &outcome);
        noteRead(outcome);
    }
    return copyTruncated(value ? std::string_view(*value) : text(default_), buffer, size);
}

namespace {

// Turns a store result into the platform's BOOL. Success leaves lastError alone, so a code from an
// earlier failure stays until something overwrites it.
BOOL succeeded(ProfileStatus status)
{
    if (status == ProfileStatus::Ok)
        return TRUE;
    kernel().lastError = errorCodeOf(status);
    return FALSE;
}

} // namespace

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR entry, LPCSTR value, LPCSTR file)
{
    if (!section || !file)
        return succeeded(ProfileStatus::Refused);
    ProfileStore& store = kernel().profiles();
    // A null entry removes the whole section, whatever value holds; with an entry given, a null
    // value removes just that key.
    if (!entry)
        return succeeded(store.deleteSection(file, section));
    std::optional<std::string_view> v;
    if (value)
        v = value;
    return succeeded(store.writeString(file, section, entry, v));
}

// A section as one list: each `key=value` ended by a zero, the list ended by
// a second zero. Only whole entries go in; when one does not fit, or holds a
// zero that the list cannot tell from its end, the list stops before it and
// the answer is size - 2, which tells the caller the list was cut short, so
// that one who writes it back knows it would lose entries.
DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file)
{
    if (!buffer || size < 2) {
        if (buffer && size == 1)
            buffer[0] = '\0';
        return 0;
    }
    std::vector<ProfileEntry> entries;
    ProfileStatus status = ProfileStatus::Refused;
    if (section && file)
        status = kernel().profiles().readSection(file, section, entries);
    if (status == ProfileStatus::Refused)
        kernel().lastError = errorCodeOf(status);
    else if (status != ProfileStatus::Ok)
        noteRead({ReadOutcome::File::Failed, status});
    std::string list;
    bool cut = false;
    for (const ProfileEntry& entry : entries) {
        std::string line = entry.key + '=' + entry.value;
        if (line.find('\0') != std::string::npos || list.size() + line.size() + 2 > size) {
            cut = true;
            break;
        }
        list += line;
        list += '\0';
    }
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return cut ? size - 2 : DWORD(list.size());
}

// Replaces the section's entries with the list, in one replacement of the
// file: all of them are stored, or none. Each string of the list must be a
// `key=value`.
BOOL WritePrivateProfileSection(LPCSTR section, LPCSTR entries, LPCSTR file)
{
    if (!section || !entries || !file)
        return succeeded(ProfileStatus::Refused);
    std::vector<ProfileEntry> list;
    for (LPCSTR p = entries; *p; p += std::strlen(p) + 1) {
        std::string_view line(p);
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return succeeded(ProfileStatus::Refused);
        list.push_back({std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))});
    }
    return succeeded(kernel().profiles().writeSection(file, section, list));
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size)
{
    std::string path = kernel().settingsDirectory().string();
    // The result counts the closing zero only when nothing was copied. A path of 14 characters
    // with size 14 returns 15, the size to ask for; with size 15 it is copied and 14 is returned.
    // A null buffer asks for the size.
    if (!buffer || path.size() >= size)
        return UINT(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return UINT(path.size());
}

void OutputDebugString(LPCSTR text)
{
    if (text && kernel().debugOutput)
        kernel().debugOutput(text);
}

DWORD GetLastError(void) { return kernel().lastError; }

void SetLastError(DWORD code) { kernel().lastError = code; }

DWORD FormatMessage(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, std::va_list*)
{
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer || size == 0)
        return 0;
    std::optional<std::string_view> message = errorText(messageId);
    // The text is given whole or not at all: one that leaves no room for the closing zero yields 0
    // and the buffer stays untouched.
    if (!message || message->size() >= size)
        return 0;
    std::memcpy(buffer, message->data(), message->size());
    buffer[message->size()] = '\0';
    return DWORD(message->size());
}
