#include "kernel/profileupdate.h"

#include "base/filereplacement.h"
#include "kernel/profilefile.h"
#include "kernel/profilelock.h"

#include <new>
#include <stdexcept>

namespace lumen::kernel::profile {

namespace {

namespace fs = std::filesystem;

ProfileStatus statusOf(const std::error_code& error)
{
    return error ? profile::statusOf(error.value()) : ProfileStatus::Ok;
}

// Fills the new file with `text` and gives it the permission bits and,
// where allowed, the owner of the file it replaces, `old`.
ProfileStatus fill(FileReplacement& replacement, std::string_view text, const FileContents& old)
{
    if (old.status == ReadStatus::Ok && (old.info.st_uid != ::geteuid() || old.info.st_gid != ::getegid())) {
        if (::fchown(replacement.fd(), old.info.st_uid, old.info.st_gid) != 0) {
            // Not ours to give away; the file then belongs to its writer.
        }
    }
    mode_t mode = old.status == ReadStatus::Ok ? old.info.st_mode & 07777 : 0600;
    if (ProfileStatus written = statusOf(replacement.write(text)); written != ProfileStatus::Ok)
        return written;
    if (::fchmod(replacement.fd(), mode) != 0)
        return lastError();
    return ProfileStatus::Ok;
}

// Applies `change` to the current text of `target`, a path that is no link,
// under the file's lock, and replaces the file with the result. The old file
// stays as it was unless the new one is wholly in place.
ProfileStatus rewrite(const fs::path& target, const Change& change)
{
    fs::path dir = target.parent_path();
    std::string file = target.filename().string();
    if (file.empty()) // a link to "name/" names a directory
        return ProfileStatus::NotAFile;
    std::optional<FileLock> lock;
    if (ProfileStatus locked = FileLock::acquire(dir / companionName(file, ".lock"), lock);
        locked != ProfileStatus::Ok)
        return locked;
    FileReplacement::removeAllFor(target);

    FileContents old = readWholeFile(target);
    if (old.status == ReadStatus::Failed)
        return old.failure;
    std::optional<std::string> text = change(old.text);
    if (!text)
        return ProfileStatus::Ok;
    if (old.status == ReadStatus::Ok) {
        if (ProfileStatus writable = writability(target, old.info); writable != ProfileStatus::Ok)
            return writable;
    }

    std::optional<FileReplacement> replacement;
    ProfileStatus status = statusOf(FileReplacement::begin(target, replacement));
    if (status == ProfileStatus::Ok)
        status = fill(*replacement, *text, old);
    if (status == ProfileStatus::Ok)
        status = statusOf(replacement->commit());
    return status;
}

} // namespace

ProfileStatus updateFile(const fs::path& dir, std::string_view file, const Change& change)
{
    try {
        FileContents current = readWholeFile(dir / file);
        if (current.status == ReadStatus::Failed)
            return current.failure;
        if (!change(current.text))
            return ProfileStatus::Ok;
        if (current.status == ReadStatus::Ok) { // refused before the lock file is made
            if (ProfileStatus writable = writability(dir / file, current.info); writable != ProfileStatus::Ok)
                return writable;
        }
        if (ProfileStatus made = ensureDirectory(dir); made != ProfileStatus::Ok)
            return made;
        fs::path target = dir / file;
        if (ProfileStatus followed = followLinks(target); followed != ProfileStatus::Ok)
            return followed;
        return rewrite(target, change);
    } catch (const std::bad_alloc&) { // a file too large to edit in memory
        return ProfileStatus::Failed;
    } catch (const std::length_error&) {
        return ProfileStatus::Failed;
    }
}

} // namespace lumen::kernel::profile
