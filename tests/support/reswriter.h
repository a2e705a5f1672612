// Builds compiled resource files in memory, laid out as the resource
// compiler writes them, so that tests can make any module they need: a few
// photos, a damaged one, none at all.
#pragma once

#include "kernel/resfile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::test {

inline constexpr std::uint16_t englishUs = 0x0409;

// Little-endian bytes, for writing resource data by hand.
class ByteWriter {
public:
    void u8(unsigned value);
    void u16(unsigned value);
    void u32(std::uint32_t value);
    void bytes(std::span<const std::byte> data);
    // Zero bytes up to the next multiple of `boundary`.
    void align(std::size_t boundary);
    // An ANSI text as UTF-16 units, without a terminator.
    void utf16(std::string_view ansi);
    void utf16z(std::string_view ansi);
    // A type or name field: 0xFFFF and the number, or the name and a zero.
    void id(const kernel::ResourceId& id);

    std::size_t size() const { return out_.size(); }
    std::vector<std::byte>& data() { return out_; }
    const std::vector<std::byte>& data() const { return out_; }

private:
    std::vector<std::byte> out_;
};

class ResWriter {
public:
    ResWriter& add(const kernel::ResourceId& type, const kernel::ResourceId& name, std::vector<std::byte> data,
                   std::uint16_t language = englishUs);

    // A STRINGTABLE of ANSI strings, written in blocks of 16 as the
    // compiler groups them.
    ResWriter& addStringTable(const std::map<std::uint16_t, std::string>& strings);

    // A BITMAP resource: a packed DIB, the bitmap file without its 14-byte
    // file header.
    ResWriter& addBitmap(std::uint16_t id, std::vector<std::byte> packedDib);

    // An ICON group of the given icon images (see makeIconDib), each stored
    // as an icon resource numbered on from 1, the group entries describing
    // each image from its own header.
    ResWriter& addIconGroup(const kernel::ResourceId& group, const std::vector<std::vector<std::byte>>& images);

    // The whole file, beginning with the empty entry of a 32-bit resource file.
    std::vector<std::byte> bytes() const;

private:
    struct Entry {
        kernel::ResourceId type;
        kernel::ResourceId name;
        std::uint16_t language;
        std::vector<std::byte> data;
    };
    std::vector<Entry> entries_;
    std::uint16_t nextIconId_ = 1;
};

// An 8-bit packed DIB of `width` x `height` pixels, every one colour index
// `fill`: a 40-byte header (biClrUsed 0, biClrImportant 256), a 256-entry
// colour table whose first entries are `colours` (0x00RRGGBB) and the rest
// black, then the rows bottom-up, each padded to 4 bytes.
std::vector<std::byte> makePackedDib(int width, int height, std::uint8_t fill,
                                     std::span<const std::uint32_t> colours = {});

// An icon image: a 40-byte header with the height doubled, `palette`
// (0x00RRGGBB) as colour table, the XOR image and the AND mask, both
// bottom-up. For 1, 4 and 8 bits `pixel(x, y)` gives a colour index, for 24
// and 32 bits 0xAARRGGBB (alpha stored only at 32 bits); `masked(x, y)` sets
// the mask bit. x and y count from the top left.
std::vector<std::byte> makeIconDib(int width, int height, int bitCount, std::span<const std::uint32_t> palette,
                                   const std::function<std::uint32_t(int x, int y)>& pixel,
                                   const std::function<bool(int x, int y)>& masked);

} // namespace lumen::test
