// A protected saver never opens by accident: settings that cannot be read
// when it wakes, a protection flag that only reads as 0, a prompt that
// cannot be made, and guessing, which grows slow.
#include "support/dialog_text.h"
#include "support/scenario.h"
#include "support/wakewindows.h"
#include "support/tempdir.h"

#include "host/host.h"
#include "saver.h"
#include "resources/resource.h"
#include "support/reswriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace lumen;
using namespace lumen::test;
namespace fs = std::filesystem;

namespace {

const std::string flagSection = "[ScreenSaver.Lumenfol]\r\n";
const std::string passwordSection = "[ScreenSaver]\r\nPassword=" + scrambled("secret") + "\r\n";
const std::string protectedWithSecret = flagSection + "PWProtected=1\r\n" + passwordSection;

void waitForSaver(ScriptedUser& user)
{
    user.waitUntil([&] { return saverWindow && IsWindowVisible(saverWindow); }, "the saver window");
}

void wakeToPrompt(ScriptedUser& user)
{
    user.press('A', 'a');
    user.waitUntil([&] { return prompt(user) != 0; }, "the password prompt");
}

// A wrong password: the notice, dismissed, and the prompt gone.
void typeWrongPassword(ScriptedUser& user)
{
    user.type("wrong");
    user.press(VK_RETURN, '\r');
    user.waitUntil([&] { return notice(user) != 0; }, "the incorrect-password notice", 60'000);
    user.press(VK_RETURN, '\r');
    user.waitUntil([&] { return prompt(user) == 0; }, "the prompt to go");
}

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

// Whatever has become of the settings file by the time the saver wakes, the
// prompt comes up, an empty password does not open the saver, and the
// password read when it started does.
TEST(FailClosed, FaultsAtWakeKeepTheLockAndTheRightPasswordStillEndsIt)
{
    struct Fault {
        const char* name;
        std::function<void(const fs::path& file)> apply;
    };
    const Fault faults[] = {
        {"deleted", [](const fs::path& f) { fs::remove(f); }},
        {"moved away", [](const fs::path& f) { fs::rename(f, f.string() + ".old"); }},
        {"replaced by a folder", [](const fs::path& f) { fs::remove(f), fs::create_directory(f); }},
        {"replaced by a named pipe", [](const fs::path& f) { fs::remove(f), ::mkfifo(f.c_str(), 0600); }},
        {"replaced by a symbolic-link loop",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_symlink(f.filename().string() + ".loop", f);
             fs::create_symlink(f.filename(), f.string() + ".loop");
         }},
        {"truncated to empty", [](const fs::path& f) { fs::resize_file(f, 0); }},
        // What a reader sees while another program rewrites the file in place.
        {"cut short before the flag", [](const fs::path& f) { writeFile(f, flagSection + "PWProt"); }},
        {"cut short in the flag's value", [](const fs::path& f) { writeFile(f, flagSection + "PWProtected="); }},
        {"cut short before the password", [](const fs::path& f) { writeFile(f, flagSection + "PWProtected=1\r\n"); }},
        {"cut short in the password", [](const fs::path& f) {
             writeFile(f, flagSection + "PWProtected=1\r\n[ScreenSaver]\r\nPassword=");
         }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        TempDir settings("failclosed");
        const fs::path file = settings.path() / "control.ini";
        ScenarioSetup setup;
        setup.settingsDirectory = settings.path();
        setup.settings = protectedWithSecret;
        ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
            waitForSaver(user);
            fault.apply(file);
            wakeToPrompt(user);
            user.press(VK_RETURN, '\r');
            user.waitUntil([&] { return notice(user) != 0; }, "the notice for an empty password");
            user.press(VK_RETURN, '\r');
            user.waitUntil([&] { return prompt(user) == 0; }, "the prompt to go");
            EXPECT_FALSE(user.programEnded());
            wakeToPrompt(user);
            user.type("secret");
            user.press(VK_RETURN, '\r');
            EXPECT_EQ(user.waitForExit(), 0);
        });
        EXPECT_TRUE(r.ended);
    }
}

// A settings file that cannot be read when the saver starts protects it;
// once it can be read, its password opens the saver.
TEST(FailClosed, SettingsUnreadableAtTheStartProtectUntilTheyCanBeRead)
{
    TempDir settings("failclosed");
    const fs::path file = settings.path() / "control.ini";
    fs::create_directory(file);
    ScenarioSetup setup;
    setup.settingsDirectory = settings.path();
    runScenario(setup, [&](ScriptedUser& user) {
        waitForSaver(user);
        wakeToPrompt(user);
        user.type("anything");
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return notice(user) != 0; }, "the notice: no password can be checked");
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return prompt(user) == 0; }, "the prompt to go");
        fs::remove(file);
        writeFile(file, protectedWithSecret);
        wakeToPrompt(user);
        user.type("secret");
        user.press(VK_RETURN, '\r');
        EXPECT_EQ(user.waitForExit(), 0);
    });
}

