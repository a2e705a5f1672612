/*
 * Holds a task's posted messages, input and timers apart, so that the caller decides in which
 * order they are asked. Posted messages and input are searched from the front for the first one
 * messageMatches accepts, which then leaves its queue. A due timer is returned as a copy and stays
 * in the list, rescheduled, until it is killed.
 */
#include "user/queue.h"

#include <algorithm>

namespace lumen::user {

bool messageMatches(const MSG& m, HWND filter, UINT first, UINT last)
{
    if (filter && m.hwnd != filter)
        return false;
    // A range of 0 to 0 stands for every message; other ranges include both ends.
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
}

namespace {

std::optional<MSG> take(std::deque<MSG>& q, HWND filter, UINT first, UINT last)
{
    auto it = std::find_if(q.begin(), q.end(), [&](const MSG& m) { return messageMatches(m, filter, first, last); });
    if (it == q.end())
        return std::nullopt;
    MSG m = *it;
    q.erase(it);
    return m;
}

} // namespace

std::optional<MSG> MessageQueue::takePosted(HWND filter, UINT first, UINT last)
{
    return take(posted_, filter, first, last);
}

std::optional<QueuedInput> MessageQueue::takeInput(HWND filter, UINT first, UINT last)
{
    auto it = std::find_if(input_.begin(), input_.end(),
                           [&](const QueuedInput& q) { return messageMatches(q.msg, filter, first, last); });
    if (it == input_.end())
        return std::nullopt;
    QueuedInput q = *it;
    input_.erase(it);
    return q;
}

void MessageQueue::dropWindow(HWND hwnd)
{
    std::erase_if(input_, [&](const QueuedInput& q) { return q.msg.hwnd == hwnd; });
}

UINT Timers::set(HWND window, UINT id, UINT period, TIMERPROC proc, Tick now)
{
    if (period == 0)
        period = 1;
    if (!window) {
        // Without a window the caller's id is ignored and the next free one is given out, going
        // back to 0x7F00 when the counter wraps to 0.
        id = nextFreeId_++;
        if (nextFreeId_ == 0)
            nextFreeId_ = 0x7F00;
    }
    for (Timer& t : timers_)
        if (t.window == window && t.id == id) {
            t.period = period;
            t.proc = proc;
            t.due = now + period;
            // A result of 0 would read as failure, so a window's timer with id 0 reports 1 though
            // it is stored, and fires, as 0.
            return id ? id : 1;
        }
    timers_.push_back({window, id, period, proc, now + period});
    return window ? (id ? id : 1) : id;
}

bool Timers::kill(HWND window, UINT id)
{
    return std::erase_if(timers_, [&](const Timer& t) { return t.window == window && t.id == id; }) > 0;
}

void Timers::killAll(HWND window)
{
    std::erase_if(timers_, [&](const Timer& t) { return t.window == window; });
}

std::optional<Tick> Timers::nextDue() const
{
    std::optional<Tick> next;
    for (const Timer& t : timers_)
        if (!next || t.due < *next)
            next = t.due;
    return next;
}

std::optional<Timer> Timers::takeDue(Tick now)
{
    Timer* best = nullptr;
    for (Timer& t : timers_)
        if (t.due <= now && (!best || t.due < best->due))
            best = &t;
    if (!best)
        return std::nullopt;
    Timer fired = *best;
    // Counting from now drops missed ticks: a timer of period 100 due at 1000 and taken at 1350
    // fires once and is next due at 1450.
    best->due = now + best->period;
    return fired;
}

} // namespace lumen::user
