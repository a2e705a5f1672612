// The start-up code: sets the platform up around the program, then calls
// WinMain with the instance, the previous instance, the command line and
// the show state, and hands back WinMain's result as the exit code.
#pragma once

#include "runtime/system.h"

#include <functional>
#include <string>

namespace lumen::runtime {

// The instance handle that tells the program another copy of it runs.
constexpr std::uint16_t previousInstanceHandle = 0x1E06;

// `beforeWinMain`, when given, runs with the platform set up, just before
// WinMain (for windows that are there when the program starts);
// `afterWinMain` sees the platform as WinMain left it, just before it is
// taken down.
int runWinMain(const SystemConfig& config, const std::string& commandLine, bool anotherCopyRunning,
               const std::function<void(System&)>& afterWinMain = {},
               const std::function<void(System&)>& beforeWinMain = {});

// Whether another copy of the program runs for this user: the first copy
// holds a lock for as long as it runs.
class InstanceLock {
public:
    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    bool anotherCopyRunning() const { return fd_ < 0 && held_elsewhere_; }

private:
    int fd_ = -1;
    bool held_elsewhere_ = false;
};

} // namespace lumen::runtime