// Protection is off only for a flag that is a plain decimal zero. Text that
// reads as 0 the way the platform reads numbers, but is not that, counts
// as protected: a number in another base, a word, a number that wraps to 0
// in 16 bits, nothing at all.
TEST(FailClosed, OnlyAPlainZeroTurnsProtectionOff)
{
    struct Case {
        const char* flag;
        bool protects;
    };
    const Case cases[] = {
        {"0", false}, {"00", false}, {"-0", false}, {"+0", false}, {" 0 ", false},
        {"1", true},  {"2", true},   {"0x1", true}, {"65536", true}, {"-65536", true},
        {"yes", true}, {"", true},   {"0 1", true}, {"\"0\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("PWProtected=") + c.flag);
        ScenarioSetup setup;
        setup.settings = flagSection + "PWProtected=" + c.flag + "\r\n" + passwordSection;
        ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
            waitForSaver(user);
            user.press('A', 'a');
            if (!c.protects) {
                EXPECT_EQ(user.waitForExit(), 0);
                return;
            }
            user.waitUntil([&] { return prompt(user) != 0; }, "the password prompt");
            user.type("secret");
            user.press(VK_RETURN, '\r');
            EXPECT_EQ(user.waitForExit(), 0);
        });
        EXPECT_TRUE(r.ended);
    }
}

// A prompt that cannot be created (here: its template is missing) is no
// permission to close: the saver goes on, and each wake tries again.
TEST(FailClosed, APromptThatCannotBeMadeKeepsTheSaverLocked)
{
    std::vector<std::byte> all = moduleResources();
    auto module = kernel::ResourceModule::parse(all);
    ASSERT_TRUE(module);
    ResWriter withoutPrompt;
    for (const kernel::Resource& res : module->resources())
        if (!(res.type == kernel::ResourceId::number(5) && res.name == kernel::ResourceId::number(IDD_GETPASSWORD)))
            withoutPrompt.add(res.type, res.name, {res.data.begin(), res.data.end()}, res.language);
    ScenarioSetup setup;
    setup.resources = withoutPrompt.bytes();
    setup.settings = protectedWithSecret;
    ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
        waitForSaver(user);
        for (int wake = 0; wake < 3; ++wake) {
            user.press('A', 'a');
            user.click(512, 384);
            user.wait(1000);
            EXPECT_FALSE(user.programEnded()) << "wake " << wake;
            EXPECT_EQ(saverClosing, 0) << "a later wake could not try again";
        }
        EXPECT_TRUE(IsWindowVisible(saverWindow));
    });
    EXPECT_FALSE(r.ended);
}

// The first three wrong passwords in a row cost nothing; from then on each
// check waits, from the last wrong one, 2 s, then 4, 8, 16, and at most
// 30 s. The caption counts the wait down; a password typed meanwhile, and
// OK, are kept and checked when it ends.
TEST(Guessing, EachCheckAfterTheThirdWrongPasswordWaitsLonger)
{
    const Tick waits[] = {0, 0, 0, 2000, 4000, 8000, 16000, 30000, 30000};
    ScenarioSetup setup;
    setup.settings = protectedWithSecret;
    ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
        waitForSaver(user);
        Tick lastWrong = user.now();
        for (std::size_t failures = 0; failures < std::size(waits); ++failures) {
            SCOPED_TRACE(std::to_string(failures) + " wrong passwords before");
            wakeToPrompt(user);
            HWND p = prompt(user);
            bool last = failures + 1 == std::size(waits);
            if (waits[failures] > 0)
                EXPECT_EQ(user.text(p), "Lumenfolio - next try in " + std::to_string(waits[failures] / 1000) + " s");
            else
                EXPECT_EQ(user.text(p), "Lumenfolio");
            user.type(last ? "secret" : "wrong");
            user.press(VK_RETURN, '\r');
            if (waits[failures] > 0) {
                EXPECT_EQ(user.text(p), "Lumenfolio - checking in " + std::to_string(waits[failures] / 1000) + " s");
                user.type("late keys");
            }
            if (last) {
                user.waitForExit(60'000);
                EXPECT_GE(user.now() - lastWrong, waits[failures]);
                EXPECT_LE(user.now() - lastWrong, waits[failures] + 200);
                return;
            }
            user.waitUntil([&] { return notice(user) != 0; }, "the incorrect-password notice", 60'000);
            EXPECT_GE(user.now() - lastWrong, waits[failures]);
            EXPECT_LE(user.now() - lastWrong, waits[failures] + 200) << "the check came late";
            lastWrong = user.now();
            user.press(VK_RETURN, '\r');
            user.waitUntil([&] { return prompt(user) == 0; }, "the prompt to go");
        }
    });
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0);
}

// Cancel during a wait drops the held password; the wait goes on from the
// last wrong password, not from the new prompt, and the right password,
// the first after it, opens the saver and clears the count.
TEST(Guessing, TheWaitRunsFromTheLastWrongPasswordAndCancelDropsTheHeldCheck)
{
    ScenarioSetup setup;
    setup.settings = protectedWithSecret;
    runScenario(setup, [&](ScriptedUser& user) {
        waitForSaver(user);
        for (int i = 0; i < 3; ++i) {
            wakeToPrompt(user);
            typeWrongPassword(user);
        }
        wakeToPrompt(user);
        user.type("secret");
        user.press(VK_RETURN, '\r');
        user.press(VK_ESCAPE, 0x1B);
        user.waitUntil([&] { return prompt(user) == 0; }, "the prompt to go");
        user.wait(3000);
        EXPECT_FALSE(user.programEnded()) << "a cancelled check was made";
        // The 2 s have passed: this check is made at once.
        wakeToPrompt(user);
        EXPECT_EQ(user.text(prompt(user)), "Lumenfolio");
        user.type("secret");
        const Tick at = user.now();
        user.press(VK_RETURN, '\r');
        user.waitForExit();
        EXPECT_LT(user.now() - at, 200);
    });
}
