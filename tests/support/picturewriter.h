// Picture files made for the tests, with the same libraries the photo
// folder reads them with: JPEG (libjpeg-turbo, with an EXIF orientation
// made by libexif when asked), PNG (libpng) and WebP (libwebp), and a
// picture that
// shows at once which way up and how large it came out.
#pragma once

#include "photos/picture.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace lumen::test {

using Rgb = std::array<std::uint8_t, 3>;

// A picture of four flat quarters: top-left, top-right, bottom-left and
// bottom-right, fully opaque.
photos::Picture quarters(int width, int height, const std::array<Rgb, 4>& colours);

std::vector<std::uint8_t> jpegFile(const photos::Picture& picture, std::optional<int> exifOrientation = {},
                                   int quality = 92);
// With an orientation, an eXIf chunk right after the header holds it.
std::vector<std::uint8_t> pngFile(const photos::Picture& picture, std::optional<int> exifOrientation = {});
// Lossless, so that every pixel comes back as it was.
std::vector<std::uint8_t> webpFile(const photos::Picture& picture);

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

} // namespace lumen::test
