/*
 * Builds a platform on a headless screen and a virtual clock, and plays the user in front of it.
 * SetUp must run before anything here calls the platform, since it makes the system from members a
 * derived fixture may have changed. Input goes into the screen stamped with the clock's time; pump
 * and settle then take messages until there is nothing to read, when the screen's driver call,
 * idle, ends the wait with a queued action, a step of the clock or NoMoreInput.
 */
#include "support/platform_fixture.h"

#include "support/keystroke.h"
#include "support/reswriter.h"
#include "user/user.h"

#include <filesystem>
#include <span>

namespace lumen::test {

PlatformTest::PlatformTest(display::ScreenFormat format) : screen(format, clock) {}

std::vector<std::byte> PlatformTest::makeResources()
{
    ResWriter res;
    res.addStringTable({{7, "Seven"}, {1007, "ScreenSaver.Lumenfol"}});
    return res.bytes();
}

BOOL PlatformTest::registerClass(LPCSTR name, WNDPROC proc, HBRUSH background, UINT style, HCURSOR cursor)
{
    WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClass(&wc);
}

void PlatformTest::SetUp()
{
    resources_ = makeResources();
    SystemConfig config;
    config.screen = &screen;
    config.clock = &clock;
    config.resources = resources_;
    config.settingsDirectory = settingsDirectory;
    config.openFontFace = openFontFace;
    system = std::make_unique<System>(config);
    screen.setDriver(this);
    instance = GetModuleHandle(NULL);
}

void PlatformTest::TearDown()
{
    // Ends the platform here and not in the destructor, while the members of a derived fixture
    // still exist.
    system.reset();
}

void PlatformTest::idle(std::optional<Tick> deadline)
{
    if (!idleActions_.empty()) {
        // Taken off the queue before it runs, so that an action which itself waits for input meets
        // the next one and not itself again.
        auto action = std::move(idleActions_.front());
        idleActions_.pop_front();
        action();
        return;
    }
    // Tested before the deadline: a repeating timer would otherwise keep settle going by moving
    // the clock on again and again.
    if (settling_)
        throw NoMoreInput();
    if (deadline) {
        clock.advanceTo(*deadline);
        return;
    }
    throw NoMoreInput();
}

void PlatformTest::keyDown(WORD virtualKey, char ansi, std::uint8_t modifiers, bool repeat)
{
    display::InputEvent e;
    e.kind = display::InputEvent::Kind::KeyDown;
    e.virtualKey = virtualKey;
    e.scanCode = std::uint8_t(virtualKey);
    e.ansi = ansi;
    e.modifiers = modifiers;
    e.repeat = repeat;
    e.time = clock.now();
    screen.inject(e);
}

void PlatformTest::keyUp(WORD virtualKey, std::uint8_t modifiers)
{
    display::InputEvent e;
    e.kind = display::InputEvent::Kind::KeyUp;
    e.virtualKey = virtualKey;
    e.scanCode = std::uint8_t(virtualKey);
    e.modifiers = modifiers;
    e.time = clock.now();
    screen.inject(e);
}

void PlatformTest::key(WORD virtualKey, char ansi, std::uint8_t modifiers)
{
    keyDown(virtualKey, ansi, modifiers);
    keyUp(virtualKey, modifiers);
}

void PlatformTest::type(const std::string& text)
{
    for (char c : text) {
        Keystroke k = keystrokeFor(c);
        key(k.virtualKey, c, k.modifiers);
    }
}

void PlatformTest::mouse(display::InputEvent::Kind kind, int x, int y, display::MouseButton button,
                         std::uint8_t modifiers)
{
    display::InputEvent e;
    e.kind = kind;
    e.position = {x, y};
    e.button = button;
    e.modifiers = modifiers;
    e.time = clock.now();
    screen.inject(e);
}

void PlatformTest::mouseMove(int x, int y) { mouse(display::InputEvent::Kind::Motion, x, y); }

void PlatformTest::click(int x, int y, display::MouseButton button)
{
    mouseMove(x, y);
    mouse(display::InputEvent::Kind::ButtonDown, x, y, button);
    mouse(display::InputEvent::Kind::ButtonUp, x, y, button);
}

void PlatformTest::pump(const std::function<bool()>& done, int limit)
{
    MSG msg;
    // `done` is asked before each message, so a condition that already holds takes none.
    for (int i = 0; i < limit && !done(); ++i) {
        if (!GetMessage(&msg, 0, 0, 0))
            return;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

void PlatformTest::settle()
{
    settling_ = true;
    try {
        MSG msg;
        // The limit ends the loop when messages keep causing new ones.
        for (int i = 0; i < 10000; ++i) {
            if (!GetMessage(&msg, 0, 0, 0))
                break;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    } catch (const NoMoreInput&) {
    }
    settling_ = false;
}

Surface PlatformTest::surfaceOf(HWND hwnd)
{
    HWND top = system->user().windows().topLevelOf(hwnd);
    Surface surface = *system->user().windows().get(top)->surface;
    const gdi::SystemPalette& palette = system->gdi().systemPalette();
    // On a palette device a pixel is an index, and its low byte picks the colour. The loop
    // rewrites the copy taken above; at other depths the pixels are returned as they are.
    if (palette.paletteDevice())
        for (int y = 0; y < surface.height(); ++y)
            for (Pixel& p : std::span(surface.row(y), std::size_t(surface.width())))
                p = palette.colors()[p & 0xFF];
    return surface;
}

} // namespace lumen::test
