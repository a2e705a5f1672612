/*
 * Reads a 32-bit resource file held in memory and decodes its strings, icons and dialog templates
 * on request. ResourceModule::parse walks the entries from offset 0, requires the empty leading
 * one and stores the rest in file order. The load methods look an entry up with find and run a
 * fresh ByteReader over its data, so they share no read position. Malformed data is reported as a
 * missing value rather than by an exception, and parse alone also gives a message. Decoding starts
 * from spans over the entry's data, while the results hold their own pixels and converted text.
 */
#include "kernel/resfile.h"

#include "base/codepage.h"
#include "kernel/text.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace lumen::kernel {

namespace {

// A cursor over little-endian bytes. Reading past the end, or a call to
// fail(), stops the reader for good: it then yields zeros and stays where it
// was, so a caller may read a whole structure and check ok() once.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

    std::span<const std::byte> take(std::size_t count)
    {
        // pos_ stays at or below the size, so the subtraction cannot wrap, whereas pos_ + count
        // could for a huge count. The empty span returned on failure is what makes the number
        // readers yield zero.
        if (!ok_ || count > bytes_.size() - pos_) {
            ok_ = false;
            return {};
        }
        const auto taken = bytes_.subspan(pos_, count);
        pos_ += count;
        return taken;
    }
    void skip(std::size_t count) { take(count); }
    // Moves forward only. A position already passed fails the reader, so a wrong offset in the
    // data cannot make it read the same bytes twice.
    void seek(std::size_t position)
    {
        if (position < pos_)
            ok_ = false;
        else
            skip(position - pos_);
    }
    // Moves on to the next multiple of `boundary` from the start.
    void align(std::size_t boundary) { skip((boundary - pos_ % boundary) % boundary); }

