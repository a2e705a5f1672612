// The readers of picture files: JPEG (libjpeg-turbo), PNG (libpng) and WebP
// (libwebp), each with the EXIF orientation the file carries. Every reader
// takes the whole file in memory, reads nothing outside it, and answers a
// damaged, truncated or unsupported file with a refusal that says what is
// wrong. Pixels with alpha come back with their alpha as stored.
#pragma once

#include "photos/picture.h"

#include <cstdint>
#include <span>

namespace lumen::photos {

// `fitWithin` is the size the picture is to fit into, upright. The JPEG
// reader uses it to decode at a smaller scale (its DCT scaling, in eighths)
// while keeping the pixels at least as large as the fitted picture needs;
// the others decode at full size.
OrRefusal<DecodedPicture> readJpeg(std::span<const std::uint8_t> file, Size fitWithin);
OrRefusal<DecodedPicture> readPng(std::span<const std::uint8_t> file);
OrRefusal<DecodedPicture> readWebp(std::span<const std::uint8_t> file);

// Picks the reader by the file's first bytes.
OrRefusal<DecodedPicture> readPicture(std::span<const std::uint8_t> file, Size fitWithin);

} // namespace lumen::photos
