// The files of the settings store as the system sees them: a file read
// whole, data written out in full, the settings directory made, a chain of
// symbolic links followed to the file it ends at, the checks that leave a
// read-only file alone, and why a failed call failed, told as a
// ProfileStatus. The lock and the temporary file that a write keeps beside
// a settings file build on these (profilelock.h, profiletemporary.h).
#pragma once

#include "kernel/profile.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace lumen::kernel::profile {

// Why a call that set `error` failed, in the terms of a settings write.
ProfileStatus statusOf(int error);

// Why the call that last set errno failed.
ProfileStatus lastError();

// The one owner of an open file descriptor, which it closes.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now, reporting the error a deferred write may only show here.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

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

// Writes all of `data` to `fd`.
ProfileStatus writeAll(int fd, std::string_view data);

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

// `dir`, or the current directory when `dir` is empty.
std::filesystem::path directoryOrHere(const std::filesystem::path& dir);

// Makes a rename in `dir` durable. Some file systems cannot sync a directory;
// the new file is in place either way, so this is best effort.
void syncDirectory(const std::filesystem::path& dir);

} // namespace lumen::kernel::profile
