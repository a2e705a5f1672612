/*
 * Polls with a non-blocking flock, since a blocking one takes no time limit, and on success moves
 * the locked descriptor into the caller's `lock`, whose lifetime is then the lock's.
 */
#include "kernel/profilelock.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>

namespace lumen::kernel::profile {

ProfileStatus FileLock::acquire(const std::filesystem::path& path, std::optional<FileLock>& lock)
{
    // Close-on-exec keeps a program started meanwhile from inheriting the descriptor, which would
    // hold the lock after this process lets go.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
    if (!fd)
        return lastError();
    auto giveUp = std::chrono::steady_clock::now() + waitLimit;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return lastError();
        if (std::chrono::steady_clock::now() >= giveUp)
            return ProfileStatus::Busy;
        std::this_thread::sleep_for(retryInterval);
    }
    lock = FileLock(std::move(fd));
    return ProfileStatus::Ok;
}

} // namespace lumen::kernel::profile
