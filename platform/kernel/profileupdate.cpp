#include "kernel/profileupdate.h"

#include "kernel/profilefile.h"
#include "kernel/profilelock.h"
#include "kernel/profiletemporary.h"

#include <new>
#include <stdexcept>

namespace lumen::kernel::profile {

namespace {

namespace fs = std::filesystem;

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
    TemporaryFile::removeStale(dir, file);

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

    std::optional<TemporaryFile> temporary;
    ProfileStatus status = TemporaryFile::create(dir, file, temporary);
    if (status == ProfileStatus::Ok)
        status = temporary->fill(*text, old);
    if (status == ProfileStatus::Ok)
        status = temporary->commit(target);
    if (status == ProfileStatus::Ok)
        syncDirectory(dir);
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
