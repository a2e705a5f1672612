// The time the platform runs on, in milliseconds since the session began.
// The program runs on the real clock; tests run on a virtual one that moves
// only when told, so that a timer of many seconds costs no test time.
#pragma once

#include <cstdint>

namespace lumen {

using Tick = std::uint64_t; // milliseconds

class Clock {
public:
    virtual ~Clock() = default;
    virtual Tick now() const = 0;
    // Blocks until `deadline`: the real clock sleeps in the kernel, the
    // virtual clock simply moves there.
    virtual void sleepUntil(Tick deadline) = 0;
};

class RealClock final : public Clock {
public:
    RealClock();
    Tick now() const override;
    void sleepUntil(Tick deadline) override;

private:
    std::int64_t startNanoseconds_;
};

class VirtualClock final : public Clock {
public:
    Tick now() const override { return now_; }
    void sleepUntil(Tick deadline) override
    {
        if (deadline > now_)
            now_ = deadline;
    }
    void advanceTo(Tick t) { sleepUntil(t); }

private:
    Tick now_ = 0;
};

} // namespace lumen
