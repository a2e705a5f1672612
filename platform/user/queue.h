// The task's message queue: posted messages, input, painting, timers and
// the quit message, retrieved in the platform's order.
#pragma once

#include "base/clock.h"
#include "user/window.h"

#include <array>
#include <deque>
#include <optional>
#include <vector>

namespace lumen::user {

struct Timer {
    HWND window = 0;
    UINT id = 0;
    UINT period = 0;
    TIMERPROC proc = nullptr;
    Tick due = 0;
};

class Timers {
public:
    // A timer with an id already in use on the window gets the new period
    // and procedure; it is the same timer.
    UINT set(HWND window, UINT id, UINT period, TIMERPROC proc, Tick now);
    bool kill(HWND window, UINT id);
    void killAll(HWND window);
    std::optional<Tick> nextDue() const;
    // The earliest timer that is due, rescheduled one period from now.
    std::optional<Timer> takeDue(Tick now);
    const std::vector<Timer>& all() const { return timers_; }

private:
    std::vector<Timer> timers_;
    UINT nextFreeId_ = 0x7F00;
};

// The state of every key when an input message was made, and the
// character a key-down types: what GetKeyState and TranslateMessage see
// while that message is handled.
using KeySnapshot = std::array<std::uint8_t, 256>;

struct QueuedInput {
    MSG msg{};
    KeySnapshot keys{};
    char ansi = 0;
};

class MessageQueue {
public:
    void post(const MSG& msg) { posted_.push_back(msg); }
    void postFront(const MSG& msg) { posted_.push_front(msg); }
    void postInput(const QueuedInput& input) { input_.push_back(input); }
    void postInputFront(const QueuedInput& input) { input_.push_front(input); }
    void postQuit(int exitCode)
    {
        quitPending_ = true;
        quitCode_ = exitCode;
    }
    std::optional<MSG> takePosted(HWND filter, UINT first, UINT last);
    std::optional<QueuedInput> takeInput(HWND filter, UINT first, UINT last);
    bool quitPending() const { return quitPending_; }
    int takeQuit()
    {
        quitPending_ = false;
        return quitCode_;
    }
    bool inputWaiting() const { return !input_.empty(); }
    void dropWindow(HWND hwnd);

private:
    std::deque<MSG> posted_;
    std::deque<QueuedInput> input_;
    bool quitPending_ = false;
    int quitCode_ = 0;
};

bool messageMatches(const MSG& m, HWND filter, UINT first, UINT last);

} // namespace lumen::user