    std::uint8_t u8() { return static_cast<std::uint8_t>(little(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(little(2)); }
    std::uint32_t u32() { return little(4); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    std::u16string utf16(std::size_t units)
    {
        std::u16string text;
        // A failed take gives no bytes, so the text is then empty rather than partly filled.
        const auto bytes = take(units * 2);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(std::to_integer<unsigned>(bytes[i])
                                                 | std::to_integer<unsigned>(bytes[i + 1]) << 8));
        return text;
    }
    // UTF-16 units up to a zero unit, which is consumed.
    std::u16string utf16z()
    {
        std::u16string text;
        // ok_ is not needed to end the loop, as a failed read yields zero too. Text without its
        // zero unit leaves the reader failed, which the caller sees from ok().
        for (char16_t c = u16(); ok_ && c != 0; c = u16())
            text.push_back(c);
        return text;
    }

private:
    std::uint32_t little(std::size_t count)
    {
        std::uint32_t value = 0;
        const auto bytes = take(count);
        // Goes from the last byte to the first, so the bytes 34 12 become 0x1234. After a failed
        // take there is nothing to loop over and the result is 0.
        for (std::size_t i = bytes.size(); i-- > 0;)
            value = value << 8 | std::to_integer<std::uint32_t>(bytes[i]);
        return value;
    }

    std::span<const std::byte> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Rounds up to a multiple of boundary, which must not be 0: with 4, 13 becomes 16 and 16 stays 16.
std::size_t alignUp(std::size_t value, std::size_t boundary)
{
    return (value + boundary - 1) / boundary * boundary;
}

// UTF-16 to ANSI; characters the code page lacks become '?'.
std::string toAnsi(std::u16string_view units)
{
    std::string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // A high surrogate counts as half of a pair only when a low one follows. A lone surrogate
        // is passed to the conversion by itself.
        const bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()
            && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000;
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The increment consumes the second
        // unit, so a pair produces one character of output, not two.
        if (pair)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        text.push_back(static_cast<char>(unicodeToAnsi(c)));
    }
    return text;
}

// The type and name fields of a resource header, and the menu, class and
// control text fields of a dialog template: 0xFFFF and a number, or a
// zero-terminated UTF-16 name, which is empty when the field holds just 0.
struct NameOrOrdinal {
    std::optional<std::uint16_t> ordinal;
    std::u16string name;
};

// The first unit decides the form and is already consumed by then, so for a name it is put back in
// front of the rest.
NameOrOrdinal readNameOrOrdinal(ByteReader& in)
{
    const std::uint16_t first = in.u16();
    if (first == 0xFFFF)
        return {in.u16(), {}};
    NameOrOrdinal field;
    if (first != 0)
        field.name = static_cast<char16_t>(first) + in.utf16z();
    return field;
}

// An empty field becomes nullopt, which is not the same as the number 0: the leading entry of a
// file has type and name 0, and both must come out as real ids.
std::optional<ResourceId> toResourceId(const NameOrOrdinal& field)
{
    if (field.ordinal)
        return ResourceId::number(*field.ordinal);
    if (field.name.empty())
        return std::nullopt;
    return ResourceId::named(toAnsi(field.name));
}

// ---- The resource file's directory

// DataSize and HeaderSize, the two shortest type and name fields, and
// DataVersion, MemoryFlags, LanguageId, Version and Characteristics.
constexpr std::uint32_t minimumHeaderSize = 8 + 4 + 4 + 16;

struct Entry {
    Resource resource;
    std::size_t end = 0; // past the data and its padding
};

// The offset must lie within the file, as parse ensures. On failure error is set and nothing is
// returned. The two sizes are checked against the bytes that remain before any span is cut with
// them, because subspan does not check its range.
std::optional<Entry> readEntry(std::span<std::byte> file, std::size_t offset, std::string& error)
{
    const std::string where = "resource entry at offset " + std::to_string(offset) + ": ";
    ByteReader sizes(std::span<const std::byte>(file).subspan(offset));
    const std::uint32_t dataSize = sizes.u32();
    const std::uint32_t headerSize = sizes.u32();
    if (!sizes.ok()) {
        error = where + "the header is cut short";
        return std::nullopt;
    }
    if (headerSize < minimumHeaderSize || headerSize > file.size() - offset) {
        error = where + "header size " + std::to_string(headerSize) + " does not fit the file";
        return std::nullopt;
    }

    // This reader sees the header alone, so a name without its terminator fails here instead of
    // running on into the data.
    ByteReader header(std::span<const std::byte>(file).subspan(offset, headerSize));
    header.skip(8);
    Entry entry;
    const auto type = toResourceId(readNameOrOrdinal(header));
    const auto name = toResourceId(readNameOrOrdinal(header));
    // The fixed fields start at a multiple of 4. After the 8 bytes of sizes, a numeric type (4
    // bytes) and the name AB (6 bytes) end at 18, so 2 bytes are skipped.
    header.align(4);
    header.skip(4 + 2); // DataVersion, MemoryFlags
    entry.resource.language = header.u16();
    header.skip(4 + 4); // Version, Characteristics
    // Checked before the empty fields below, since an overrun also reads as zeros and would
    // otherwise be reported as an empty type or name.
    if (!header.ok()) {
        error = where + "the type and name overrun header size " + std::to_string(headerSize);
        return std::nullopt;
    }
    if (!type || !name) {
        error = where + "empty type or name";
        return std::nullopt;
    }

    // The data starts where the header size says, not where the reader stopped. That size was
    // checked against the rest of the file, so the subtraction below cannot wrap.
    const std::size_t dataStart = offset + headerSize;
    if (dataSize > file.size() - dataStart) {
        error = where + "data size " + std::to_string(dataSize) + " runs past the end of the file";
        return std::nullopt;
    }
    entry.resource.type = *type;
    entry.resource.name = *name;
    // subspan makes a view of the caller's buffer, not a copy.
    entry.resource.data = file.subspan(dataStart, dataSize);
    // The last entry's padding may be left out.
    entry.end = std::min(alignUp(dataStart + dataSize, 4), file.size());
    return entry;
}

// A 32-bit resource file opens with an entry of no data, type 0 and name 0,
// which sets it apart from the 16-bit kind.
bool isLeadingEntry(const Resource& r)
{
    return r.data.empty() && r.type == ResourceId::number(0) && r.name == ResourceId::number(0);
}

// ---- Icons

constexpr int largestIconSide = 256;

// An icon image: a DIB header, its colour table, the XOR image and the AND
// mask, both bottom-up. The header's height counts both images.
struct IconDib {
    int width = 0;
    // The height of one image, half of what the header stores.
    int height = 0;
    int bitCount = 0;
    // Four bytes for each colour: blue, green, red and one that is not used.
    std::span<const std::byte> palette;
    std::span<const std::byte> xorBits;
    std::span<const std::byte> andBits;
    std::size_t xorStride = 0;
    std::size_t andStride = 0;
};

bool decodableDepth(int bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32;
}

// Bytes in a stored row, which is padded to a multiple of 32 bits: 17 pixels of 4 bits are 68
// bits, so 3 units of 32 bits, or 12 bytes.
std::size_t dibStride(int width, int bitCount)
{
    return (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
}

std::optional<IconDib> readIconDib(std::span<const std::byte> data)
{
    ByteReader in(data);
    const std::uint32_t headerSize = in.u32();
    const std::int32_t width = in.i32();
    const std::int32_t doubledHeight = in.i32();
    const std::uint16_t planes = in.u16();
    const std::uint16_t bitCount = in.u16();
    const std::uint32_t compression = in.u32();
    in.skip(12); // SizeImage, XPelsPerMeter, YPelsPerMeter
    const std::uint32_t coloursUsed = in.u32();
    // The limits on the sides keep the stride and image size products below small. A negative
    // height, which marks a top-down image, is refused too, as decodeIcon reads the rows
    // bottom-up.
    const bool usable = in.ok() && headerSize >= 40 && planes == 1 && compression == 0
        && decodableDepth(bitCount) && width >= 1 && width <= largestIconSide
        && doubledHeight >= 2 && doubledHeight <= 2 * largestIconSide;
    if (!usable)
        return std::nullopt;

    IconDib dib;
    dib.width = width;
    dib.height = doubledHeight / 2;
    dib.bitCount = bitCount;
    // A count of 0 means a full table up to 8 bits, so 16 colours for 4 bits. Above 8 bits it
    // means no table, but a count that is given must still be honoured, or the pixels would be
    // read from the wrong place.
    const std::size_t colours = bitCount > 8 || coloursUsed != 0 ? coloursUsed : std::size_t{1} << bitCount;
    if (bitCount <= 8 && colours > (std::size_t{1} << bitCount))
        return std::nullopt;
    dib.xorStride = dibStride(width, bitCount);
    dib.andStride = dibStride(width, 1);
    // Only 36 bytes have been read so far. This passes the rest of the header, whatever its
    // length; the check for at least 40 ensures that the move is forward.
    in.seek(headerSize);
    dib.palette = in.take(colours * 4);
    dib.xorBits = in.take(dib.xorStride * dib.height);
    dib.andBits = in.take(dib.andStride * dib.height);
    if (!in.ok())
        return std::nullopt;
    return dib;
}

// No range check: the caller must keep i inside the span.
unsigned byteAt(std::span<const std::byte> bytes, std::size_t i)
{
    return std::to_integer<unsigned>(bytes[i]);
}

// The pixel at `x` of a stored row as 0xAARRGGBB; alpha is what a 32-bit
// image stores and 0 for the others.
std::uint32_t pixelAt(const IconDib& dib, std::span<const std::byte> row, int x)
{
    const auto rgb = [](unsigned r, unsigned g, unsigned b) { return std::uint32_t(r << 16 | g << 8 | b); };
    const std::size_t at = static_cast<std::size_t>(x);
    if (dib.bitCount == 32)
        return rgb(byteAt(row, at * 4 + 2), byteAt(row, at * 4 + 1), byteAt(row, at * 4))
            | std::uint32_t(byteAt(row, at * 4 + 3)) << 24;
    if (dib.bitCount == 24)
        return rgb(byteAt(row, at * 3 + 2), byteAt(row, at * 3 + 1), byteAt(row, at * 3));
    // Pixels of less than a byte are packed from the high bits down. With 4 bits, x = 2 starts at
    // bit 8 and is shifted by 4, the high half of byte 1; x = 3 starts at bit 12 and is shifted by
    // 0, the low half.
    const std::size_t bit = at * dib.bitCount;
    const unsigned shift = 8 - dib.bitCount - bit % 8;
    const std::size_t index = byteAt(row, bit / 8) >> shift & ((1u << dib.bitCount) - 1);
    // A table may be shorter than the depth allows: with 10 colours at 4 bits, index 12 has no
    // entry and gives black.
    if (index * 4 >= dib.palette.size())
        return 0;
    return rgb(byteAt(dib.palette, index * 4 + 2), byteAt(dib.palette, index * 4 + 1),
               byteAt(dib.palette, index * 4));
}

// Tells whether the alpha bytes mean anything. When all of them are zero the image would be wholly
// invisible, so decodeIcon then uses the AND mask. Rows of 32-bit pixels have no padding, so one
// pass in steps of 4 covers the whole image.
bool hasOwnAlpha(const IconDib& dib)
{
    if (dib.bitCount != 32)
        return false;
    for (std::size_t i = 3; i < dib.xorBits.size(); i += 4)
        if (byteAt(dib.xorBits, i) != 0)
            return true;
    return false;
}

IconImage decodeIcon(const IconDib& dib)
{
    IconImage image;
    image.width = dib.width;
    image.height = dib.height;
    image.argb.reserve(static_cast<std::size_t>(dib.width) * dib.height);
    const bool ownAlpha = hasOwnAlpha(dib);
    for (int y = 0; y < dib.height; ++y) {
        // Turns the image the right way up: in one of 32 rows, output row 0 is stored row 31. The
        // mask is stored in the same order.
        const std::size_t stored = static_cast<std::size_t>(dib.height - 1 - y);
        const auto row = dib.xorBits.subspan(stored * dib.xorStride, dib.xorStride);
        const auto mask = dib.andBits.subspan(stored * dib.andStride, dib.andStride);
        for (int x = 0; x < dib.width; ++x) {
            const std::uint32_t pixel = pixelAt(dib, row, x);
            // The highest bit is the leftmost pixel and a set bit means transparent: x = 10 tests
            // 0x20 in byte 1.
            const bool transparent = byteAt(mask, static_cast<std::size_t>(x) / 8) & (0x80u >> x % 8);
            // An image with its own alpha ignores the mask. Otherwise the mask makes a pixel fully
            // opaque or fully transparent, and a transparent one keeps its colour bits.
            image.argb.push_back(ownAlpha ? pixel : (pixel & 0xFFFFFF) | (transparent ? 0 : 0xFF000000u));
        }
    }
    return image;
}

// ---- Dialog templates

constexpr std::uint32_t extendedDialogSignature = 0xFFFF0001; // version 1, then 0xFFFF
// The style bit that says the font fields are present in the header.
constexpr std::uint32_t dsSetFont = 0x40;

// Reads everything before the first item without checking the reader; parseDialog does that once
// at the end.
void readDialogHeader(ByteReader& in, DialogTemplate& dialog, std::uint16_t& itemCount)
{
    // In the plain format these four bytes are already the style, so they are kept and not read
    // again. The two formats also store style and extended style in opposite orders.
    const std::uint32_t first = in.u32();
    dialog.extended = first == extendedDialogSignature;
    if (dialog.extended) {
        dialog.helpId = in.u32();
        dialog.exStyle = in.u32();
        dialog.style = in.u32();
    } else {
        dialog.style = first;
        dialog.exStyle = in.u32();
    }
    itemCount = in.u16();
    dialog.x = in.i16();
    dialog.y = in.i16();
    dialog.cx = in.i16();
    dialog.cy = in.i16();
    dialog.menu = toResourceId(readNameOrOrdinal(in));
    dialog.windowClass = toResourceId(readNameOrOrdinal(in));
    dialog.caption = toAnsi(in.utf16z());
    // The font fields exist only with this bit. Reading them regardless would take bytes that
    // belong to the first item.
    if (dialog.style & dsSetFont) {
        dialog.pointSize = in.u16();
        if (dialog.extended) {
            dialog.weight = in.u16();
            dialog.italic = in.u8() != 0;
            dialog.charset = in.u8();
        }
        dialog.faceName = toAnsi(in.utf16z());
    }
}

DialogItemTemplate readDialogItem(ByteReader& in, bool extended)
{
    DialogItemTemplate item;
    if (extended) {
        item.helpId = in.u32();
        item.exStyle = in.u32();
        item.style = in.u32();
    } else {
        item.style = in.u32();
        item.exStyle = in.u32();
    }
    item.x = in.i16();
    item.y = in.i16();
    item.cx = in.i16();
    item.cy = in.i16();
    // The extended format stores 32 bits, all of which must be consumed to stay in step, but only
    // the low 16 are kept: 0xFFFFFFFF becomes 0xFFFF.
    item.id = extended ? static_cast<std::uint16_t>(in.u32()) : in.u16();
    const auto windowClass = toResourceId(readNameOrOrdinal(in));
    // A control must have a class. Failing the reader makes parseDialog reject the whole template,
    // and the reads that follow here yield zeros.
    if (!windowClass)
        in.fail();
    item.windowClass = windowClass.value_or(ResourceId{});
    NameOrOrdinal text = readNameOrOrdinal(in);
    item.textNumber = text.ordinal;
    item.text = toAnsi(text.name);
    // The creation data: a count of the bytes that follow it.
    const auto creationData = in.take(in.u16());
    item.creationData.assign(creationData.begin(), creationData.end());
    return item;
}

std::optional<DialogTemplate> parseDialog(std::span<const std::byte> data)
{
    ByteReader in(data);
    DialogTemplate dialog;
    std::uint16_t itemCount = 0;
    readDialogHeader(in, dialog, itemCount);
    // Testing the reader on each turn stops a false count from adding up to 65535 empty items
    // after the data has run out.
    for (std::uint16_t i = 0; i < itemCount && in.ok(); ++i) {
        // Items start at multiples of 4 from the start of the template. Aligning before each item,
        // not after, lets the padding behind the last one be absent.
        in.align(4);
        dialog.items.push_back(readDialogItem(in, dialog.extended));
    }
    if (!in.ok())
        return std::nullopt;
    return dialog;
}

} // namespace

// ---- ResourceId

ResourceId ResourceId::number(std::uint16_t id)
{
    ResourceId r;
    r.number_ = id;
    return r;
}

ResourceId ResourceId::named(std::string_view name)
{
    ResourceId r;
    r.named_ = true;
    // Names from a file and names asked for both take this form, so they are folded in the same
    // way before they are compared.
    r.name_ = ansiUpperCopy(name);
    return r;
}

// ---- ResourceModule

std::optional<ResourceModule> ResourceModule::parse(std::span<std::byte> bytes, std::string* error)
{
    std::string problem;
    ResourceModule module;
    std::size_t offset = 0;
    // Each entry ends at least one minimum header past its start, so the loop advances every time
    // and stops at the end of the file.
    while (problem.empty() && offset < bytes.size()) {
        auto entry = readEntry(bytes, offset, problem);
        // readEntry has already put the reason in problem.
        if (!entry)
            break;
        // The entry at offset 0 is only checked, not stored, so a file holding nothing else gives
        // a module without resources.
        if (offset != 0)
            module.resources_.push_back(std::move(entry->resource));
        else if (!isLeadingEntry(entry->resource))
            problem = "not a 32-bit resource file: the leading empty entry is missing";
        offset = entry->end;
    }
    // Empty input does not enter the loop, so it needs its own message.
    if (problem.empty() && bytes.empty())
        problem = "empty resource file";
    if (problem.empty())
        return module;
    if (error)
        *error = std::move(problem);
    return std::nullopt;
}

// The first match in file order wins, whatever its language. The pointer is null when there is
// none, and otherwise points into resources_, so it must not outlive the module.
const Resource* ResourceModule::find(const ResourceId& type, const ResourceId& name) const
{
    const auto found = std::find_if(resources_.begin(), resources_.end(),
                                    [&](const Resource& r) { return r.type == type && r.name == name; });
    return found == resources_.end() ? nullptr : &*found;
}

// Strings lie in blocks of 16: block (id >> 4) + 1 holds them in order, each
// a 16-bit length and that many UTF-16 units.
std::optional<std::string> ResourceModule::loadString(std::uint16_t id) const
{
    // String 35 is in block 3, since 35 >> 4 is 2, at position 35 & 15 = 3, so the loop below
    // passes three strings to reach it.
    const Resource* block = find(ResourceId::number(resource_type::string), ResourceId::number((id >> 4) + 1));
    if (!block)
        return std::nullopt;
    ByteReader in(block->data);
    for (unsigned i = 0; i < (id & 15u); ++i)
        in.skip(std::size_t{in.u16()} * 2);
    std::u16string text = in.utf16(in.u16());
    // Cuts the text at its first zero unit. Without one, find returns npos, the largest value, and
    // min keeps the whole length.
    text.resize(std::min(text.size(), text.find(u'\0')));
    // Every block has 16 places, so an unused one has length 0. It counts as a missing string, as
    // does one that the block cuts short.
    if (!in.ok() || text.empty())
        return std::nullopt;
    return toAnsi(text);
}

namespace {

// A group lists its images: a 6-byte header (0, type 1, count), then per
// image 14 bytes ending in the number of its icon resource. The images are
// known by their own headers, not the group's description of them.
std::optional<std::vector<IconDib>> groupImages(const ResourceModule& module, const ResourceId& groupName)
{
    const Resource* group = module.find(ResourceId::number(resource_type::groupIcon), groupName);
    if (!group)
        return std::nullopt;
    ByteReader in(group->data);
    in.skip(2);
    const std::uint16_t kind = in.u16();
    const std::uint16_t count = in.u16();
    if (!in.ok() || kind != 1)
        return std::nullopt;
    std::vector<IconDib> images;
    for (std::uint16_t i = 0; i < count && in.ok(); ++i) {
        in.skip(12);
        const std::uint16_t iconId = in.u16();
        // An overrun reads as number 0, so ok() is tested before the lookup. An icon that is
        // missing or cannot be decoded is passed over and the others still count.
        const Resource* icon =
            in.ok() ? module.find(ResourceId::number(resource_type::icon), ResourceId::number(iconId)) : nullptr;
        if (const auto dib = icon ? readIconDib(icon->data) : std::nullopt)
            images.push_back(*dib);
    }
    // A list shorter than its count rejects the whole group. An empty result, by contrast, means a
    // sound list with no usable image.
    if (!in.ok())
        return std::nullopt;
    return images;
}

} // namespace

std::optional<IconImage> ResourceModule::loadIcon(const ResourceId& groupName, int preferredSize) const
{
    const auto images = groupImages(*this, groupName);
    if (!images)
        return std::nullopt;
    const IconDib* best = nullptr;
    // Compared left to right: an exact size first, then more bits per pixel, then the nearest
    // width. For a preferred 32, a 48 by 48 image of 32 bits beats a 24 by 24 one of 8 bits
    // although 24 is nearer, but a 32 by 32 one of 4 bits beats both.
    auto rank = [&](const IconDib& d) {
        return std::tuple(d.width == preferredSize && d.height == preferredSize, d.bitCount,
                          -std::abs(d.width - preferredSize));
    };
    // Only a strictly higher rank replaces the best, so of equals the first in the group is taken.
    for (const IconDib& dib : *images)
        if (!best || rank(dib) > rank(*best))
            best = &dib;
    if (!best)
        return std::nullopt;
    return decodeIcon(*best);
}

IconImages ResourceModule::loadIconSizes(const ResourceId& groupName) const
{
    auto images = groupImages(*this, groupName);
    if (!images)
        return {};
    // Largest first, and of one size the most colours first; the first of
    // each size is kept.
    std::stable_sort(images->begin(), images->end(), [](const IconDib& a, const IconDib& b) {
        return std::tuple(a.width, a.height, a.bitCount) > std::tuple(b.width, b.height, b.bitCount);
    });
    IconImages sizes;
    // Sorting has put equal sizes side by side, so comparing with the last one kept is enough, and
    // the images passed over are not decoded.
    for (const IconDib& dib : *images)
        if (sizes.empty() || sizes.back().width != dib.width || sizes.back().height != dib.height)
            sizes.push_back(decodeIcon(dib));
    return sizes;
}

// First means file order, not the lowest number or name.
std::optional<ResourceId> ResourceModule::firstIconGroup() const
{
    for (const Resource& r : resources_)
        if (r.type == ResourceId::number(resource_type::groupIcon))
            return r.name;
    return std::nullopt;
}

// A missing dialog and a malformed one both give nullopt.
std::optional<DialogTemplate> ResourceModule::loadDialog(const ResourceId& name) const
{
    const Resource* dialog = find(ResourceId::number(resource_type::dialog), name);
    if (!dialog)
        return std::nullopt;
    return parseDialog(dialog->data);
}

} // namespace lumen::kernel
