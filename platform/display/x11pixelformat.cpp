#include "display/x11pixelformat.h"

#include <bit>

namespace lumen::display {

namespace {

// The nearest of the levels 0 to `top` to the 8-bit channel `c`:
// c * top / 255 rounded, without a division (exact for every c and top).
constexpr std::uint32_t nearestLevel(std::uint32_t c, std::uint32_t top)
{
    std::uint32_t n = c * top + 128;
    return (n + (n >> 8)) >> 8;
}

} // namespace

std::optional<PackedPixelFormat> PackedPixelFormat::make(Masks masks, bool mostSignificantFirst)
{
    auto channel = [](std::uint32_t mask) -> std::optional<Channel> {
        if (mask == 0 || mask > 0xFFFF)
            return std::nullopt;
        const auto shift = std::uint32_t(std::countr_zero(mask));
        const std::uint32_t run = mask >> shift;
        // One run of bits: one more than it is a power of two.
        if ((run & (run + 1)) != 0 || run > 0xFF)
            return std::nullopt;
        return Channel{run, shift};
    };
    std::optional<Channel> red = channel(masks.red), green = channel(masks.green), blue = channel(masks.blue);
    if (!red || !green || !blue || (masks.red & masks.green) || (masks.red & masks.blue) || (masks.green & masks.blue))
        return std::nullopt;
    return PackedPixelFormat(*red, *green, *blue, mostSignificantFirst);
}

std::uint32_t PackedPixelFormat::pixel(Pixel colour) const
{
    return nearestLevel(redOf(colour), red_.top) << red_.shift | nearestLevel(greenOf(colour), green_.top) << green_.shift
        | nearestLevel(blueOf(colour), blue_.top) << blue_.shift;
}

std::size_t PackedPixelFormat::rowBytes(int width) { return (std::size_t(width) * 2 + 3) & ~std::size_t(3); }

void PackedPixelFormat::packRow(std::uint8_t* to, const Pixel* from, int width) const
{
    // The channels' levels and places are the same for the whole row, and
    // each pixel is worked out on its own, so the compiler can take several
    // pixels a step.
    const Channel r = red_, g = green_, b = blue_;
    auto value = [&](Pixel p) {
        return std::uint16_t(nearestLevel(redOf(p), r.top) << r.shift | nearestLevel(greenOf(p), g.top) << g.shift
                             | nearestLevel(blueOf(p), b.top) << b.shift);
    };
    if (mostSignificantFirst_) {
        for (int x = 0; x < width; ++x) {
            const std::uint16_t v = value(from[x]);
            to[2 * x] = std::uint8_t(v >> 8);
            to[2 * x + 1] = std::uint8_t(v);
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        const std::uint16_t v = value(from[x]);
        to[2 * x] = std::uint8_t(v);
        to[2 * x + 1] = std::uint8_t(v >> 8);
    }
}

} // namespace lumen::display
