#include "user/user.h"

#include "kernel/text.h"
#include "user/dialog.h"

#include <algorithm>
#include <new>

namespace lumen::user {

HOOKPROC Hooks::install(HOOKPROC proc)
{
    // Read before the insertion, or the procedure would be returned as its own predecessor.
    HOOKPROC previous = first();
    chain_.insert(chain_.begin(), proc);
    return previous;
}

bool Hooks::remove(HOOKPROC proc)
{
    auto it = std::find(chain_.begin(), chain_.end(), proc);
    if (it == chain_.end())
        return false;
    chain_.erase(it);
    return true;
}

bool Hooks::installed(HOOKPROC proc) const
{
    return std::find(chain_.begin(), chain_.end(), proc) != chain_.end();
}

User::User(display::Screen& screen, Clock& clock, gdi::Gdi& gdi)
    : screen_(screen), clock_(clock), gdi_(gdi), windows_(screen, classes_, gdi.systemPalette()),
      input_(screen, windows_, queue_, clock, gdi)
{
    registerSystemClasses(classes_, gdi);
    windows_.tree().onStackChanged = [this] { input_.windowsChanged(); };
    windows_.tree().onWindowGone = [this](HWND hwnd) {
        timers_.killAll(hwnd);
        menus_.windowGone(hwnd);
        queue_.dropWindow(hwnd);
        input_.windowGone(hwnd);
    };
    windows_.activation().onFocusMoved = [](HWND now) { dialogFocusMoved(now); };
}

User::~User() = default;

// Takes what the user did off the screen one thing at a time, only when
// the input messages made before are all handled: where a mouse message
// goes (the capture, the window under the cursor) is decided as late as
// the platform decides it.
void User::pumpInput()
{
    while (!queue_.inputWaiting()) {
        std::optional<display::InputEvent> e = screen_.waitForInput(clock_.now());
        if (!e)
            break;
        input_.process(*e);
    }
}

// The platform's fonts open right after the first present that shows a
// window, or before the first input message is handed out should one come
// first, unless a dialog opened them before: the first picture comes
// without waiting for them, and they are open before anything the user
// does can reach a window, so that a dialog that first shows later needs no
// file then (a locked saver's password prompt comes up even when the
// process has no file descriptor left). Fonts that cannot be opened end the
// program here (Gdi::dialogFont's exception), before the user can find a
// screen locked with no prompt to type into.
void User::openFonts() { gdi_.openFonts(); }

// What changed reaches the screen.
void User::present()
{
    if (windows_.present())
        openFonts();
}

std::optional<MSG> User::nextMessage(HWND filter, UINT first, UINT last, bool remove)
{
    pumpInput();
    if (auto m = queue_.takePosted(filter, first, last)) {
        if (!remove)
            queue_.postFront(*m); // peeking leaves it where it was
        return m;
    }
    if (queue_.quitPending()) {
        // What changed reaches the screen before the loop ends: a window
        // destroyed on the way out leaves the screen now, before the
        // program spends anything on taking itself down.
        if (remove)
            present();
        MSG m{};
        m.message = WM_QUIT;
        m.wParam = WPARAM(remove ? queue_.takeQuit() : 0);
        return m;
    }
    if (auto q = queue_.takeInput(filter, first, last)) {
        if (!windows_.exists(q->msg.hwnd))
            return nextMessage(filter, first, last, remove);
        openFonts();
        input_.messageTaken(*q);
        MSG m = q->msg;
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
            windows_.send(m.hwnd, WM_SETCURSOR, m.hwnd, MAKELPARAM(HTCLIENT, m.message));
        else if (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)
            windows_.send(m.hwnd, WM_SETCURSOR, m.hwnd, MAKELPARAM(m.wParam, m.message));
        if (!remove)
            queue_.postInputFront(*q);
        return m;
    }
    while (HWND h = windows_.nextToPaint()) {
        Window* w = windows_.get(h);
        if (w->frameNeeded) {
            w->frameNeeded = false;
            windows_.send(h, WM_NCPAINT, 0, 0);
            continue;
        }
        if (!messageMatches(MSG{h, WM_PAINT, 0, 0, 0, {}}, filter, first, last))
            break;
        MSG m{};
        m.hwnd = h;
        m.message = WM_PAINT;
        m.time = DWORD(clock_.now());
        return m;
    }
    if (auto t = timers_.takeDue(clock_.now())) {
        MSG m{};
        m.hwnd = t->window;
        m.message = WM_TIMER;
        m.wParam = t->id;
        m.lParam = reinterpret_cast<LPARAM>(t->proc);
        m.time = DWORD(clock_.now());
        if (messageMatches(m, filter, first, last))
            return m;
    }
    return std::nullopt;
}

bool User::getMessage(MSG& msg, HWND filter, UINT first, UINT last, bool wait, bool remove)
{
    for (;;) {
        if (std::optional<MSG> m = nextMessage(filter, first, last, remove)) {
            msg = *m;
            // Input messages keep the cursor position of their own moment;
            // every other message gets the position as it is now.
            bool input = (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
                         (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
                         (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK);
            if (!input) {
                Point c = input_.cursor();
                msg.pt = {SHORT(c.x), SHORT(c.y)};
            }
            return msg.message != WM_QUIT || !wait;
        }
        input_.checkCursor();
        present();
        if (!wait)
            return false;
        if (screenLost_ || screen_.failure()) {
            // The screen cannot go on: end the program.
            screenLost_ = true;
            queue_.postQuit(0);
            continue;
        }
        if (std::optional<display::InputEvent> e = screen_.waitForInput(timers_.nextDue()))
            input_.process(*e);
    }
}

LRESULT User::dispatch(const MSG& msg)
{
    MSG previous = current_;
    current_ = msg;
    LRESULT result = 0;
    if (msg.message == WM_TIMER && msg.lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg.lParam);
        proc(msg.hwnd, WM_TIMER, msg.wParam, DWORD(clock_.now()));
    } else if (windows_.exists(msg.hwnd)) {
        // Memory that runs out while a window handles a message ends that
        // handling, not the program: a locked saver stays locked and tries
        // again at the next key.
        try {
            result = windows_.send(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        } catch (const std::bad_alloc&) {
            OutputDebugString("out of memory: a message was dropped");
        }
        if (msg.message == WM_PAINT)
            if (Window* w = windows_.get(msg.hwnd); w && !w->invalid.empty() && !w->proc)
                windows_.validate(msg.hwnd, std::nullopt);
    }
    current_ = previous;
    return result;
}

void User::translate(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
        return;
    char c = input_.charFor(msg);
    if (!c)
        return;
    MSG m = msg;
    m.message = msg.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // The cast keeps characters above 127 positive: 0xE9 gives 233, not a sign-extended value. At
    // the front of the queue, the character is taken before other posted messages and later input.
    m.wParam = WPARAM(std::uint8_t(c));
    queue_.postFront(m);
}

bool User::callMessageFilter(int code, MSG& msg)
{
    HOOKPROC hook = hooks_.first();
    return hook && hook(code, 0, reinterpret_cast<LPARAM>(&msg)) != 0;
}

UINT User::registerMessage(const std::string& name)
{
    if (name.empty())
        return 0;
    std::string key = kernel::ansiUpperCopy(name);
    auto it = atoms_.find(key);
    if (it != atoms_.end())
        return it->second;
    if (atoms_.size() >= 0x3FFF)
        return 0;
    // Numbers run from 0xC000 to 0xFFFE; the third name gets 0xC002. They come from the table's
    // size, so erasing an entry would let two names share one.
    UINT number = UINT(0xC000 + atoms_.size());
    atoms_.emplace(key, number);
    return number;
}

} // namespace lumen::user
