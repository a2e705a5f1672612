/*
 * Builds the lock file's path from the program's names, the user and the display, then tries once,
 * without waiting, to lock that file. The open descriptor is the lock: the constructor keeps it in
 * fd_ and the destructor closes it. A lock held elsewhere is told apart from a file that cannot be
 * used.
 */
#include "runtime/instancelock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumen::runtime {

namespace {

std::string lockPath(const ProgramNames& names, const std::string& display)
{
    const std::string prefix = names.product + "-" + names.command + "-";
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir && runtimeDir[0] == '/')
        return std::string(runtimeDir) + "/" + prefix + display + ".lock";
    // Users share /tmp, hence the user id: "/tmp/lumenfolio-morvante-1000-:0.lock".
    return "/tmp/" + prefix + std::to_string(getuid()) + "-" + display + ".lock";
}

bool belongsInFileName(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ':';
}

} // namespace

std::string displayKey(const std::string& xDisplay)
{
    std::string name = xDisplay;
    std::size_t colon = name.rfind(':');
    // Only a dot after the last colon starts a screen number, so "box.lan:0.1" becomes "box.lan:0"
    // and the host keeps its dots.
    if (std::size_t dot = name.find('.', colon == std::string::npos ? 0 : colon);
        colon != std::string::npos && dot != std::string::npos)
        name.erase(dot);
    for (char& c : name)
        if (!belongsInFileName(c))
            c = '_';
    return name.empty() ? std::string("_") : name;
}

InstanceLock::InstanceLock(const ProgramNames& names, const std::string& display)
    : path_(lockPath(names, display))
{
    int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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
    // errno is read before close, which may change it.
    heldElsewhere_ = errno == EWOULDBLOCK;
    close(fd);
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0)
        close(fd_);
}

} // namespace lumen::runtime
