// How a true-colour screen of 15 or 16 bits per pixel keeps its pixels.
//
// The program's surfaces hold 0x00RRGGBB words whatever the screen. A
// screen of 15 or 16 bits keeps fewer bits of each channel, where its
// visual's masks put them (5-6-5 or 5-5-5, red high or blue high), in
// 16-bit pixels of the byte order the server names. Each channel of a
// colour is rounded to the nearest level the screen has: the photos show
// as near their colours as such a screen can, and a colour is one pixel
// value whether the server fills an area with it or its pixels are copied,
// so a face that is partly filled and partly drawn shows no seam.
#pragma once

#include "base/surface.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace lumen::display {

class PackedPixelFormat {
public:
    struct Masks {
        std::uint32_t red = 0;
        std::uint32_t green = 0;
        std::uint32_t blue = 0;
    };

    // nullopt unless each mask is one run of 1 to 8 bits inside the 16 of a
    // pixel and no two overlap. `mostSignificantFirst`: the server's image
    // byte order is MSBFirst.
    static std::optional<PackedPixelFormat> make(Masks masks, bool mostSignificantFirst);

    // The pixel value the server keeps for `colour`.
    std::uint32_t pixel(Pixel colour) const;
    // The bytes one row of `width` pixels takes, padded to whole 32-bit
    // units as the server's pixmap format for these depths pads them.
    static std::size_t rowBytes(int width);
    // Writes `width` pixels of `from` as two bytes each, in the server's
    // byte order.
    void packRow(std::uint8_t* to, const Pixel* from, int width) const;

private:
    // One channel: how many bits it has, and where they start.
    struct Channel {
        std::uint32_t bits = 0;
        std::uint32_t shift = 0;
    };
    PackedPixelFormat(Channel red, Channel green, Channel blue, bool mostSignificantFirst)
        : red_(red), green_(green), blue_(blue), mostSignificantFirst_(mostSignificantFirst)
    {
    }

    Channel red_, green_, blue_;
    bool mostSignificantFirst_;
};

} // namespace lumen::display
