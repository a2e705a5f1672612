// The PNG reader, on libpng's simplified reading interface, which turns
// every kind of PNG (palette, grey, 16 bits, transparency) into 8-bit sRGB
// with alpha. The EXIF block of an eXIf chunk, which that interface does
// not hand out, is found by walking the chunks.
#include "photos/orientation.h"
#include "photos/readers.h"

#include <png.h>

#include <cstring>

namespace lumen::photos {

namespace {

constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The data of the first eXIf chunk; empty when there is none.
std::span<const std::uint8_t> exifChunk(std::span<const std::uint8_t> file)
{
    std::size_t at = sizeof signature;
    while (file.size() - at >= 12) {
        const std::uint32_t length = bigEndian32(file.data() + at);
        const std::uint8_t* type = file.data() + at + 4;
        if (length > file.size() - at - 12)
            return {};
        if (std::memcmp(type, "eXIf", 4) == 0)
            return file.subspan(at + 8, length);
        if (std::memcmp(type, "IEND", 4) == 0)
            return {};
        at += 12 + std::size_t(length);
    }
    return {};
}

class Image {
public:
    Image()
    {
        image.version = PNG_IMAGE_VERSION;
    }
    ~Image() { png_image_free(&image); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    png_image image{};
};

} // namespace

OrRefusal<DecodedPicture> readPng(std::span<const std::uint8_t> file)
{
    Image png;
    if (!png_image_begin_read_from_memory(&png.image, file.data(), file.size()))
        return Refusal{std::string("unreadable PNG: ") + png.image.message};
    DecodedPicture out;
    out.stored = {int(png.image.width), int(png.image.height)};
    if (std::size_t(png.image.width) * png.image.height > largestDecodedPixels)
        return Refusal{std::to_string(png.image.width) + " x " + std::to_string(png.image.height) +
                       " pixels is too large to decode"};
    png.image.format = PNG_FORMAT_RGBA;
    out.picture = Picture(out.stored.width, out.stored.height);
    if (!png_image_finish_read(&png.image, nullptr, out.picture.rgba.data(), 0, nullptr))
        return Refusal{std::string("unreadable PNG: ") + png.image.message};
    out.orientation = exifOrientation(exifChunk(file));
    return out;
}

} // namespace lumen::photos
