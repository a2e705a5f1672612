// The packed device-independent bitmap a photo resource holds: a
// BITMAPINFOHEADER (BI_RGB, 8 bits per pixel, biClrUsed 0, biClrImportant
// 256), its 256-entry colour table, and the rows bottom first, each padded
// with zeros to a multiple of 4 bytes.
#pragma once

#include "photos/picture.h"
#include "photos/quantizer.h"

#include <cstddef>
#include <span>
#include <vector>

namespace lumen::photos {

inline constexpr std::size_t dibHeaderSize = 40;
inline constexpr std::size_t dibColorTableSize = 256 * 4;

std::vector<std::byte> packDib(const IndexedPicture& picture);

// A photo's packed bitmap where it lies: in a block of bytes of its own,
// from `offset` on (a whole cache entry as read, or the bitmap alone).
struct PhotoBytes {
    std::vector<std::byte> block;
    std::size_t offset = 0;

    std::span<std::byte> dib() { return std::span(block).subspan(offset); }
};

// Whether `dib` is a whole bitmap of exactly that form, no larger than
// `screen`, and of exactly the length its header calls for.
bool isPhotoDib(std::span<const std::byte> dib, Size screen);
// The same from its header alone (at least 40 bytes) and its whole length.
bool isPhotoDibHeader(std::span<const std::byte> header, std::size_t length, Size screen);

} // namespace lumen::photos
