#include "display/x11pixelformat.h"

#include <bit>
#include <cstring>

namespace lumen::display {

namespace {

// The nearest of the levels of a channel of `bits` bits to the 8-bit
// channel `c`: c * (2^bits - 1) / 255 rounded, made of a shift, a
// subtraction and no division (exact for every c and every width).
constexpr std::uint32_t nearestLevel(std::uint32_t c, std::uint32_t bits)
{
    const std::uint32_t n = (c << bits) - c + 128;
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
        return Channel{std::uint32_t(std::popcount(run)), shift};
    };
    std::optional<Channel> red = channel(masks.red), green = channel(masks.green), blue = channel(masks.blue);
    if (!red || !green || !blue || (masks.red & masks.green) || (masks.red & masks.blue) || (masks.green & masks.blue))
        return std::nullopt;
    return PackedPixelFormat(*red, *green, *blue, mostSignificantFirst);
}

std::uint32_t PackedPixelFormat::pixel(Pixel colour) const
{
    return nearestLevel(redOf(colour), red_.bits) << red_.shift
        | nearestLevel(greenOf(colour), green_.bits) << green_.shift
        | nearestLevel(blueOf(colour), blue_.bits) << blue_.shift;
}

std::size_t PackedPixelFormat::rowBytes(int width) { return (std::size_t(width) * 2 + 3) & ~std::size_t(3); }

void PackedPixelFormat::packRow(std::uint8_t* to, const Pixel* from, int width) const
{
    // Pixels are worked out a block at a time into a block of their own,
    // each on its own, with the same widths and places for all: the
    // compiler takes a whole block in a few vector steps.
    constexpr int block = 16;
    const std::uint32_t rBits = red_.bits, gBits = green_.bits, bBits = blue_.bits;
    const std::uint32_t rShift = red_.shift, gShift = green_.shift, bShift = blue_.shift;
    auto value = [&](Pixel p) {
        return std::uint16_t(nearestLevel(redOf(p), rBits) << rShift | nearestLevel(greenOf(p), gBits) << gShift
                             | nearestLevel(blueOf(p), bBits) << bShift);
    };
    auto swapped = [](std::uint16_t v) { return std::uint16_t(v << 8 | v >> 8); };
    const bool swap = mostSignificantFirst_ == (std::endian::native == std::endian::little);
    int x = 0;
    for (; x + block <= width; x += block) {
        std::uint16_t values[block];
        for (int i = 0; i < block; ++i)
            values[i] = value(from[x + i]);
        if (swap)
            for (std::uint16_t& v : values)
                v = swapped(v);
        std::memcpy(to + 2 * x, values, sizeof values);
    }
    for (; x < width; ++x) {
        const std::uint16_t v = swap ? swapped(value(from[x])) : value(from[x]);
        std::memcpy(to + 2 * x, &v, 2);
    }
}

} // namespace lumen::display
