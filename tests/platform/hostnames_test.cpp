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

// The product name and the program name differ on purpose: folders are expected under
// "picturebook" alone, while the lock file's name needs both, so a mix-up of the two would show.
const ProgramNames names{"viewer", "picturebook", "PICTUREBOOK_"};

// Reads the set-up from a map in place of the process's environment, so what is set on the machine
// running the tests cannot change the result. The answer holds either the set-up or the reason it
// was refused.
std::variant<HostConfig, std::string> readWith(const std::map<std::string, std::string>& variables,
                                               const std::string& commandLine = {})
{
    return readHostConfig(
        [&](const char* name) -> const char* {
            // A variable missing from the map gives null, while one set to nothing gives an empty
            // string, so the tests can tell the two apart. The pointer handed back belongs to the
            // map, which outlives the call.
            auto found = variables.find(name);
            return found == variables.end() ? nullptr : found->second.c_str();
        },
        names, commandLine);
}

TEST(HostNames, TheSetUpIsReadUnderTheGivenNames)
{
    // The two LUMENFOLIO_ variables are decoys: a reader that looked under that prefix would
    // stumble over "nonsense" as a display or choose other folders.
    auto parsed = readWith({{"HOME", "/home/u"},
                            {"XDG_CONFIG_HOME", "/config"},
                            {"XDG_CACHE_HOME", "/cache"},
                            {"PICTUREBOOK_SCREEN", "640x480x8"},
                            {"PICTUREBOOK_PHOTOS", "/pictures"},
                            {"PICTUREBOOK_NO_HELP", "1"},
                            {"LUMENFOLIO_HOME", "/elsewhere"},
                            {"LUMENFOLIO_DISPLAY", "nonsense"}});
    // The reason is fetched only when the assertion fails; fetching it from a variant that holds a
    // HostConfig would throw.
    ASSERT_TRUE(std::holds_alternative<HostConfig>(parsed)) << std::get<std::string>(parsed);
    const HostConfig& host = std::get<HostConfig>(parsed);
    // With both XDG folders set, HOME does not show in the paths: the product's name is appended
    // to /config and /cache, whereas the photo folder is taken just as given.
    EXPECT_EQ(host.settingsDirectory, fs::path("/config/picturebook"));
    EXPECT_EQ(host.photoCache, fs::path("/cache/picturebook"));
    EXPECT_EQ(host.photoFolder, fs::path("/pictures"));
    EXPECT_EQ(host.headlessScreen.width, 640);
    EXPECT_FALSE(host.helpAvailable);

    struct Case {
        std::map<std::string, std::string> variables;
        std::string reason;
    };
    // The whole text is compared, since it must name the variable with the prefix in use. HOME is
    // set in all rows but the last, so that a missing home is not what stops the earlier ones.
    const Case wrong[] = {
        {{{"HOME", "/h"}, {"PICTUREBOOK_DISPLAY", "tv"}},
         "PICTUREBOOK_DISPLAY must be \"wayland\", \"x11\" or \"headless\", not \"tv\""},
        {{{"HOME", "/h"}, {"PICTUREBOOK_DISPLAY", "wayland"}, {"PICTUREBOOK_SCREEN", "640x480x16"}},
         "PICTUREBOOK_SCREEN must give 8, 24 or 32 bits on the Wayland display, not 16"},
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

// The saver's command line in a Wayland session shows on the Wayland
// screen, which alone can lock it; anything else keeps to X11 (through
// Xwayland) or the headless screen; the DISPLAY variable overrides both.
TEST(HostNames, TheDisplayFollowsTheSessionAndTheCommandLine)
{
    struct Case {
        std::map<std::string, std::string> variables;
        std::string commandLine;
        DisplayKind display;
    };
    const std::map<std::string, std::string> both{{"HOME", "/h"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}};
    // Works on a copy, so each row changes or adds a single variable and leaves `both` as it was
    // for the next.
    auto with = [&](std::string name, std::string value) {
        auto v = both;
        v[name] = value;
        return v;
    };
    // The saver switch counts with a slash, a dash or neither, in either case, but not with more
    // text after it: "/s extra" stays on X11. An empty WAYLAND_DISPLAY counts as not set, and in
    // the last row the product's variable brings Wayland even with "/c" and no session.
    const Case cases[] = {
        {both, "/s", DisplayKind::Wayland},
        {both, "-S", DisplayKind::Wayland},
        {both, "s", DisplayKind::Wayland},
        {both, "/c", DisplayKind::X11},
        {both, "", DisplayKind::X11},
        {both, "/s extra", DisplayKind::X11},
        {{{"HOME", "/h"}, {"WAYLAND_DISPLAY", "wayland-1"}}, "/p 12", DisplayKind::Headless},
        {{{"HOME", "/h"}, {"DISPLAY", ":0"}}, "/s", DisplayKind::X11},
        {with("WAYLAND_DISPLAY", ""), "/s", DisplayKind::X11},
        {with("PICTUREBOOK_DISPLAY", "x11"), "/s", DisplayKind::X11},
        {with("PICTUREBOOK_DISPLAY", "headless"), "/s", DisplayKind::Headless},
        {{{"HOME", "/h"}, {"PICTUREBOOK_DISPLAY", "wayland"}}, "/c", DisplayKind::Wayland},
    };
    for (const Case& c : cases) {
        auto parsed = readWith(c.variables, c.commandLine);
        ASSERT_TRUE(std::holds_alternative<HostConfig>(parsed)) << std::get<std::string>(parsed);
        EXPECT_EQ(std::get<HostConfig>(parsed).display, c.display) << "command line \"" << c.commandLine << '"';
    }

    // The last number of the screen's size is also the depth on Wayland: 1x1x8 gives 8 bits, and
    // 24 is used when nothing is set. An output not named is nullopt rather than an empty string.
    auto chosen = readWith({{"HOME", "/h"}, {"PICTUREBOOK_OUTPUT", "HEADLESS-2"}, {"PICTUREBOOK_SCREEN", "1x1x8"}});
    ASSERT_TRUE(std::holds_alternative<HostConfig>(chosen));
    EXPECT_EQ(std::get<HostConfig>(chosen).waylandOutput, "HEADLESS-2");
    EXPECT_EQ(std::get<HostConfig>(chosen).waylandBits, 8);
    EXPECT_EQ(std::get<HostConfig>(readWith({{"HOME", "/h"}})).waylandOutput, std::nullopt);
    EXPECT_EQ(std::get<HostConfig>(readWith({{"HOME", "/h"}})).waylandBits, 24);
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
    // The fifth row has both answers true: choosing X11 does not hide that the session is a
    // Wayland one. In the second, an "x11" session type and an empty WAYLAND_DISPLAY together tell
    // of no session.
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
        // The rows leave HOME out because it has no bearing on either answer, but without it the
        // reading would fail for want of a settings folder.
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
    // mkdtemp writes the chosen name over the six X's, so this must be an array of its own and not
    // a pointer to a literal.
    char pattern[] = "/tmp/hostnames-test-XXXXXX";
    const fs::path runtimeDirectory = mkdtemp(pattern);
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    // The old value is copied because the pointer from getenv may no longer hold after setenv
    // changes the variable.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", runtimeDirectory.c_str(), 1);
    {
        // The inner block ends the lock's life before the variable is put back and the folder
        // removed. The folder is new, so no other copy can hold a lock there.
        InstanceLock lock(names, "headless");
        EXPECT_EQ(lock.path(), (runtimeDirectory / "picturebook-viewer-headless.lock").string());
        EXPECT_FALSE(lock.anotherCopyRunning());
    }
    // A variable that was not set before is removed again, not left empty, so later tests in the
    // process find the environment as it was.
    if (saved)
        setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(runtimeDirectory);
}

} // namespace
