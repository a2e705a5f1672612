// The lock that lets one writer at a time change a settings file, in this
// process or any other: an exclusive flock on `.<file>.lock` beside it,
// waited for a bounded time so that a writer stuck elsewhere makes a write
// fail as Busy rather than hang.
#pragma once

#include "kernel/profilefile.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace lumen::kernel::profile {

// The exclusive lock every writer of one file takes on `.<file>.lock`. The
// kernel drops it when the holder's descriptor closes, so a writer that dies
// never leaves the file locked. The lock file itself stays: removing it
// would let two writers lock two different files of the same name.
class FileLock {
public:
    // How long a writer waits for another to let go of a file's lock, and how
    // often it tries again meanwhile.
    static constexpr std::chrono::milliseconds waitLimit{2000};
    static constexpr std::chrono::milliseconds retryInterval{10};

    // Takes the lock on the lock file at `path`, creating that file, into
    // `lock`, waiting at most waitLimit for a holder to let go of it.
    static ProfileStatus acquire(const std::filesystem::path& path, std::optional<FileLock>& lock);

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

} // namespace lumen::kernel::profile
