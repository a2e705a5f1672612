// A cursor's shape as the platform keeps it: two monochrome masks and the
// hot spot, the pixel that points.
//
// Each mask holds one bit a pixel, rows top to bottom, every row padded to
// a whole 16-bit word, the leftmost pixel in the high bit of its byte, as
// the platform's cursor resources hold them. For each pixel the AND mask
// says whether the screen beneath stays, and the XOR mask is then applied:
//
//   AND 0, XOR 0: black          AND 1, XOR 0: the screen (transparent)
//   AND 0, XOR 1: white          AND 1, XOR 1: the screen inverted
#pragma once

#include "base/geometry.h"

#include <cstdint>
#include <vector>

namespace lumen {

struct CursorImage {
    enum class Shade : std::uint8_t { Black, White, Screen, Inverted };

    int width = 0;
    int height = 0;
    Point hotSpot;
    std::vector<std::uint8_t> andMask;
    std::vector<std::uint8_t> xorMask;

    static constexpr int rowBytes(int width) { return (width + 15) / 16 * 2; }

    // A cursor of `width` x `height` that shows nothing: every pixel the screen.
    static CursorImage transparent(int width, int height, Point hotSpot)
    {
        std::size_t bytes = std::size_t(rowBytes(width)) * std::size_t(height);
        return {width, height, hotSpot, std::vector<std::uint8_t>(bytes, 0xFF), std::vector<std::uint8_t>(bytes, 0)};
    }

    Shade at(int x, int y) const
    {
        bool a = bit(andMask, x, y), b = bit(xorMask, x, y);
        return a ? (b ? Shade::Inverted : Shade::Screen) : (b ? Shade::White : Shade::Black);
    }

    void set(int x, int y, Shade shade)
    {
        setBit(andMask, x, y, shade == Shade::Screen || shade == Shade::Inverted);
        setBit(xorMask, x, y, shade == Shade::White || shade == Shade::Inverted);
    }

    friend bool operator==(const CursorImage&, const CursorImage&) = default;

private:
    std::size_t byteOf(int x, int y) const { return std::size_t(y) * std::size_t(rowBytes(width)) + std::size_t(x / 8); }
    static std::uint8_t maskOf(int x) { return std::uint8_t(0x80 >> (x % 8)); }
    bool bit(const std::vector<std::uint8_t>& mask, int x, int y) const { return mask[byteOf(x, y)] & maskOf(x); }
    void setBit(std::vector<std::uint8_t>& mask, int x, int y, bool on)
    {
        std::uint8_t& b = mask[byteOf(x, y)];
        b = std::uint8_t(on ? b | maskOf(x) : b & ~maskOf(x));
    }
};

} // namespace lumen
