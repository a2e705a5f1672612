/*
 * Turns the outcome of a settings read or write into one of the platform's error codes, and a code
 * into its English text. The two steps are separate: api.cpp stores the code as the last error,
 * and a later FormatMessage looks its text up in the table here. Nothing is kept between calls.
 */
#include "kernel/errors.h"

#include "windows.h"

#include <algorithm>
#include <iterator>

namespace lumen::kernel {

namespace {

struct CodeText {
    std::uint32_t code;
    std::string_view text;
};

// Searched from the top by code, so the order carries no meaning. The texts are literals, so a
// view handed out by errorText stays valid for the whole run.
constexpr CodeText texts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The file cannot be found."},
    {ERROR_PATH_NOT_FOUND, "The path cannot be found: a settings file is named by its file name alone."},
    {ERROR_ACCESS_DENIED, "Access is denied: there is no permission to use the file or its folder."},
    {ERROR_WRITE_PROTECT, "The file, or the disk it is on, is read-only."},
    {ERROR_WRITE_FAULT, "The file could not be written."},
    {ERROR_READ_FAULT, "The file could not be read."},
    {ERROR_LOCK_VIOLATION, "Another program is writing the file and has kept it locked for too long."},
    {ERROR_INVALID_PARAMETER, "The name or the value cannot be kept in a settings file."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, "The file holds more than the program has room for."},
    {ERROR_INVALID_NAME, "The file name holds a character that file names cannot hold."},
    {ERROR_FILENAME_EXCED_RANGE, "The path of the file is too long."},
    {ERROR_DIRECTORY, "Something other than a file stands where the file should be, or other than a folder "
                      "where its folder should be."},
};

} // namespace

std::uint32_t errorCodeOf(ProfileStatus status)
{
    // Without a default label, compilers can warn when a new status has no case. Failed leaves the
    // switch for the general write error below.
    switch (status) {
    case ProfileStatus::Ok: return ERROR_SUCCESS;
    case ProfileStatus::Refused: return ERROR_INVALID_PARAMETER;
    case ProfileStatus::ReadOnly: return ERROR_WRITE_PROTECT;
    case ProfileStatus::AccessDenied: return ERROR_ACCESS_DENIED;
    case ProfileStatus::Busy: return ERROR_LOCK_VIOLATION;
    case ProfileStatus::NotAFile: return ERROR_DIRECTORY;
    case ProfileStatus::NameTooLong: return ERROR_FILENAME_EXCED_RANGE;
    case ProfileStatus::NoSpace: return ERROR_DISK_FULL;
    case ProfileStatus::PathNotFound: return ERROR_PATH_NOT_FOUND;
    case ProfileStatus::InvalidName: return ERROR_INVALID_NAME;
    case ProfileStatus::Failed: break;
    }
    return ERROR_WRITE_FAULT;
}

std::uint32_t errorCodeOf(const ReadOutcome& outcome)
{
    switch (outcome.file) {
    case ReadOutcome::File::Read: return ERROR_SUCCESS;
    case ReadOutcome::File::Missing: return ERROR_FILE_NOT_FOUND;
    case ReadOutcome::File::Failed: break;
    }
    // Only causes that mean the same for a read keep their write code. The others, NoSpace for
    // instance, become ERROR_READ_FAULT; even Ok does, so a failed read never answers 0, which
    // noteRead takes as success.
    switch (outcome.failure) {
    case ProfileStatus::AccessDenied:
    case ProfileStatus::NotAFile:
    case ProfileStatus::NameTooLong:
    case ProfileStatus::PathNotFound:
    case ProfileStatus::InvalidName:
        return errorCodeOf(outcome.failure);
    default:
        return ERROR_READ_FAULT;
    }
}

std::optional<std::string_view> errorText(std::uint32_t code)
{
    auto it = std::find_if(std::begin(texts), std::end(texts), [code](const CodeText& t) { return t.code == code; });
    if (it == std::end(texts))
        return std::nullopt;
    return it->text;
}

} // namespace lumen::kernel
