// Pictures of the program for its README, taken from the headless screen
// while a scripted user drives the program as the tests do: the
// configuration dialog, the change-password dialog, the wake prompt over a
// photo and the slideshow. With "--all" it also takes the states in
// between (the change-password dialog over the configuration dialog, a
// dialog under a message box, after a child dialog has closed, the
// incorrect-password notice), for comparing how the dialogs draw.
//
//   pictures DIRECTORY [--all]
#include "support/scenario.h"

#include "display/headless.h"
#include "display/pngwriter.h"
#include "saver.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

using namespace lumen;
using namespace lumen::test;

namespace {

// Set once by main before the tests run; save() puts each picture in it.
std::filesystem::path outputDirectory;
bool everyState = false;

// The part of the screen inside `area` (cut to the screen), as an indexed PNG when it has at
// most 256 colours (as every screen of an 8-bit display has), else RGB.
void save(const Surface& screen, const RECT& area, const std::string& name)
{
    // A caller may pass an area that reaches past the screen's edge; without this cut the loops
    // would read pixels outside the screen.
    const Rect r = Rect{int(area.left), int(area.top), int(area.right), int(area.bottom)}.intersect(screen.bounds());
    Surface crop(r.width(), r.height());
    std::map<Pixel, Pixel> entries;
    std::array<Pixel, 256> palette{};
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
            const Pixel color = screen.at(r.left + x, r.top + y);
            // Indices are given in order of first appearance: the first colour gets 0, the next
            // new one 1, and a colour seen before keeps its index.
            auto [it, added] = entries.try_emplace(color, Pixel(entries.size()));
            // Colours past the 256th have no slot in the palette but are still counted, since the
            // size of the map decides the format below.
            if (added && it->second < 256)
                palette[it->second] = color;
            crop.set(x, y, it->second);
        }
    const std::filesystem::path file = outputDirectory / (name + ".png");
    std::string error;
    bool written;
    if (entries.size() <= 256) {
        written = display::writePng(crop, file, &error, &palette);
    } else {
        // The crop holds indices so far, so it is filled again with the colours themselves before
        // it is written without a palette.
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                crop.set(x, y, screen.at(r.left + x, r.top + y));
        written = display::writePng(crop, file, &error);
    }
    // A failed assertion returns from this function only: the path is not printed, the test is
    // marked failed, and the script goes on to its next step.
    ASSERT_TRUE(written) << file << ": " << error;
    std::cout << file.string() << "\n";
}

// The picture is cut out of the whole screen, so anything lying over the window shows in it too.
void saveWindow(ScriptedUser& user, HWND window, const std::string& name)
{
    save(user.screen(), user.screenRect(window), name);
}

// The smallest part of the screen that holds both windows.
void saveAround(ScriptedUser& user, HWND top, HWND under, const std::string& name)
{
    const RECT a = user.screenRect(top);
    const RECT b = user.screenRect(under);
    save(user.screen(),
         RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)},
         name);
}

void saveScreen(ScriptedUser& user, const std::string& name)
{
    const Surface screen = user.screen();
    save(screen, RECT{0, 0, SHORT(screen.width()), SHORT(screen.height())}, name);
}

HWND configDialog(ScriptedUser& user) { return user.windowWith("Lumenfolio", IDC_PROTECTED); }
HWND changeDialog(ScriptedUser& user) { return user.windowWith("Change Password", IDC_OLDPASSWORD); }
HWND promptDialog(ScriptedUser& user) { return user.windowWith("Lumenfolio", IDC_PROMPTPASSWORD); }

// Ends right after "Password=": the user of this string appends the scrambled password and the
// line end.
const char* const protectedWithPassword =
    "[ScreenSaver.Lumenfol]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=";

} // namespace

