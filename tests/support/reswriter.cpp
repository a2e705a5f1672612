/*
 * Packs strings, bitmaps and icons into the bytes of a 32-bit resource file. ResWriter gathers
 * entries and lays them out only in bytes(), which changes nothing and so can be called again
 * after more are added. ByteWriter does the byte work, lowest byte first, for entry headers, icon
 * directories and images alike. The icon directory takes its sizes from the headers that
 * makeIconDib writes, so the two must agree on the layout.
 */
#include "support/reswriter.h"

#include "base/codepage.h"

#include <algorithm>
#include <array>

namespace lumen::test {

namespace {

using kernel::ResourceId;
namespace resource_type = kernel::resource_type;

constexpr std::uint16_t moveablePureDiscardable = 0x1030;

// The header size counts the two size fields (8 bytes) and all that follows up to the data: with a
// numbered type and name, 8 + 4 + 4 + 16 = 32. The fields are built apart because that size comes
// before them. They start 8 bytes into an entry and entries end on a multiple of 4, so aligning
// them on their own also aligns them in the file.
void writeEntry(ByteWriter& out, const ResourceId& type, const ResourceId& name, std::uint16_t language,
                std::span<const std::byte> data)
{
    ByteWriter fields;
    fields.id(type);
    fields.id(name);
    fields.align(4);
    fields.u32(0); // DataVersion
    fields.u16(moveablePureDiscardable);
    fields.u16(language);
    fields.u32(0); // Version
    fields.u32(0); // Characteristics
    out.u32(static_cast<std::uint32_t>(data.size()));
    out.u32(static_cast<std::uint32_t>(8 + fields.size()));
    out.bytes(fields.data());
    out.bytes(data);
    out.align(4);
}

std::uint32_t readU32(std::span<const std::byte> bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = value << 8 | std::to_integer<std::uint32_t>(bytes[at + i]);
    return value;
}

void writeColourTable(ByteWriter& out, std::span<const std::uint32_t> colours, std::size_t entries)
{
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint32_t c = i < colours.size() ? colours[i] : 0;
        // Stored as blue, green, red and a zero: 0x00112233 becomes 33 22 11 00.
        out.u8(c);
        out.u8(c >> 8);
        out.u8(c >> 16);
        out.u8(0);
    }
}

std::size_t stride(int width, int bitCount)
{
    // Rounds the bits up to whole groups of 32: 5 pixels of 8 bits are 40 bits, (40 + 31) / 32 = 2
    // groups, so 8 bytes.
    return (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
}

void writeInfoHeader(ByteWriter& out, int width, int height, int bitCount, std::uint32_t imageSize,
                     std::uint32_t coloursUsed, std::uint32_t coloursImportant)
{
    out.u32(40);
    out.u32(static_cast<std::uint32_t>(width));
    out.u32(static_cast<std::uint32_t>(height));
    out.u16(1);
    out.u16(static_cast<unsigned>(bitCount));
    out.u32(0); // BI_RGB
    out.u32(imageSize);
    out.u32(0);
    out.u32(0);
    out.u32(coloursUsed);
    out.u32(coloursImportant);
}

// One row of an icon's XOR image, packed at its depth.
std::vector<std::byte> packRow(int width, int bitCount, int y, const std::function<std::uint32_t(int, int)>& pixel)
{
    std::vector<std::byte> row(stride(width, bitCount));
    for (int x = 0; x < width; ++x) {
        const std::uint32_t value = pixel(x, y);
        const std::size_t at = static_cast<std::size_t>(x);
        if (bitCount >= 24) {
            const std::size_t bytesPerPixel = static_cast<std::size_t>(bitCount) / 8;
            for (std::size_t b = 0; b < bytesPerPixel; ++b)
                row[at * bytesPerPixel + b] = static_cast<std::byte>(value >> (8 * b) & 0xFF);
        } else {
            // The leftmost pixel takes the highest bits of a byte. At 4 bits, x = 0 shifts by 4
            // and x = 1 by 8 - 4 - 4 = 0. The OR relies on the row starting all zero.
            const std::size_t bit = at * bitCount;
            const unsigned shift = 8 - static_cast<unsigned>(bitCount) - bit % 8;
            row[bit / 8] |= static_cast<std::byte>((value & ((1u << bitCount) - 1)) << shift);
        }
    }
    return row;
}

} // namespace

void ByteWriter::u8(unsigned value)
{
    out_.push_back(static_cast<std::byte>(value & 0xFF));
}

void ByteWriter::u16(unsigned value)
{
    u8(value);
    u8(value >> 8);
}

void ByteWriter::u32(std::uint32_t value)
{
    u16(value & 0xFFFF);
    u16(value >> 16);
}

void ByteWriter::bytes(std::span<const std::byte> data)
{
    out_.insert(out_.end(), data.begin(), data.end());
}

void ByteWriter::align(std::size_t boundary)
{
    // Counts from the start of this writer's own bytes, not of a file they go into later.
    while (out_.size() % boundary != 0)
        u8(0);
}

void ByteWriter::utf16(std::string_view ansi)
{
    for (char32_t c : ansiToUnicode(ansi))
        u16(static_cast<unsigned>(c));
}

void ByteWriter::utf16z(std::string_view ansi)
{
    utf16(ansi);
    u16(0);
}

void ByteWriter::id(const ResourceId& id)
{
    if (id.isNumber()) {
        u16(0xFFFF);
        u16(id.number());
    } else {
        utf16z(id.name());
    }
}

ResWriter& ResWriter::add(const ResourceId& type, const ResourceId& name, std::vector<std::byte> data,
                          std::uint16_t language)
{
    entries_.push_back({type, name, language, std::move(data)});
    return *this;
}

ResWriter& ResWriter::addStringTable(const std::map<std::uint16_t, std::string>& strings)
{
    // The block is id / 16 + 1 and the slot is the remainder: 1007 gives block 63, slot 15. Slots
    // without a string are still written, as a zero length, because a string is found by its
    // position in the block.
    std::map<unsigned, std::array<std::string, 16>> blocks;
    for (const auto& [id, text] : strings)
        blocks[(id >> 4) + 1u][id & 15u] = text;
    for (const auto& [block, texts] : blocks) {
        ByteWriter out;
        for (const std::string& text : texts) {
            out.u16(static_cast<unsigned>(text.size()));
            out.utf16(text);
        }
        add(ResourceId::number(resource_type::string), ResourceId::number(static_cast<std::uint16_t>(block)),
            std::move(out.data()));
    }
    return *this;
}

ResWriter& ResWriter::addBitmap(std::uint16_t id, std::vector<std::byte> packedDib)
{
    return add(ResourceId::number(resource_type::bitmap), ResourceId::number(id), std::move(packedDib));
}

ResWriter& ResWriter::addIconGroup(const ResourceId& group, const std::vector<std::vector<std::byte>>& images)
{
    ByteWriter directory;
    directory.u16(0);
    directory.u16(1);
    directory.u16(static_cast<unsigned>(images.size()));
    for (const auto& image : images) {
        // Width is at offset 4, the doubled height at 8 and the bit count at 14, where the low
        // byte is enough. Each image must hold at least these header bytes.
        const std::uint32_t width = readU32(image, 4);
        const std::uint32_t height = readU32(image, 8) / 2;
        const unsigned bitCount = std::to_integer<unsigned>(image[14]);
        directory.u8(width & 0xFF); // 256 is written as 0
        directory.u8(height & 0xFF);
        // 16 for 4 bits; from 8 bits on the count does not fit the byte and is written as 0.
        directory.u8(bitCount < 8 ? 1u << bitCount : 0);
        directory.u8(0);
        directory.u16(1);
        directory.u16(bitCount);
        directory.u32(static_cast<std::uint32_t>(image.size()));
        directory.u16(nextIconId_);
        // The directory entry above and the stored icon must carry the same id, so the counter
        // steps on only here. It runs on over later groups, which keeps their icons apart.
        add(ResourceId::number(resource_type::icon), ResourceId::number(nextIconId_++), image);
    }
    return add(ResourceId::number(resource_type::groupIcon), group, std::move(directory.data()));
}

std::vector<std::byte> ResWriter::bytes() const
{
    ByteWriter out;
    writeEntry(out, ResourceId::number(0), ResourceId::number(0), 0, {});
    for (const Entry& e : entries_)
        writeEntry(out, e.type, e.name, e.language, e.data);
    return std::move(out.data());
}

std::vector<std::byte> makePackedDib(int width, int height, std::uint8_t fill, std::span<const std::uint32_t> colours)
{
    const std::size_t rowBytes = stride(width, 8);
    ByteWriter out;
    writeInfoHeader(out, width, height, 8, static_cast<std::uint32_t>(rowBytes * height), 0, 256);
    writeColourTable(out, colours, 256);
    std::vector<std::byte> row(rowBytes);
    // Only `width` bytes take the fill; the padding stays zero.
    std::fill_n(row.begin(), width, static_cast<std::byte>(fill));
    for (int y = 0; y < height; ++y)
        out.bytes(row);
    return std::move(out.data());
}

std::vector<std::byte> makeIconDib(int width, int height, int bitCount, std::span<const std::uint32_t> palette,
                                   const std::function<std::uint32_t(int x, int y)>& pixel,
                                   const std::function<bool(int x, int y)>& masked)
{
    const std::size_t xorBytes = stride(width, bitCount) * height;
    const std::size_t andBytes = stride(width, 1) * height;
    ByteWriter out;
    // The size covers both images, each with its own stride: 32 x 32 at 4 bits is 512 + 128 = 640
    // bytes.
    writeInfoHeader(out, width, 2 * height, bitCount, static_cast<std::uint32_t>(xorBytes + andBytes),
                    static_cast<std::uint32_t>(palette.size()), 0);
    writeColourTable(out, palette, palette.size());
    for (int y = height - 1; y >= 0; --y)
        out.bytes(packRow(width, bitCount, y, pixel));
    for (int y = height - 1; y >= 0; --y)
        out.bytes(packRow(width, 1, y, [&](int x, int row) { return masked(x, row) ? 1u : 0u; }));
    return std::move(out.data());
}

} // namespace lumen::test
