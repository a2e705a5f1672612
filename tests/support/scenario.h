// Runs the whole program on the headless screen with a virtual clock, while
// a script plays the user: it looks at the screen (the windows that are up,
// their texts, their pixels) and acts on it with the keyboard and the mouse,
// also while the program sits in a modal loop.
//
// Each scenario runs in a child process of its own, so that the program
// starts from zeroed process-wide state exactly as it does when started.
// The program and the script take turns: the script runs only while the
// program waits for input, so both see one consistent state.
#pragma once

#include "windows.h"

#include "base/clock.h"
#include "display/headless.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumen {
class System;
}
namespace lumen::kernel {
class PhotoSource;
}

namespace lumen::test {

struct ScenarioSetup {
    std::string commandLine = "/s";
    display::ScreenFormat screen{1024, 768, 8};
    // The module's resources; the program's own when empty.
    std::optional<std::vector<std::byte>> resources;
    // The text of "control.ini" before the program starts; no file when empty.
    std::string settings;
    bool anotherCopyRunning = false;
    bool helpAvailable = true;
    // The program's file of help topics; none when empty, and help then
    // names the file and context asked for.
    std::filesystem::path helpTopics;
    // A settings directory that outlives the scenario, for stories told
    // over several runs; a fresh one, removed afterwards, when empty.
    std::filesystem::path settingsDirectory;
    // Runs on the program's side, with the platform set up, just before
    // WinMain: for windows that are already there when the program starts.
    std::function<void()> beforeWinMain;
    // Photos that stand in for the module's, as a photo folder gives them.
    kernel::PhotoSource* photos = nullptr;
};

struct ScenarioResult {
    bool ended = false;
    int exitCode = -1;
};

class ScriptedUser {
public:
    // Time: a wait lets virtual time pass while the program runs.
    Tick now() const;
    void wait(Tick milliseconds);
    // Lets the program run until `condition` holds; fails the test, naming
    // `what`, when it does not hold within `timeout` of virtual time, when
    // the program ends, or when nothing more can happen.
    void waitUntil(const std::function<bool()>& condition, const std::string& what, Tick timeout = 120'000);
    int waitForExit(Tick timeout = 120'000);
    bool programEnded() const;
    // What the program left behind when WinMain returned.
    struct Leftovers {
        int procInstances = 0;
        bool hooks = false;
        std::size_t windows = 0;
        std::size_t gdiObjects = 0;
        std::size_t deviceContexts = 0;
        int resourceLocks = 0;
        std::size_t localBlocks = 0;
    };
    const Leftovers& leftovers() const;

    // Looking at the screen.
    // What the screen shows, in colours (0x00RRGGBB) whatever its depth.
    Surface screen() const;
    Pixel pixel(int x, int y) const;
    bool cursorVisible() const;
    // Visible top-level windows, topmost first.
    std::vector<HWND> windows() const;
    // The topmost window with that caption, and among those the topmost
    // with a control of that id or a child with that text; 0 for none.
    HWND windowWithCaption(const std::string& caption) const;
    HWND windowWith(const std::string& caption, int controlId) const;
    HWND windowWithText(const std::string& caption, const std::string& childText) const;
    // The topmost window of a window class, by its name.
    HWND windowOfClass(const std::string& className) const;
    HWND childWithText(HWND parent, const std::string& text) const;
    std::vector<HWND> children(HWND parent) const;
    std::string text(HWND hwnd) const;
    RECT screenRect(HWND hwnd) const;
    System& system() const;

    // Acting on it.
    void moveMouse(int x, int y);
    void click(int x, int y, display::MouseButton button = display::MouseButton::Left);
    void clickWindow(HWND hwnd);
    void press(WORD virtualKey, char ansi = 0, std::uint8_t modifiers = 0);
    void type(const std::string& text);
    // The desktop's close command for a top-level window (a window
    // manager's close button or shortcut).
    void askToClose(HWND topLevel);
    // The screen takes another size, as a display's mode change makes it.
    void resizeScreen(Size size);
    // Posts a message to a window, as the platform would deliver it.
    void post(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // The text of a file in the settings directory ("" when missing).
    std::string settingsFile(const std::string& name = "control.ini") const;
    void writeSettingsFile(const std::string& text, const std::string& name = "control.ini");

    struct Session;
    explicit ScriptedUser(Session& session) : s_(session) {}

private:
    Session& s_;
    void resume(std::optional<Tick> advanceTo);
    void inject(const display::InputEvent& e);
};

// Runs the program with `script` as its user. Failures the script reports
// (gtest assertions, or a wait that never ends) become failures of the
// calling test; so does a program that crashes or hangs.
ScenarioResult runScenario(const ScenarioSetup& setup, const std::function<void(ScriptedUser&)>& script);

// The colour of pixel (x, y), counted from the top-left corner, of a packed
// 8-bit device-independent bitmap.
Pixel dibPixel(const std::byte* packedDib, int x, int y);
// A bitmap resource of the program's own module.
std::vector<std::byte> moduleBitmap(std::uint16_t id);
// The program's own resources.
std::vector<std::byte> moduleResources();
// The program's own resources without its photos: its string table, dialog
// templates and icon, for tests to add photos of their own to.
class ResWriter;
ResWriter moduleWithoutPhotos();
// The stored form of a typed password, as the saver writes it.
std::string scrambled(const std::string& typed);

} // namespace lumen::test
