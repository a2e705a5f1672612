// Whether another copy of the program runs for this user on this display.
//
// The first copy holds an exclusive lock on a file for as long as it runs;
// the kernel lets go of it when the process ends, however it ends. The file
// lives in $XDG_RUNTIME_DIR, else in /tmp with the user's id in its name;
// its name begins with the product's and the program's names and carries
// the display, so that the copies of one user on two desktops do not stop
// each other.
#pragma once

#include "runtime/programnames.h"

#include <string>

namespace lumen::runtime {

class InstanceLock {
public:
    // `display` names the display the program shows on (see displayKey).
    InstanceLock(const ProgramNames& names, const std::string& display);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool anotherCopyRunning() const { return fd_ < 0 && heldElsewhere_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    bool heldElsewhere_ = false;
};

// The part of a lock file's name that stands for a display: "headless", or
// an X display name without its screen number (":0.1" and ":0" are one
// display), with every character that does not belong in a file name made
// '_', so that no display name can lead the lock file elsewhere.
std::string displayKey(const std::string& xDisplay);

} // namespace lumen::runtime
