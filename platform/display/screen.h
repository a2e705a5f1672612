// The boundary between the window manager and a real display.
//
// The window manager owns every window and draws each top-level window into
// a surface of its own. A screen only shows those surfaces, stacked as the
// window manager says, and hands back what the user does. Keeping the
// boundary this small keeps every screen simple: the headless screen for
// tests and machines without a desktop, and the X11 screen for the desktop.
#pragma once

#include "base/clock.h"
#include "base/cursorimage.h"
#include "base/geometry.h"
#include "base/iconimage.h"
#include "base/surface.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace lumen::display {

struct ScreenFormat {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

// One top-level window as the screen sees it.
struct ScreenWindow {
    std::uint32_t id = 0;         // stable for the window's life, never reused
    Rect frame;                   // screen coordinates; the surface is frame-sized
    bool topmost = false;         // stays above every window that is not topmost
    const Surface* pixels = nullptr;
    std::string title;            // for the desktop's window list
    bool active = false;          // the window the keyboard goes to
    // The id of the window that owns this one (a dialog's or message box's
    // owner), 0 for none. The desktop keeps an owned window above its owner
    // and gives it no entry of its own in its window list; the owner may lie
    // anywhere in the stack, below or above.
    std::uint32_t owner = 0;
    // The icon the desktop shows for the window, every size it has; the
    // same images come as the same pointer. nullptr for none.
    std::shared_ptr<const IconImages> icon{};
};

// A part of one window's surface that changed since it was last presented,
// in the window's own coordinates.
// Parts of one window come in the order they were drawn; a part filled
// with one pixel value may be filled by the display itself.
struct Damage {
    std::uint32_t id = 0;
    Rect area;
    std::optional<Pixel> solid = std::nullopt; // every pixel of `area` is this value
};

enum class MouseButton : std::uint8_t { Left, Right, Middle };

// Modifier keys held when an event happened.
enum Modifier : std::uint8_t {
    ModShift = 1,
    ModControl = 2,
    ModAlt = 4,
};

struct InputEvent {
    // CloseRequest: the desktop asks for window `window` to close (a window
    // manager's close command).
    // Activate: the desktop gave the keyboard to window `window` (a window
    // manager's click, Alt+Tab, its taskbar); the platform activates it, or
    // the window it would activate instead, and the screen then gives the
    // keyboard to whichever window the next present makes active. A screen
    // whose windows nobody else focuses (the headless one) never sends it,
    // nor Deactivate.
    // Deactivate: the desktop gave the keyboard to another program's window
    // (a click there, its taskbar, another client taking the focus); the
    // platform deactivates its active window, as when a window of another
    // task is activated, until the desktop gives one of its windows the
    // keyboard again (Activate) or the user presses on one. Never sent while
    // the screen is locked: then nothing takes the keyboard from it.
    // Moved: the desktop moved window `window` itself (a window manager's
    // drag, another client); `position` is its frame's new top-left corner.
    // ScreenResized: the screen has another size since it last said so, or
    // since it was opened (a display change, another primary monitor, a
    // host window resized); format() tells the new one. The platform fits
    // its windows to it.
    enum class Kind : std::uint8_t {
        KeyDown,
        KeyUp,
        ButtonDown,
        ButtonUp,
        Motion,
        CloseRequest,
        Activate,
        Deactivate,
        Moved,
        ScreenResized,
    };
    Kind kind = Kind::Motion;
    Point position;                 // pointer position, screen coordinates
    MouseButton button = MouseButton::Left;
    std::uint16_t virtualKey = 0;   // the platform's virtual-key code
    std::uint8_t scanCode = 0;
    bool repeat = false;            // a key-down repeated by holding the key
    char ansi = 0;                  // the ANSI character the key types, 0 if none
    std::uint8_t modifiers = 0;     // Modifier bits
    Tick time = 0;
    std::uint32_t window = 0;       // CloseRequest, Activate, Moved: the ScreenWindow id
};

// Why a screen cannot go on; the program then ends, saying so.
struct ScreenFailure {
    enum class Kind : std::uint8_t {
        DisplayLost,  // the display went away
        LockRefused,  // the screen could not be locked for a full-screen topmost window
    };
    Kind kind = Kind::DisplayLost;
    std::string reason; // one line, for standard error
};

class Screen {
public:
    virtual ~Screen() = default;

    virtual ScreenFormat format() const = 0;

    // On a screen of 8 bits per pixel every pixel of every surface is an
    // entry of the system palette, and these are the entries' colours. The
    // screen shows them from the next present on, together with the pixels
    // of that present, so that no frame shows pixels in colours meant for
    // others. Other screens are never given a palette.
    virtual void setPalette(const std::array<Pixel, 256>& colors) = 0;

    // Shows `stack` (topmost first; windows not in it are not shown) and
    // copies the damaged areas of their surfaces to the display.
    virtual void present(std::span<const ScreenWindow> stack, std::span<const Damage> damage) = 0;

    // The next thing the user did. Waits until `deadline` at the latest
    // (forever when there is none), sleeping in the kernel meanwhile; a
    // deadline in the past only looks whether input is waiting.
    virtual std::optional<InputEvent> waitForInput(std::optional<Tick> deadline) = 0;

    // The cursor the pointer shows over the program's windows from now on:
    // `image`, or nothing at all for nullptr. The screen keeps what it needs
    // of the image; it need not outlive the call.
    virtual void setCursor(const CursorImage* image) = 0;
    // Moves the pointer; the caller has already kept `to` on the screen.
    virtual void movePointer(Point to) = 0;

    // Set once the screen cannot go on (the display has gone away for good,
    // or the lock could not be taken); the program then ends.
    virtual std::optional<ScreenFailure> failure() const { return std::nullopt; }
};

} // namespace lumen::display
