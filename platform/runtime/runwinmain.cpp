/*
 * Runs one whole platform session around WinMain: the System is built first, the two hooks run on
 * either side of the program, and leaving the function takes the platform down.
 */
#include "runtime/runwinmain.h"

#include "windows.h"

#include "kernel/kernel.h"

#include <string>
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
    // The exit code keeps only the low 16 bits, so -1 comes back as 65535.
    return result & 0xFFFF;
}

} // namespace lumen::runtime
