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

} // namespace lumen::runtime
