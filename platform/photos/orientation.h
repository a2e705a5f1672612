// A picture's EXIF orientation: which way its camera held it, read from its
// EXIF block with libexif, and the turn or mirror that shows it upright.
#pragma once

#include "photos/picture.h"

#include <cstdint>
#include <span>

namespace lumen::photos {

// The EXIF orientations, as the tag numbers them: 1 upright, 2 mirrored
// left to right, 3 upside down, 4 mirrored top to bottom, 5 mirrored along
// the diagonal from the top-left corner, 6 to be turned a quarter clockwise,
// 7 mirrored along the other diagonal, 8 to be turned a quarter
// anticlockwise.
using Orientation = int;
inline constexpr Orientation upright = 1;

// Orientations 5 to 8 swap the picture's width and height.
constexpr bool swapsSides(Orientation o) { return o >= 5 && o <= 8; }

// The orientation an EXIF block gives: `exif` holds the block either as a
// JPEG's APP1 segment carries it ("Exif\0\0" and a TIFF header) or as PNG
// and WebP keep it (the TIFF header alone). Upright when the block is
// damaged, has no orientation tag, or gives a value outside 1 to 8.
Orientation exifOrientation(std::span<const std::uint8_t> exif);

// `picture` shown the right way up.
Picture orient(const Picture& picture, Orientation orientation);

} // namespace lumen::photos
