/*
 * Runs WinMain inside a platform session that lasts for one call, and finds out through a file
 * lock whether this user has another copy running. The lock is tried once, without waiting, when
 * an InstanceLock is built, and is held until that object is destroyed, so it has to outlive the
 * program's run.
 */
#include "runtime/startup.h"

#include "windows.h"

#include "kernel/kernel.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumen::runtime {

int runWinMain(const SystemConfig& config, const std::string& commandLine, bool anotherCopyRunning,
               const std::function<void(System&)>& afterWinMain,
               const std::function<void(System&)>& beforeWinMain)
{
    System system(config);
    if (beforeWinMain)
        beforeWinMain(system);
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    HINSTANCE previous = anotherCopyRunning ? previousInstanceHandle : 0;
    int result = WinMain(kernel::Module::instanceHandle, previous, line.data(), SW_SHOWNORMAL);
    if (afterWinMain)
        afterWinMain(system);
    return result & 0xFFFF;
}

namespace {

std::string lockPath()
{
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir && runtimeDir[0] == '/')
        return std::string(runtimeDir) + "/lumenfolio-morvante.lock";
    return "/tmp/lumenfolio-morvante-" + std::to_string(getuid()) + ".lock";
}

} // namespace

InstanceLock::InstanceLock()
{
    std::string path = lockPath();
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_CLOEXEC keeps a program started by
    // exec from holding the lock on.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    // Only a lock file of our own counts; anything else is passed over.
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != getuid() || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            close(fd);
        return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return;
    }
    // errno is read before close, which may change it. Only EWOULDBLOCK means that another holder
    // has the lock.
    held_elsewhere_ = errno == EWOULDBLOCK;
    close(fd);
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0)
        close(fd_);
}

} // namespace lumen::runtime
