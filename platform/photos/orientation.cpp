/*
 * Reads the orientation value from an Exif block and rearranges a picture's pixels to match it.
 * Whatever keeps the value from being read, or puts it outside 1 to 8, counts as upright, so bad
 * metadata does not cost the picture.
 */
#include "photos/orientation.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace lumen::photos {

namespace {

struct ExifDataRelease {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

constexpr std::uint8_t exifHeader[] = {'E', 'x', 'i', 'f', 0, 0};

bool startsWithExifHeader(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= sizeof exifHeader && std::memcmp(bytes.data(), exifHeader, sizeof exifHeader) == 0;
}

// Where output pixel (x, y) comes from in a `w` by `h` source.
struct SourceOf {
    Orientation orientation;
    // The source's sides, not the output's: for orientations 5 to 8 the output is `h` wide and `w`
    // high.
    int w, h;

    std::pair<int, int> operator()(int x, int y) const
    {
        switch (orientation) {
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        // A quarter turn clockwise. With a 4 by 3 source, output (2, 0), the top right corner,
        // comes from (0, 0), and output (0, 0) from (0, 2), the bottom left.
        case 6: return {y, h - 1 - x};
        case 7: return {w - 1 - y, h - 1 - x};
        case 8: return {w - 1 - y, x};
        default: return {x, y};
        }
    }
};

} // namespace

Orientation exifOrientation(std::span<const std::uint8_t> exif)
{
    // libexif wants the block as the JPEG segment carries it.
    std::vector<std::uint8_t> block;
    // A block that already has the header is passed on unchanged; otherwise the header is put in
    // front.
    if (!startsWithExifHeader(exif))
        block.assign(std::begin(exifHeader), std::end(exifHeader));
    block.insert(block.end(), exif.begin(), exif.end());
    if (block.size() > 0xFFFFFFFFu)
        return upright;

    std::unique_ptr<ExifData, ExifDataRelease> data(exif_data_new());
    if (!data)
        return upright;
    // Only read: libexif is not to add or mend tags.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), block.data(), unsigned(block.size()));
    ExifEntry* entry = exif_data_get_entry(data.get(), EXIF_TAG_ORIENTATION);
    // exif_get_short reads two bytes, so the entry must hold at least that many and be of the
    // short type.
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || !entry->data || entry->size < 2)
        return upright;
    // The bytes 0 and 6 mean 6 in one byte order and 1536 in the other, so the block's own order
    // is used.
    int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return value >= 1 && value <= 8 ? value : upright;
}

Picture orient(const Picture& picture, Orientation orientation)
{
    if (orientation < 2 || orientation > 8)
        return picture;
    const bool swap = swapsSides(orientation);
    Picture out(swap ? picture.height : picture.width, swap ? picture.width : picture.height);
    const SourceOf source{orientation, picture.width, picture.height};
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Going through the output rather than the source fills each output pixel exactly
            // once.
            auto [sx, sy] = source(x, y);
            std::memcpy(out.pixel(x, y), picture.pixel(sx, sy), 4);
        }
    return out;
}

} // namespace lumen::photos
