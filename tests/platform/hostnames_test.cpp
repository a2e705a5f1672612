// The host's set-up and the instance lock under the names the start-up code
// gives: the variables read, the folders chosen and the lock file named
// after them, and after no other program's.
#include "runtime/hostconfig.h"
#include "runtime/instancelock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

using namespace lumen::runtime;
namespace fs = std::filesystem;

namespace {

const ProgramNames names{"viewer", "picturebook", "PICTUREBOOK_"};

std::variant<HostConfig, std::string> readWith(const std::map<std::string, std::string>& variables)
{
    return readHostConfig(
        [&](const char* name) -> const char* {
            auto found = variables.find(name);
            return found == variables.end() ? nullptr : found->second.c_str();
        },
        names);
}

TEST(HostNames, TheSetUpIsReadUnderTheGivenNames)
{
    auto parsed = readWith({{"HOME", "/home/u"},
                            {"XDG_CONFIG_HOME", "/config"},
                            {"XDG_CACHE_HOME", "/cache"},
                            {"PICTUREBOOK_SCREEN", "640x480x8"},
                            {"PICTUREBOOK_PHOTOS", "/pictures"},
                            {"PICTUREBOOK_NO_HELP", "1"},
                            {"LUMENFOLIO_HOME", "/elsewhere"},
                            {"LUMENFOLIO_DISPLAY", "nonsense"}});
    ASSERT_TRUE(std::holds_alternative<HostConfig>(parsed)) << std::get<std::string>(parsed);
    const HostConfig& host = std::get<HostConfig>(parsed);
    EXPECT_EQ(host.settingsDirectory, fs::path("/config/picturebook"));
    EXPECT_EQ(host.photoCache, fs::path("/cache/picturebook"));
    EXPECT_EQ(host.photoFolder, fs::path("/pictures"));
    EXPECT_EQ(host.headlessScreen.width, 640);
    EXPECT_FALSE(host.helpAvailable);

    struct Case {
        std::map<std::string, std::string> variables;
        std::string reason;
    };
    const Case wrong[] = {
        {{{"HOME", "/h"}, {"PICTUREBOOK_DISPLAY", "tv"}},
         "PICTUREBOOK_DISPLAY must be \"x11\" or \"headless\", not \"tv\""},
        {{{"HOME", "/h"}, {"PICTUREBOOK_SCREEN", "big"}},
         "PICTUREBOOK_SCREEN must be WIDTHxHEIGHTxBITS (for example 1024x768x8), not \"big\""},
        {{}, "cannot tell where the settings live: set PICTUREBOOK_HOME or HOME"},
    };
    for (const Case& c : wrong) {
        auto failed = readWith(c.variables);
        ASSERT_TRUE(std::holds_alternative<std::string>(failed)) << c.reason;
        EXPECT_EQ(std::get<std::string>(failed), c.reason);
    }
}

// A Wayland session is told by either of its variables; the display is
// chosen only by the product's own variable, never by DISPLAY.
TEST(HostNames, AWaylandSessionAndAChosenDisplayAreToldApart)
{
    struct Case {
        std::map<std::string, std::string> variables;
        bool waylandSession;
        bool displayChosen;
    };
    const Case cases[] = {
        {{{"DISPLAY", ":0"}}, false, false},
        {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", ""}}, false, false},
        {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}}, true, false},
        {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}}, true, false},
        {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"PICTUREBOOK_DISPLAY", "x11"}}, true, true},
        {{{"PICTUREBOOK_DISPLAY", "headless"}}, false, true},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> variables = c.variables;
        variables["HOME"] = "/home/u";
        auto parsed = readWith(variables);
        ASSERT_TRUE(std::holds_alternative<HostConfig>(parsed)) << std::get<std::string>(parsed);
        const HostConfig& host = std::get<HostConfig>(parsed);
        SCOPED_TRACE(testing::PrintToString(c.variables));
        EXPECT_EQ(host.waylandSession, c.waylandSession);
        EXPECT_EQ(host.displayChosen, c.displayChosen);
    }
}

TEST(HostNames, TheLockFileIsNamedAfterTheProductAndTheProgram)
{
    char pattern[] = "/tmp/hostnames-test-XXXXXX";
    const fs::path runtimeDirectory = mkdtemp(pattern);
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", runtimeDirectory.c_str(), 1);
    {
        InstanceLock lock(names, "headless");
        EXPECT_EQ(lock.path(), (runtimeDirectory / "picturebook-viewer-headless.lock").string());
        EXPECT_FALSE(lock.anotherCopyRunning());
    }
    if (saved)
        setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(runtimeDirectory);
}

} // namespace
