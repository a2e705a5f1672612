#include "user/input.h"

#include "user/keymap.h"

#include <cstdlib>
#include <utility>

namespace lumen::user {

using display::InputEvent;
using display::MouseButton;

Input::Input(display::Screen& screen, WindowManager& windows, MessageQueue& queue, Clock& clock, gdi::Gdi& gdi)
    : screen_(screen), windows_(windows), queue_(queue), clock_(clock), gdi_(gdi)
{
    display::ScreenFormat f = screen.format();
    cursor_ = {f.width / 2, f.height / 2};
    cursorShape_ = gdi.arrowCursor();
    shownCursor_ = gdi.cursorImage(Handle16(cursorShape_));
    screen_.setCursor(shownCursor_);
}

void Input::syncModifiers(const InputEvent& e)
{
    auto set = [&](int vk, bool down) {
        if (e.virtualKey == vk)
            return;
        keys_[std::size_t(vk)] = std::uint8_t((keys_[std::size_t(vk)] & 0x01) | (down ? 0x80 : 0));
    };
    set(VK_SHIFT, e.modifiers & display::ModShift);
    set(VK_CONTROL, e.modifiers & display::ModControl);
    set(VK_MENU, e.modifiers & display::ModAlt);
}

short Input::keyState(int vk) const
{
    if (vk < 0 || vk > 255)
        return 0;
    std::uint8_t k = seenKeys_[std::size_t(vk)];
    return short((k & 0x80 ? 0x8000 : 0) | (k & 0x01));
}

void Input::messageTaken(const QueuedInput& input)
{
    seenKeys_ = input.keys;
    if (input.msg.message == WM_KEYDOWN || input.msg.message == WM_SYSKEYDOWN) {
        lastKeyDown_ = input.msg;
        lastKeyDownChar_ = input.ansi;
    }
}

char Input::charFor(const MSG& keyDown) const
{
    bool typed = keyDown.hwnd == lastKeyDown_.hwnd && keyDown.wParam == lastKeyDown_.wParam &&
                 keyDown.lParam == lastKeyDown_.lParam && keyDown.time == lastKeyDown_.time;
    if (typed)
        return lastKeyDownChar_;
    KeyModifiers modifiers;
    modifiers.shift = keyState(VK_SHIFT) < 0;
    modifiers.capsLock = keyState(VK_CAPITAL) & 1;
    modifiers.control = keyState(VK_CONTROL) < 0;
    modifiers.alt = keyState(VK_MENU) < 0;
    return characterOfKey(UINT(keyDown.wParam), modifiers);
}

void Input::post(const MSG& msg, char ansi)
{
    QueuedInput q;
    q.msg = msg;
    q.keys = keys_;
    q.ansi = ansi;
    queue_.postInput(q);
}

void Input::process(const InputEvent& e)
{
    syncModifiers(e);
    switch (e.kind) {
    case InputEvent::Kind::KeyDown:
    case InputEvent::Kind::KeyUp:
        key(e);
        break;
    case InputEvent::Kind::CloseRequest:
        closeRequest(e);
        break;
    case InputEvent::Kind::Activate:
        desktopActivate(e);
        break;
    case InputEvent::Kind::Deactivate:
        windows_.deactivateTask();
        break;
    case InputEvent::Kind::Moved:
        desktopMoved(e);
        break;
    case InputEvent::Kind::ScreenResized:
        windows_.screenResized();
        break;
    default:
        mouse(e);
        break;
    }
}

// The desktop's close command for a window: Close from its system menu,
// unless a modal window has disabled it meanwhile.
void Input::closeRequest(const InputEvent& e)
{
    if (HWND h = windows_.topLevelOfScreenId(e.window); h && windows_.isEnabled(h))
        postSystemCommand(h, SC_CLOSE, e.time);
}

// The desktop gave the keyboard to one of the windows (its window
// manager's click, Alt+Tab, its taskbar): that window becomes active, or
// the modal window that has disabled it, as for a press on it. Whatever the
// platform makes of it, the screen is told the stack again, so that the
// keyboard goes back to the window drawn as active.
void Input::desktopActivate(const InputEvent& e)
{
    if (HWND h = windows_.topLevelOfScreenId(e.window); h && windows_.isVisible(h))
        if (HWND target = windows_.activationTarget(h); target && target != windows_.active())
            windows_.activate(target);
    windows_.presentAgain();
}

// The desktop moved one of the top-level windows itself (a window
// manager's drag): the platform takes the window to where it now lies, so
// that the mouse finds what the screen shows there.
void Input::desktopMoved(const InputEvent& e)
{
    HWND h = windows_.topLevelOfScreenId(e.window);
    if (!h)
        return;
    Rect r = windows_.screenRect(h);
    if (r.origin() != e.position)
        windows_.move(h, Rect::fromSize(e.position, {r.width(), r.height()}), false);
}

void Input::postSystemCommand(HWND hwnd, WPARAM command, Tick time)
{
    MSG m{};
    m.hwnd = hwnd;
    m.message = WM_SYSCOMMAND;
    m.wParam = command;
    m.time = DWORD(time);
    m.pt = {SHORT(cursor_.x), SHORT(cursor_.y)};
    queue_.post(m);
}

void Input::key(const InputEvent& e)
{
    bool down = e.kind == InputEvent::Kind::KeyDown;
    std::uint8_t vk = std::uint8_t(e.virtualKey);
    bool wasDown = keys_[vk] & 0x80;
    if (down)
        keys_[vk] = std::uint8_t(0x80 | ((keys_[vk] & 0x01) ^ (wasDown ? 0 : 1)));
    else
        keys_[vk] = std::uint8_t(keys_[vk] & 0x01);

    bool alt = (keys_[VK_MENU] & 0x80) || vk == VK_MENU;
    bool ctrl = keys_[VK_CONTROL] & 0x80;
    if (down && vk == VK_ESCAPE && ctrl && !alt) {
        // Ctrl+Esc asks the active window for the task list.
        if (HWND active = windows_.active())
            postSystemCommand(active, SC_TASKLIST, e.time);
        return;
    }
    HWND target = windows_.focus();
    bool system = (alt && !ctrl) || vk == VK_F10;
    if (!target) {
        // With no focus window, keys go to the active window as system keys.
        target = windows_.active();
        system = true;
    }
    if (!target)
        return;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    DWORD lp = 1u | (DWORD(e.scanCode) << 16);
    if (alt)
        lp |= 1u << 29;
    if (!down || wasDown || e.repeat)
        lp |= 1u << 30;
    if (!down)
        lp |= 1u << 31;
    MSG m{};
    m.hwnd = target;
    m.message = message;
    m.wParam = vk;
    m.lParam = LPARAM(LONG(lp));
    m.time = DWORD(e.time);
    m.pt = {SHORT(cursor_.x), SHORT(cursor_.y)};
    post(m, down ? e.ansi : 0);
}

WPARAM Input::mouseKeys() const
{
    WPARAM k = 0;
    if (keys_[VK_LBUTTON] & 0x80)
        k |= MK_LBUTTON;
    if (keys_[VK_RBUTTON] & 0x80)
        k |= MK_RBUTTON;
    if (keys_[VK_MBUTTON] & 0x80)
        k |= MK_MBUTTON;
    if (keys_[VK_SHIFT] & 0x80)
        k |= MK_SHIFT;
    if (keys_[VK_CONTROL] & 0x80)
        k |= MK_CONTROL;
    return k;
}

void Input::postMouse(HWND target, UINT message, Point at, Tick time)
{
    if (!target || !windows_.isEnabled(target))
        return;
    Rect client = windows_.clientScreenRect(target);
    MSG m{};
    m.hwnd = target;
    m.message = message;
    m.wParam = mouseKeys();
    m.lParam = MAKELPARAM(SHORT(at.x - client.left), SHORT(at.y - client.top));
    if (!capture_ && !client.contains(at)) {
        // On the frame or caption: the non-client message, with the part
        // of the window hit and screen coordinates.
        m.message = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
        m.wParam = WPARAM(short(windows_.send(target, WM_NCHITTEST, 0, MAKELPARAM(SHORT(at.x), SHORT(at.y)))));
        m.lParam = MAKELPARAM(SHORT(at.x), SHORT(at.y));
    }
    m.time = DWORD(time);
    m.pt = {SHORT(at.x), SHORT(at.y)};
    post(m);
}

void Input::mouse(const InputEvent& e)
{
    display::ScreenFormat f = screen_.format();
    Point p{std::clamp(e.position.x, 0, f.width - 1), std::clamp(e.position.y, 0, f.height - 1)};
    if (e.kind == InputEvent::Kind::Motion && p == cursor_)
        return; // nothing moved, as when the pointer follows our own move
    HWND target = capture_ ? capture_ : windows_.windowFromPoint(p);
    cursor_ = p;
    if (e.kind == InputEvent::Kind::Motion) {
        postMouse(target, WM_MOUSEMOVE, p, e.time);
        return;
    }
    bool down = e.kind == InputEvent::Kind::ButtonDown;
    static constexpr UINT downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr int vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    std::size_t b = std::size_t(e.button);
    keys_[std::size_t(vks[b])] = down ? 0x80 : 0;
    UINT message = down ? downs[b] : downs[b] + 1;
    if (down) {
        const Window* w = windows_.get(target);
        bool dblclks = w && w->windowClass && (w->windowClass->style & CS_DBLCLKS);
        bool second = lastPress_.message == downs[b] && lastPress_.window == target &&
                      doubleClick(lastPress_.at, p, e.time - lastPress_.time);
        if (dblclks && second) {
            message = downs[b] + 2;
            lastPress_ = {};
        } else {
            lastPress_ = {downs[b], target, p, e.time};
        }
        // A press on another top-level window activates it, unless the
        // window answers WM_MOUSEACTIVATE that it does not take activation.
        // A press on a window that a modal window it owns has disabled
        // activates that window instead.
        HWND top = windows_.topLevelOf(target);
        if (top && top != windows_.active() && windows_.isEnabled(top)) {
            LRESULT answer = windows_.send(top, WM_MOUSEACTIVATE, top, MAKELPARAM(HTCLIENT, downs[b]));
            if (answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT)
                windows_.activate(top);
        } else if (top && !windows_.isEnabled(top)) {
            if (HWND popup = windows_.activationTarget(top); popup && popup != windows_.active())
                windows_.activate(popup);
        }
        // The screen is told the stack again, so that a screen whose
        // keyboard another program took gives it back to the window the
        // press leaves active, as a click-to-focus desktop does.
        windows_.presentAgain();
    }
    postMouse(target, message, p, e.time);
}

void Input::setCursorPos(Point p)
{
    display::ScreenFormat f = screen_.format();
    p = {std::clamp(p.x, 0, f.width - 1), std::clamp(p.y, 0, f.height - 1)};
    if (p == cursor_)
        return;
    cursor_ = p;
    screen_.movePointer(p);
    HWND target = capture_ ? capture_ : windows_.windowFromPoint(p);
    postMouse(target, WM_MOUSEMOVE, p, clock_.now());
}

HCURSOR Input::setCursor(HCURSOR cursor)
{
    HCURSOR old = cursorShape_;
    cursorShape_ = cursor;
    const CursorImage* image = cursor ? gdi_.cursorImage(Handle16(cursor)) : nullptr;
    if (image != shownCursor_) {
        shownCursor_ = image;
        screen_.setCursor(image);
    }
    return old;
}

HWND Input::setCapture(HWND hwnd)
{
    return std::exchange(capture_, hwnd);
}

void Input::releaseCapture() { capture_ = 0; }

void Input::checkCursor()
{
    if (!cursorCheckPending_)
        return;
    cursorCheckPending_ = false;
    if (capture_)
        return;
    HWND now = windows_.windowFromPoint(cursor_);
    if (now && windows_.isEnabled(now))
        windows_.send(now, WM_SETCURSOR, now, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void Input::windowGone(HWND hwnd)
{
    if (capture_ == hwnd)
        capture_ = 0;
    if (lastPress_.window == hwnd)
        lastPress_ = {};
}

} // namespace lumen::user
