// A picture on its way to becoming a photo: 8-bit red, green, blue and
// alpha for each pixel, rows top to bottom, no padding; and the answer a
// step gives when it cannot go on, a reason in one line.
#pragma once

#include "base/geometry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace lumen::photos {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes

    Picture() = default;
    Picture(int w, int h) : width(w), height(h), rgba(std::size_t(w) * std::size_t(h) * 4) {}
    Size extent() const { return {width, height}; }
    std::uint8_t* pixel(int x, int y) { return rgba.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4; }
    const std::uint8_t* pixel(int x, int y) const
    {
        return rgba.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    }
};

// Why a file or a step gave no photo, for a line on standard error.
struct Refusal {
    std::string reason;
};

template <class T>
using OrRefusal = std::variant<T, Refusal>;

// The largest picture a reader decodes, in pixels after any scaling while
// decoding: 16,384 by 16,384 would take a gigabyte.
inline constexpr std::size_t largestDecodedPixels = std::size_t(1) << 26;

} // namespace lumen::photos

namespace lumen::photos {

// What a reader makes of a file: the pixels as stored (not yet turned by
// the orientation), the picture's own size as its header gives it (larger
// than the pixels when the reader scaled while decoding), and its EXIF
// orientation (1, upright, when it has none).
struct DecodedPicture {
    Picture picture;
    Size stored;
    int orientation = 1;
};

} // namespace lumen::photos
