// A platform of its own for each test, on a headless screen with a virtual
// clock, in the test's own process: for tests of the platform's functions
// that need no program around them.
#pragma once

#include "windows.h"

#include "base/clock.h"
#include "display/headless.h"
#include "gdi/freetypeface.h"
#include "runtime/system.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumen::test {

// Thrown when the code under test waits for input and the test has none
// left to give: the test fails instead of hanging.
struct NoMoreInput : std::runtime_error {
    NoMoreInput() : std::runtime_error("the code waits for input and the test has no more to give") {}
};

class PlatformTest : public ::testing::Test, public display::HeadlessScreen::Driver {
protected:
    explicit PlatformTest(display::ScreenFormat format = {640, 480, 8});
    void SetUp() override;
    void TearDown() override;

    // Registers a window class of the test's own in the module's instance.
    BOOL registerClass(LPCSTR name, WNDPROC proc, HBRUSH background = 0, UINT style = 0, HCURSOR cursor = 0);

    // Resources of the module; the default has only a small string table.
    virtual std::vector<std::byte> makeResources();

    // What to do the next times the code waits for input, in order. With
    // none left, waiting lets the clock run to the next timer, and waiting
    // with no timer throws NoMoreInput.
    void whenIdle(std::function<void()> action) { idleActions_.push_back(std::move(action)); }

    // Input, queued for the code to read.
    void key(WORD virtualKey, char ansi = 0, std::uint8_t modifiers = 0);
    void keyDown(WORD virtualKey, char ansi = 0, std::uint8_t modifiers = 0, bool repeat = false);
    void keyUp(WORD virtualKey, std::uint8_t modifiers = 0);
    void type(const std::string& text);
    // One mouse event as the screen reports it: a press, a release or a move.
    void mouse(display::InputEvent::Kind kind, int x, int y, display::MouseButton button = display::MouseButton::Left,
               std::uint8_t modifiers = 0);
    void mouseMove(int x, int y);
    void click(int x, int y, display::MouseButton button = display::MouseButton::Left);

    // Runs the message loop until `done` or the quit message, at most `limit` messages.
    void pump(const std::function<bool()>& done, int limit = 10000);
    // Runs the message loop until nothing is left to do but wait, giving
    // the queued idle actions their turns first.
    void settle();

    // The pixels of the top-level window that holds `hwnd`, in colours
    // (0x00RRGGBB) whatever the screen's depth.
    Surface surfaceOf(HWND hwnd);

    // The settings directory the platform is made with; a fixture may name
    // its own before SetUp.
    std::filesystem::path settingsDirectory = std::filesystem::temp_directory_path() / "lumenfolio-platform-test";
    // How the platform opens its fonts' faces; a fixture may name its own
    // before SetUp.
    gdi::FaceOpener openFontFace = gdi::openFreeTypeFace;
    VirtualClock clock;
    display::HeadlessScreen screen;
    std::unique_ptr<System> system;
    HINSTANCE instance = 0;

private:
    std::vector<std::byte> resources_;
    std::deque<std::function<void()>> idleActions_;
    bool settling_ = false;

    void idle(std::optional<Tick> deadline) override;
};

} // namespace lumen::test
