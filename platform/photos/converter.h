// One picture file made into a photo for a screen: read, turned the right
// way up, laid over black where it is transparent, scaled down to fit the
// screen, reduced to 256 colours and packed as the bitmap a photo resource
// holds. Pictures smaller than 64 x 64 pixels are refused, as is anything
// that cannot be read. The file is only ever read.
#pragma once

#include "photos/picture.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace lumen::photos {

inline constexpr int smallestSide = 64;
// Larger files are not read at all.
inline constexpr std::uintmax_t largestFileSize = std::uintmax_t(256) << 20;

OrRefusal<std::vector<std::byte>> convertPicture(std::span<const std::uint8_t> file, Size screen);
OrRefusal<std::vector<std::byte>> convertFile(const std::filesystem::path& file, Size screen);

} // namespace lumen::photos
