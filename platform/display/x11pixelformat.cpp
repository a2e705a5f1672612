#include "display/x11pixelformat.h"

#include <bit>
#include <cstring>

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
    // Pixels are worked out a block at a time into a block of their own,
    // each on its own, with the same levels and places for all, and the
    // products by the top levels made of a shift and a subtraction
    // (c * (2^bits - 1)): the compiler takes a whole block in a few vector
    // steps.
    constexpr int block = 16;
    const unsigned rBits = unsigned(std::popcount(red_.top)), gBits = unsigned(std::popcount(green_.top)),
                   bBits = unsigned(std::popcount(blue_.top));
    const unsigned rShift = red_.shift, gShift = green_.shift, bShift = blue_.shift;
    auto level = [](std::uint32_t c, unsigned bits) {
        const std::uint32_t n = (c << bits) - c + 128;
        return (n + (n >> 8)) >> 8;
    };
    auto value = [&](Pixel p) {
        return std::uint16_t(level(redOf(p), rBits) << rShift | level(greenOf(p), gBits) << gShift
                             | level(blueOf(p), bBits) << bShift);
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
