/*
 * Counts milliseconds on the kernel's monotonic clock from the moment a RealClock is made, so
 * now() and sleepUntil() share one zero point.
 */
#include "base/clock.h"

#include <cerrno>
#include <ctime>

namespace lumen {

namespace {

std::int64_t monotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

RealClock::RealClock() : startNanoseconds_(monotonicNanoseconds()) {}

Tick RealClock::now() const
{
    return Tick((monotonicNanoseconds() - startNanoseconds_) / 1'000'000);
}

void RealClock::sleepUntil(Tick deadline)
{
    std::int64_t target = startNanoseconds_ + std::int64_t(deadline) * 1'000'000;
    timespec ts{time_t(target / 1'000'000'000), long(target % 1'000'000'000)};
    // The target is an absolute time, so a sleep cut short by a signal resumes without growing
    // longer.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace lumen
