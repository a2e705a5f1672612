// Faults of the saver's own process when it wakes: with no file descriptor
// or no memory left to it, a protected saver stays locked, its prompt still
// comes up, and the right password still ends it.
#include "launch.h"
#include "xprobe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

namespace {

using namespace lumen::test;

// How many file descriptors the process has open.
std::string openDescriptors(pid_t pid)
{
    auto all = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd");
    return std::to_string(std::distance(std::filesystem::begin(all), std::filesystem::end(all)));
}

// The process's size now, in bytes: a limit of that leaves it no more.
std::string addressSpace(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:"))
            return std::to_string(std::stoull(line.substr(7)) * 1024);
    return "0";
}

// Whether the process has opened the platform's two fonts, which it does
// right after its first picture: FreeType keeps each font's file mapped
// while its face is open.
bool fontsOpen(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);)
        if (line.ends_with(".fon") || line.ends_with(".ttf"))
            files.insert(line.substr(line.rfind(' ') + 1));
    return files.size() >= 2;
}

bool limit(pid_t pid, const std::string& resource)
{
    return runOn("", "prlimit", {"--pid", std::to_string(pid), resource});
}

} // namespace

TEST_F(OnAnXServer, NoDescriptorOrMemoryLeftAtWakeKeepsTheSaverLocked)
{
    if (xdotoolMissing() || !onPath("prlimit"))
        GTEST_SKIP() << "xdotool or prlimit is not installed";
    struct Fault {
        const char* name;
        std::function<std::string(pid_t)> limit;
    };
    const Fault faults[] = {
        {"no file descriptor left", [](pid_t p) { return "--nofile=" + openDescriptors(p); }},
        {"no memory left", [](pid_t p) { return "--as=" + addressSpace(p); }},
    };
    Probe probe(display());
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // AddressSanitizer maps its own memory as it goes, and a process
        // held to its present size fails in the sanitizer itself.
        if (LUMEN_SANITIZED && fault.name == std::string("no memory left"))
            continue;
        protectWith(home, "secret");
        Running saver = start({"/s"}, environment());
        RootPixels screen(display());
        const std::uint32_t corner = photo301Pixel(0, 0);
        ASSERT_TRUE(eventually([&] { return screen.at(192, 156) == corner; }, patience)) << "the slideshow never showed";
        ASSERT_TRUE(eventually([&] { return fontsOpen(saver.pid); }, patience)) << "the fonts never opened";
        ASSERT_TRUE(limit(saver.pid, fault.limit(saver.pid)));

        ASSERT_TRUE(xdotool(display(), {"key", "a"}));
        EXPECT_TRUE(eventually([&] { return probe.overrideRedirectShown().size() == 2; }, patience))
            << "the prompt never came up";
        ASSERT_TRUE(xdotool(display(), {"type", "--delay", "20", "secret"}));
        ASSERT_TRUE(xdotool(display(), {"key", "Return"}));
        Finished f = finish(saver, 10s);
        EXPECT_EQ(f.exitCode, 0) << f.errors;
    }
}
