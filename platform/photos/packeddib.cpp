/*
 * Writes an indexed picture as a packed bitmap, and tells whether a block of bytes has exactly the
 * form packDib writes. Both directions share rowLength for the row size, and put32 and get32 for
 * the header's 32-bit numbers. The check compares field by field with what packDib sets, so a
 * change to one needs the same change in the other.
 */
#include "photos/packeddib.h"

#include <cstdint>

namespace lumen::photos {

namespace {

// Rounds up to a multiple of 4: a width of 5 gives 8, while 8 stays 8.
std::size_t rowLength(int width) { return (std::size_t(width) + 3) / 4 * 4; }

// Low byte first, whatever the machine's own byte order.
void put32(std::byte* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = std::byte(v >> (8 * i));
}

std::uint32_t get32(const std::byte* at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | std::to_integer<std::uint32_t>(at[i]);
    return v;
}

} // namespace

std::vector<std::byte> packDib(const IndexedPicture& picture)
{
    const std::size_t stride = rowLength(picture.width);
    const std::size_t imageSize = stride * std::size_t(picture.height);
    // The vector starts zeroed, so header fields not set below, each colour's fourth byte and the
    // row padding need no writes.
    std::vector<std::byte> dib(dibHeaderSize + dibColorTableSize + imageSize);
    std::byte* h = dib.data();
    put32(h + 0, dibHeaderSize);
    put32(h + 4, std::uint32_t(picture.width));
    put32(h + 8, std::uint32_t(picture.height));
    h[12] = std::byte(1); // biPlanes
    h[14] = std::byte(8); // biBitCount
    put32(h + 16, 0);     // BI_RGB
    put32(h + 20, std::uint32_t(imageSize));
    put32(h + 32, 0);   // biClrUsed: the whole table
    put32(h + 36, 256); // biClrImportant
    std::byte* table = h + dibHeaderSize;
    for (std::size_t i = 0; i < 256; ++i) {
        table[i * 4 + 0] = std::byte(picture.palette[i].blue);
        table[i * 4 + 1] = std::byte(picture.palette[i].green);
        table[i * 4 + 2] = std::byte(picture.palette[i].red);
    }
    std::byte* rows = table + dibColorTableSize;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* from = picture.indices.data() + std::size_t(y) * std::size_t(picture.width);
        // Turns the rows over: at height 3, row 0 goes to slot 2 and row 2 to slot 0.
        std::byte* to = rows + std::size_t(picture.height - 1 - y) * stride;
        for (int x = 0; x < picture.width; ++x)
            to[x] = std::byte(from[x]);
    }
    return dib;
}

bool isPhotoDib(std::span<const std::byte> dib, Size screen) { return isPhotoDibHeader(dib, dib.size(), screen); }

bool isPhotoDibHeader(std::span<const std::byte> header, std::size_t length, Size screen)
{
    if (header.size() < dibHeaderSize || length < dibHeaderSize + dibColorTableSize)
        return false;
    const std::byte* h = header.data();
    // Read as signed, so a negative height fails the range check before the sizes are multiplied.
    const auto width = std::int32_t(get32(h + 4)), height = std::int32_t(get32(h + 8));
    if (get32(h) != dibHeaderSize || width < 1 || height < 1 || width > screen.width || height > screen.height)
        return false;
    const std::size_t imageSize = rowLength(width) * std::size_t(height);
    return h[12] == std::byte(1) && h[13] == std::byte(0) && h[14] == std::byte(8) && h[15] == std::byte(0) &&
           get32(h + 16) == 0 && get32(h + 20) == imageSize && get32(h + 32) == 0 && get32(h + 36) == 256 &&
           length == dibHeaderSize + dibColorTableSize + imageSize;
}

} // namespace lumen::photos