TEST(Pictures, TheConfigurationDialogs)
{
    ScenarioSetup setup;
    setup.commandLine = "/c";
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return configDialog(user) != 0; }, "the configuration dialog");
        HWND config = configDialog(user);
        user.clickWindow(GetDlgItem(config, IDC_PROTECTED));
        saveWindow(user, config, "configuration");

        user.clickWindow(GetDlgItem(config, IDC_SETPASSWORD));
        user.waitUntil([&] { return changeDialog(user) != 0; }, "the change-password dialog");
        HWND change = changeDialog(user);
        if (everyState) {
            // Moved down and right, as a user drags it, so that both
            // dialogs' buttons show.
            const RECT c = user.screenRect(config);
            const RECT r = user.screenRect(change);
            MoveWindow(change, c.right - 80, c.bottom - 16, r.right - r.left, r.bottom - r.top, TRUE);
            user.wait(50);
            saveAround(user, change, config, "change-password-over-configuration");
            MoveWindow(change, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        }
        user.type("lumen");
        user.press(VK_TAB, '\t');
        user.type("lumes");
        saveWindow(user, change, "change-password");

        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return user.windows().size() > 2; }, "the message box");
        if (everyState)
            saveAround(user, user.windows().front(), change, "change-password-under-message-box");
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return user.windows().size() == 2; }, "the message box to go");
        if (everyState)
            saveWindow(user, change, "change-password-after-message-box");
        user.press(VK_ESCAPE, 0x1B);
        user.waitUntil([&] { return changeDialog(user) == 0; }, "the change-password dialog to go");
        if (everyState)
            saveWindow(user, config, "configuration-after-change-password");
        user.press(VK_ESCAPE, 0x1B);
        user.waitForExit();
    });
}

TEST(Pictures, TheSlideshowAndTheWakePrompt)
{
    ScenarioSetup setup;
    setup.settings = std::string(protectedWithPassword) + scrambled("lumen") + "\r\n";
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return saverWindow != 0 && user.windows().size() == 1; }, "the slideshow");
        // The wait above shows only that the window exists, not what has been painted in it, so
        // more time passes before the picture.
        user.wait(1000);
        saveScreen(user, "slideshow");

        user.press('A', 'a');
        user.waitUntil([&] { return promptDialog(user) != 0; }, "the wake prompt");
        // One letter short of the password set above, so the Return further down brings the notice
        // and does not end the saver.
        user.type("lume");
        // The prompt with the photo round it.
        const RECT prompt = user.screenRect(promptDialog(user));
        constexpr SHORT around = 96;
        // The subtraction and addition yield int, hence the casts. The margin may leave the
        // screen: a prompt at left 50 gives -46, which save() cuts to 0.
        save(user.screen(), RECT{SHORT(prompt.left - around), SHORT(prompt.top - around), SHORT(prompt.right + around),
                                 SHORT(prompt.bottom + around)},
             "wake-prompt");

        if (everyState) {
            saveWindow(user, promptDialog(user), "prompt");
            user.press(VK_RETURN, '\r');
            user.waitUntil([&] { return user.windows().size() > 2; }, "the notice");
            saveWindow(user, user.windows().front(), "notice");
            user.press(VK_RETURN, '\r');
            // Only the saver's window is left, so the script ends with the slideshow still
            // running; without "--all" it ends with the prompt open.
            user.waitUntil([&] { return user.windows().size() == 1; }, "the notice and the prompt to go");
        }
    });
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest has taken its own flags out of argv by now, so the directory is the first
    // argument left.
    if (argc < 2) {
        std::cerr << "usage: pictures DIRECTORY [--all]\n";
        return 2;
    }
    outputDirectory = argv[1];
    everyState = argc > 2 && std::string(argv[2]) == "--all";
    std::error_code error;
    // With the error code given, a failure is reported here and not thrown; a directory that
    // exists already is no error.
    std::filesystem::create_directories(outputDirectory, error);
    if (error) {
        std::cerr << "pictures: cannot create " << outputDirectory << ": " << error.message() << "\n";
        return 2;
    }
    return RUN_ALL_TESTS();
}
