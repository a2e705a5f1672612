// Turns what the user does on the screen into the platform's input
// messages: keys to the focus window, the mouse to the window under the
// cursor (or the one holding the capture), with the key state, the cursor
// position and double clicks kept as the platform keeps them.
#pragma once

#include "display/screen.h"
#include "gdi/gdi.h"
#include "user/queue.h"
#include "user/windowmanager.h"

#include <array>
#include <cstdlib>

namespace lumen::user {

class Input {
public:
    static constexpr Tick doubleClickTime = 500;
    static constexpr int doubleClickDistance = 4; // the box around the first press
    // Whether a second press at `second`, `later` ms after one at `first`,
    // makes a double click of the two.
    static bool doubleClick(Point first, Point second, Tick later)
    {
        return later <= doubleClickTime && std::abs(second.x - first.x) <= doubleClickDistance / 2
            && std::abs(second.y - first.y) <= doubleClickDistance / 2;
    }

    // The cursor starts as the arrow.
    Input(display::Screen& screen, WindowManager& windows, MessageQueue& queue, Clock& clock, gdi::Gdi& gdi);

    void process(const display::InputEvent& event);

    Point cursor() const { return cursor_; }
    // Moves the cursor, kept on the screen, and tells the window under it.
    void setCursorPos(Point p);
    // The cursor the screen shows from now on; 0, or a handle that is
    // not a cursor, hides it. Returns the one before.
    HCURSOR setCursor(HCURSOR cursor);

    HWND capture() const { return capture_; }
    HWND setCapture(HWND hwnd);
    void releaseCapture();

    // The key state as of the input message being handled, which is what
    // the program sees, whatever input has come in since.
    short keyState(int vk) const;
    // The input message just taken from the queue: its key state and
    // character become the ones the program sees.
    void messageTaken(const QueuedInput& input);
    // The character the key-down being translated types: the one the
    // screen gave the key-down last taken from the input, when it is that
    // one; for any other (one a program posted), the one the platform's
    // keyboard layout gives its virtual key with the key state as of now.
    char charFor(const MSG& keyDown) const;

    // The stack of windows changed: the window now under the cursor is
    // asked for the cursor shape (WM_SETCURSOR) before the program next
    // waits, as when the mouse moves onto it; no mouse move is made up.
    void windowsChanged() { cursorCheckPending_ = true; }
    void checkCursor();
    void windowGone(HWND hwnd);

private:
    display::Screen& screen_;
    WindowManager& windows_;
    MessageQueue& queue_;
    Clock& clock_;
    gdi::Gdi& gdi_;
    Point cursor_;
    HCURSOR cursorShape_ = 0;
    const CursorImage* shownCursor_ = nullptr; // what the screen was last given
    bool cursorCheckPending_ = false;
    HWND capture_ = 0;
    KeySnapshot keys_{};     // as the events come in
    KeySnapshot seenKeys_{}; // as of the message being handled
    MSG lastKeyDown_{};
    char lastKeyDownChar_ = 0;
    struct Press {
        UINT message = 0;
        HWND window = 0;
        Point at;
        Tick time = 0;
    } lastPress_;

    void key(const display::InputEvent& e);
    void closeRequest(const display::InputEvent& e);
    void desktopMoved(const display::InputEvent& e);
    void desktopActivate(const display::InputEvent& e);
    void postSystemCommand(HWND hwnd, WPARAM command, Tick time);
    void mouse(const display::InputEvent& e);
    void postMouse(HWND target, UINT message, Point screen, Tick time);
    void post(const MSG& msg, char ansi = 0);
    WPARAM mouseKeys() const;
    void syncModifiers(const display::InputEvent& e);
};

} // namespace lumen::user
