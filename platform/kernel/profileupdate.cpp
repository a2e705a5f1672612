#include "kernel/profileupdate.h"

#include "base/filereplacement.h"
#include "kernel/profilefile.h"
#include "kernel/profilelock.h"

#include <new>
#include <optional>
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
// stays as it was unless the new one is wholly in place. With `spelled`, a
// target that is missing once the lock is had is looked for again by its
// name in any letter case: nullopt when another writer has made it under
// another spelling meanwhile, which is then the one to write.
std::optional<ProfileStatus> rewrite(const fs::path& target, const Change& change, bool spelled)
{
    fs::path dir = target.parent_path();
    std::string file = target.filename().string();
    if (file.empty()) // a link to "name/" names a directory
        return ProfileStatus::NotAFile;
    std::optional<FileLock> lock;
    if (ProfileStatus locked = FileLock::acquire(dir / lockName(file), lock); locked != ProfileStatus::Ok)
        return locked;
    if (spelled && existingName(dir, file) != file)
        return std::nullopt;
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
        // A file another writer makes under another spelling while this one
        // waits for the lock is found again; a few times at most.
        for (int attempt = 1;; ++attempt) {
            fs::path named = dir / existingName(dir, file);
            FileContents current = readWholeFile(named);
            if (current.status == ReadStatus::Failed)
                return current.failure;
            if (!change(current.text))
                return ProfileStatus::Ok;
            if (current.status == ReadStatus::Ok) { // refused before the lock file is made
                if (ProfileStatus writable = writability(named, current.info); writable != ProfileStatus::Ok)
                    return writable;
            }
            if (ProfileStatus made = ensureDirectory(dir); made != ProfileStatus::Ok)
                return made;
            fs::path target = named;
            if (ProfileStatus followed = followLinks(target); followed != ProfileStatus::Ok)
                return followed;
            if (std::optional<ProfileStatus> status = rewrite(target, change, target == named && attempt < 3))
                return *status;
        }
    } catch (const std::bad_alloc&) { // a file too large to edit in memory
        return ProfileStatus::Failed;
    } catch (const std::length_error&) {
        return ProfileStatus::Failed;
    }
}

} // namespace lumen::kernel::profile
