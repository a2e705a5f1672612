// The files of the settings store as the system sees them: a file read
// whole, the settings directory made, a chain of symbolic links followed to
// the file it ends at, the checks that leave a read-only file alone, and why
// a failed call failed, told as a ProfileStatus. The lock that a write keeps
// beside a settings file builds on these (profilelock.h); the new file takes
// the old one's place through base/filereplacement.h.
#pragma once

#include "base/uniquefd.h"
#include "kernel/profile.h"

#include <filesystem>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace lumen::kernel::profile {

// Why a call that set `error` failed, in the terms of a settings write.
ProfileStatus statusOf(int error);

// Why the call that last set errno failed.
ProfileStatus lastError();

enum class ReadStatus { Ok, Missing, Failed };

struct FileContents {
    ReadStatus status = ReadStatus::Failed;
    ProfileStatus failure = ProfileStatus::Failed; // why, when it failed
    std::string text;
    struct stat info = {};
};

// The whole of a regular file, however large; a file too large for memory
// is a failure, never an empty file. A path that is a symlink is read
// through. A missing file is told apart from one that cannot be read, and
// so is a path whose parent is not a directory, which a write cannot
// create.
FileContents readWholeFile(const std::filesystem::path& path);

// Creates `dir` and any missing parents, each mode 0700.
ProfileStatus ensureDirectory(const std::filesystem::path& dir);

// Turns `path` into the file that its chain of symbolic links ends at, a
// file that may not exist yet; a path that is no link stays as it is.
ProfileStatus followLinks(std::filesystem::path& path);

// Ok when the file at `path`, of which `info` tells, may be replaced. A
// file the user made read-only, without any write permission bit, or that
// this user may not write, is left alone, though the directory would let a
// rename replace it. Root passes the access check, but not the bits.
ProfileStatus writability(const std::filesystem::path& path, const struct stat& info);

// `.<file><suffix>`: the hidden files a writer keeps beside `file`.
std::string companionName(std::string_view file, std::string_view suffix);

// The name under which `dir` holds the file that `name`, a plain file name,
// names when letter case does not count: `name` itself when `dir` has an
// entry of that name, else the first, in byte order, of its entries that
// differ from it only in letter case, else `name`. Only the entries' own
// names are looked at, never a path made of what `name` holds.
std::string existingName(const std::filesystem::path& dir, std::string_view name);

// `.<file>.lock`, `file` in small letters: the lock of every writer of the
// file, by whatever letter case it names it.
std::string lockName(std::string_view file);

} // namespace lumen::kernel::profile
