#include "gdi/mapping.h"

#include <algorithm>

namespace lumen::gdi {

namespace {

// value × numerator / denominator, rounded to the nearest whole number as
// the platform maps coordinates.
long long scale(long long value, int numerator, int denominator)
{
    if (denominator == 0)
        return 0;
    __int128 v = (__int128)value * numerator; // a 33-bit value times a 32-bit one
    __int128 d = denominator;
    if (d < 0)
        v = -v, d = -d;
    __int128 q = v >= 0 ? (v + d / 2) / d : -((-v + d / 2) / d);
    return (long long)std::clamp<__int128>(q, -(__int128(1) << 62), __int128(1) << 62);
}

// Device coordinates are worked out in 64 bits and kept within ±2^30, far
// beyond any surface, so that no pair of 32-bit arguments overflows them and
// a surface's offset can still be added.
int deviceCoordinate(long long v)
{
    constexpr long long limit = 1LL << 30;
    return int(std::clamp(v, -limit, limit));
}

} // namespace

int Mapping::toDeviceX(int x) const
{
    long long offset = (long long)x - windowOrg.x;
    if (mode != 1)
        offset = scale(offset, viewportExt.width, windowExt.width);
    return deviceCoordinate(offset + viewportOrg.x);
}

int Mapping::toDeviceY(int y) const
{
    long long offset = (long long)y - windowOrg.y;
    if (mode != 1)
        offset = scale(offset, viewportExt.height, windowExt.height);
    return deviceCoordinate(offset + viewportOrg.y);
}

Point Mapping::toDevice(Point p) const { return {toDeviceX(p.x), toDeviceY(p.y)}; }

} // namespace lumen::gdi
