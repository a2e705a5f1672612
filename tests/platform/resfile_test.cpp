// The resource reader: a module compiled by llvm-rc from
// fixtures/resfile_fixture.rc and embedded in the tests, and modules built by
// ResWriter for what the compiler cannot write or should never write.
#include "kernel/resfile.h"
#include "support/reswriter.h"

#include "resfileFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using lumen::kernel::DialogTemplate;
using lumen::kernel::IconImage;
using lumen::kernel::ResourceId;
using lumen::kernel::ResourceModule;
using lumen::test::ByteWriter;
using lumen::test::ResWriter;
namespace rt = lumen::kernel::resource_type;

// The span covers the linked-in array itself, not a copy, so the tests that use it share one set
// of bytes. A test that writes through it must put the old value back.
std::span<std::byte> embeddedFixture()
{
    return {reinterpret_cast<std::byte*>(resfileFixture), resfileFixtureSize};
}

// Returns an empty vector if the file can't be opened, since nothing is thrown or reported here.
// The caller has to check the size before it takes offsets into the result.
std::vector<std::byte> readFixtureFile(const std::string& name)
{
    std::ifstream in(std::string(LUMEN_RESFILE_FIXTURES) + "/" + name, std::ios::binary);
    // The braces keep this from being read as a function declaration. Iterators don't convert to
    // char, so the range constructor is still the one chosen.
    std::vector<char> chars{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::byte> bytes(chars.size());
    std::transform(chars.begin(), chars.end(), bytes.begin(), [](char c) { return std::byte(c); });
    return bytes;
}

// On failure this records the parser's message and hands back an empty module, so the test goes on
// and stops at its own next assertion. The module refers to the caller's bytes instead of copying
// them, so the vector or array behind the span must outlive it.
ResourceModule parseOrFail(std::span<std::byte> bytes)
{
    std::string error;
    auto module = ResourceModule::parse(bytes, &error);
    EXPECT_TRUE(module) << error;
    return module ? std::move(*module) : ResourceModule{};
}

ResourceModule compiledFixture()
{
    return parseOrFail(embeddedFixture());
}

// The colour must have a clear top byte, because the two parts are simply ORed: argb(0x40,
// 0x102080) is 0x40102080.
std::uint32_t argb(unsigned alpha, std::uint32_t rgb)
{
    return alpha << 24 | rgb;
}

// The 16 standard colours the fixture's 4-bit icon uses.
constexpr std::uint32_t standardColours[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// ---- The compiled fixture

TEST(CompiledResources, DirectoryHoldsEveryResourceInScriptOrder)
{
    const ResourceModule module = compiledFixture();
    const auto n = [](std::uint16_t id) { return ResourceId::number(id); };
    // Each group follows the images it refers to. String tables are stored in blocks of 16 ids,
    // and block n starts at id (n - 1) * 16: block 1 holds 0 to 15, block 63 holds 992 to 1007 and
    // block 64 holds 1008 to 1023.
    const std::vector<std::pair<ResourceId, ResourceId>> expected = {
        {n(rt::icon), n(1)},       {n(rt::icon), n(2)},        {n(rt::groupIcon), n(1)},
        {n(rt::icon), n(3)},       {n(rt::icon), n(4)},        {n(rt::groupIcon), ResourceId::named("AppIcon")},
        {n(rt::bitmap), n(301)},   {ResourceId::named("PHOTODATA"), ResourceId::named("BLOB")},
        {n(rt::dialog), n(2000)},  {n(rt::dialog), n(2001)},   {n(rt::string), n(1)},
        {n(rt::string), n(63)},    {n(rt::string), n(64)},
    };
    // This has to stop the test on a mismatch, because the loop indexes both lists by the expected
    // count.
    ASSERT_EQ(module.resources().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(module.resources()[i].type, expected[i].first);
        EXPECT_EQ(module.resources()[i].name, expected[i].second);
        EXPECT_EQ(module.resources()[i].language, 0x0409);
    }
}

TEST(CompiledResources, BitmapIsTheFileWithoutItsFileHeader)
{
    const ResourceModule module = compiledFixture();
    const std::vector<std::byte> file = readFixtureFile("tiny.bmp");
    // Without this check a missing or tiny file would make begin() + 14 run past the end below.
    ASSERT_GT(file.size(), 14u);
    // A .bmp file starts with a 14-byte file header. The resource form drops it and begins at the
    // bitmap info header.
    const std::vector<std::byte> packed(file.begin() + 14, file.end());

    const auto* bitmap = module.find(ResourceId::number(rt::bitmap), ResourceId::number(301));
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(std::ranges::equal(bitmap->data, packed));

    // A resource of a type of its own holds the whole file. Names match
    // whatever their case.
    const auto* blob = module.find(ResourceId::named("PhotoData"), ResourceId::named("blob"));
    ASSERT_TRUE(blob);
    EXPECT_TRUE(std::ranges::equal(blob->data, file));

    // Type and name must both match: the type exists here without the name 302, and on the next
    // line the name 301 exists, but under another type.
    EXPECT_FALSE(module.find(ResourceId::number(rt::bitmap), ResourceId::number(302)));
    EXPECT_FALSE(module.find(ResourceId::number(rt::rcdata), ResourceId::number(301)));
}

TEST(CompiledResources, StringsAcrossBlocks)
{
    const ResourceModule module = compiledFixture();
    // Ids 1001 and 1007 share block 63, so finding 1007 means stepping over all 255 characters of
    // this string and over the empty entries between them.
    std::string alphabet255;
    for (int i = 0; i < 255; ++i)
        alphabet255.push_back(static_cast<char>('A' + i % 26));
    const std::pair<std::uint16_t, std::string> present[] = {
        {5, "five"},
        {1000, "Caf\xE9 \x80 5"}, // code page 1252 in the script and back
        {1001, alphabet255},
        {1007, "last of its block"},
        {1008, "first of the next"},
    };
    for (const auto& [id, text] : present)
        EXPECT_EQ(module.loadString(id), text) << id;

    // 1002 is an empty entry; the rest lie in blocks with no entry for them,
    // or in no block at all.
    for (std::uint16_t id : {0, 4, 6, 15, 16, 999, 1002, 1003, 1009, 4000, 65535})
        EXPECT_EQ(module.loadString(id), std::nullopt) << id;
}

TEST(CompiledResources, IconGroupChoosesAnImageAndDecodesItWithItsMask)
{
    const ResourceModule module = compiledFixture();

    const auto large = module.loadIcon(ResourceId::number(1), 32);
    ASSERT_TRUE(large);
    ASSERT_EQ(large->width, 32);
    ASSERT_EQ(large->height, 32);
    // The pixel loops index argb directly, so its size is settled first.
    ASSERT_EQ(large->argb.size(), 32u * 32u);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The AND mask covers the top left 4 x 4 pixels. They lie within the first square,
            // which is black, so their expected value is 0 in all four channels.
            const bool masked = x < 4 && y < 4;
            // The picture is 8 x 8 squares, four to a row, numbered through the 16 colours. Pixel
            // (20, 9) is in column 2 of row 1, so it has colour 2 + 4 * 1 = 6, which is 0x008080.
            ASSERT_EQ(large->argb[y * 32 + x], argb(masked ? 0 : 0xFF, standardColours[x / 8 + 4 * (y / 8)]))
                << x << "," << y;
        }

    // The small image carries alpha of its own; a size the group lacks gets
    // the image with the most colours.
    for (int preferred : {16, 48}) {
        const auto small = module.loadIcon(ResourceId::named("appicon"), preferred);
        ASSERT_TRUE(small) << preferred;
        ASSERT_EQ(small->width, 16);
        ASSERT_EQ(small->height, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(small->argb[y * 16 + x],
                          argb(y < 8 ? 0xFF : 0x40, std::uint32_t(y * 16) << 16 | std::uint32_t(x * 16) << 8 | 0x80))
                    << x << "," << y;
    }

    // Number 2 exists as a single icon image but not as a group, and loadIcon looks its name up
    // among the groups.
    EXPECT_FALSE(module.loadIcon(ResourceId::number(2)));
}

// One control as expectItems compares it. A control's text is either a string or a resource
// number: with a number, text stays empty and textNumber is set; otherwise textNumber is empty.
struct ExpectedItem {
    std::uint32_t style;
    std::int16_t x, y, cx, cy;
    std::uint16_t id;
    ResourceId windowClass;
    std::string text;
    std::optional<std::uint16_t> textNumber;
};

// Compares the controls in template order and requires each to have no creation data, so it suits
// the compiled dialogs only. It leaves out exStyle and helpId, which a test must check for itself.
void expectItems(const DialogTemplate& dialog, const std::vector<ExpectedItem>& expected)
{
    ASSERT_EQ(dialog.items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& item = dialog.items[i];
        const auto& want = expected[i];
        EXPECT_EQ(item.style, want.style);
        // The four coordinates are compared as one list, so a failure prints the whole rectangle
        // instead of a single number.
        EXPECT_EQ((std::vector<int>{item.x, item.y, item.cx, item.cy}),
                  (std::vector<int>{want.x, want.y, want.cx, want.cy}));
        EXPECT_EQ(item.id, want.id);
        EXPECT_EQ(item.windowClass, want.windowClass);
        EXPECT_EQ(item.text, want.text);
        EXPECT_EQ(item.textNumber, want.textNumber);
        EXPECT_TRUE(item.creationData.empty());
    }
}

TEST(CompiledResources, DialogTemplate)
{
    // The module is a temporary that is gone after this statement, so the template has to hold its
    // own strings and items for the checks below.
    const auto dialog = compiledFixture().loadDialog(ResourceId::number(2000));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->extended);
    EXPECT_EQ(dialog->style, 0x90C80040u); // the compiler adds DS_SETFONT for FONT
    EXPECT_EQ(dialog->exStyle, 0u);
    EXPECT_EQ((std::vector<int>{dialog->x, dialog->y, dialog->cx, dialog->cy}), (std::vector<int>{6, 18, 160, 100}));
    EXPECT_EQ(dialog->menu, std::nullopt);
    EXPECT_EQ(dialog->windowClass, std::nullopt);
    EXPECT_EQ(dialog->caption, "Setup");
    EXPECT_EQ(dialog->pointSize, 8);
    EXPECT_EQ(dialog->faceName, "MS Sans Serif");

    const auto n = [](std::uint16_t id) { return ResourceId::number(id); };
    // These are the numbers Windows reserves for its predefined control classes. A class stored as
    // a number doesn't equal the same class stored by name.
    const ResourceId button = n(0x80), edit = n(0x81), staticText = n(0x82);
    // The id 0xFFFF is -1 in 16 bits, the usual id of a control that is never addressed. The ICON
    // row has its text as a number, so its string is empty and its last field is 1.
    expectItems(*dialog, {
        {0x50020000, 5, 5, 50, 8, 0xFFFF, staticText, "&Delay:", {}},     // LTEXT
        {0x50810000, 60, 4, 30, 12, 101, edit, "", {}},                     // EDITTEXT
        {0x50010001, 100, 80, 50, 14, 1, button, "OK", {}},                 // DEFPUSHBUTTON
        {0x50010000, 40, 80, 50, 14, 2, button, "Cancel", {}},              // PUSHBUTTON
        {0x50000003, 5, 30, 18, 20, 0xFFFF, staticText, "", 1},             // ICON: SS_ICON, icon 1
        {0x50000007, 4, 50, 150, 25, 102, button, "Options", {}},           // GROUPBOX
        {0x50000000, 92, 4, 8, 12, 103, ResourceId::named("ArrowCtl"), "", {}}, // CONTROL
        {0x50010003, 8, 60, 80, 10, 104, button, "&Password", {}},          // AUTOCHECKBOX
    });
}

TEST(CompiledResources, ExtendedDialogTemplate)
{
    const auto dialog = compiledFixture().loadDialog(ResourceId::number(2001));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->extended);
    EXPECT_EQ(dialog->style, 0x80C80040u);
    EXPECT_EQ(dialog->exStyle, 0x8u);
    EXPECT_EQ((std::vector<int>{dialog->x, dialog->y, dialog->cx, dialog->cy}), (std::vector<int>{1, 2, 30, 40}));
    EXPECT_EQ(dialog->windowClass, ResourceId::named("SaverDlg"));
    EXPECT_EQ(dialog->caption, "Ex");
    EXPECT_EQ(dialog->pointSize, 9);
    // Weight, italic and charset exist only in the extended form of the template; the plain form
    // has just a point size and a face name.
    EXPECT_EQ(dialog->weight, 700);
    EXPECT_TRUE(dialog->italic);
    EXPECT_EQ(dialog->charset, 2);
    EXPECT_EQ(dialog->faceName, "Tahoma");
    // The first class was written as a name and is expected back as one, not turned into the
    // predefined number 0x80 for a button.
    expectItems(*dialog, {
        {0x50010000, 1, 2, 3, 4, 300, ResourceId::named("Button"), "Push", {}},
        {0x50020000, 5, 6, 7, 8, 0xFFFF, ResourceId::number(0x82), "x", {}},
    });
    // The help id exists only in the extended form, and expectItems compares neither of these two
    // fields.
    EXPECT_EQ(dialog->items[0].exStyle, 0x200u);
    EXPECT_EQ(dialog->items[0].helpId, 77u);
}

TEST(CompiledResources, ResourceBytesAreTheEmbeddedBytesAndWritable)
{
    const std::span<std::byte> embedded = embeddedFixture();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(embedded.data()) % 16, 0u);
    const ResourceModule module = compiledFixture();
    const auto* bitmap = module.find(ResourceId::number(rt::bitmap), ResourceId::number(301));
    ASSERT_TRUE(bitmap);
    // Together the two bounds show that the resource's data lies inside the embedded array, so the
    // parser made no copy.
    ASSERT_GE(bitmap->data.data(), embedded.data());
    ASSERT_LE(bitmap->data.data() + bitmap->data.size(), embedded.data() + embedded.size());

    // Write into the header's biClrImportant, as the saver does to a photo.
    std::byte& field = bitmap->data[36];
    const std::byte saved = field;
    field = std::byte{0x5A};
    const auto* again = module.find(ResourceId::number(rt::bitmap), ResourceId::number(301));
    EXPECT_EQ(again->data[36], std::byte{0x5A});
    // A second, independent parse sees the written byte as well, because both modules refer to the
    // same array.
    EXPECT_EQ(compiledFixture().find(ResourceId::number(rt::bitmap), ResourceId::number(301))->data[36],
              std::byte{0x5A});
    // The array is shared by the whole test program. Left changed, this byte would make the
    // comparison with tiny.bmp fail if that test ran later. The checks above are EXPECTs, so a
    // mismatch there still reaches this line.
    field = saved;
}

// ---- Damaged files

// Every prefix of the compiled file is refused, except those ending between
// one entry's data and the next entry, which are themselves whole files.
TEST(DamagedResources, EveryTruncationIsRefusedOrAWholeShorterFile)
{
    const std::span<std::byte> full = embeddedFixture();
    const ResourceModule module = compiledFixture();
    // Each pair is an inclusive range of lengths at which a cut leaves a whole file. The pair's
    // index is also the number of resources such a file holds, so this first one stands for none.
    std::vector<std::pair<std::size_t, std::size_t>> gaps = {{32, 32}}; // the leading entry alone
    for (const auto& r : module.resources()) {
        const std::size_t end = static_cast<std::size_t>(r.data.data() + r.data.size() - full.data());
        // Entries start at multiples of 4, so a cut within the padding is as good as one right
        // after the data: data ending at 45 gives the range 45 to 48. The last entry may have no
        // padding in the file, hence the limit.
        gaps.emplace_back(end, std::min((end + 3) / 4 * 4, full.size()));
    }
    for (std::size_t length = 0; length < full.size(); ++length) {
        std::vector<std::byte> prefix(full.begin(), full.begin() + length); // its own block, for ASan
        std::string error;
        const auto parsed = ResourceModule::parse(prefix, &error);
        const auto gap = std::find_if(gaps.begin(), gaps.end(),
                                      [&](auto g) { return length >= g.first && length <= g.second; });
        // A length outside the ranges cuts into a header or into data, and length 0 lacks even the
        // leading entry. The parser must then give a reason as well as refuse.
        if (gap == gaps.end()) {
            ASSERT_FALSE(parsed) << length;
            ASSERT_FALSE(error.empty()) << length;
        } else {
            ASSERT_TRUE(parsed) << length << ": " << error;
            ASSERT_EQ(parsed->resources().size(), static_cast<std::size_t>(gap - gaps.begin())) << length;
        }
    }
}

// A small file with one resource, and a field of it overwritten.
TEST(DamagedResources, SizesAndNamesThatDoNotFitAreRefused)
{
    const std::vector<std::byte> good =
        ResWriter().add(ResourceId::named("T"), ResourceId::number(7), std::vector<std::byte>(6)).bytes();
    std::vector<std::byte> copy = good;
    // The parser wants writable bytes, so the const original can't be passed. That the undamaged
    // file parses shows that the refusals below come from the overwritten fields.
    ASSERT_TRUE(ResourceModule::parse(copy));
    // The entry starts at 32: sizes at +0 and +4, the type name "T" at +8,
    // the name at +12, the rest of the header at +16, the data at +32.
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        int width;
    };
    // The data is 6 bytes and 2 of padding follow it, so 9 is the smallest size that leaves the
    // file. A header with a number for both type and name takes 8 + 4 + 4 + 16 = 32 bytes, so 31
    // is too small. A size of 0xFFFFFFFF wraps to a small value if it is rounded up or added to in
    // 32 bits.
    const Case cases[] = {
        {"data size one past the end", 32, 6 + 2 + 1, 4},
        {"data size far past the end", 32, 0xFFFFFFF0u, 4},
        {"header size below the smallest", 36, 31, 4},
        {"header size past the end", 36, 0x1000, 4},
        {"header size past the end by wrapping", 36, 0xFFFFFFFFu, 4},
        {"type name without its terminator", 10, 'X', 2},
        {"empty type name", 8, 0, 2},
        {"leading entry with data", 0, 4, 4},
        {"leading entry with a type", 10, 5, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::byte> bad = good;
        // Resource files are little-endian, so the low byte goes first: 0x1000 in 4 bytes becomes
        // 00 10 00 00.
        for (int i = 0; i < c.width; ++i)
            bad[c.offset + i] = std::byte((c.value >> (8 * i)) & 0xFF);
        std::string error;
        EXPECT_FALSE(ResourceModule::parse(bad, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::vector<std::byte> none;
    EXPECT_FALSE(ResourceModule::parse(none));
}

// Random damage anywhere in the compiled file: whatever still parses is
// read through every loader without a read outside the bytes (under ASan).
TEST(DamagedResources, RandomDamageNeverReadsOutside)
{
    const std::span<std::byte> full = embeddedFixture();
    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(1234);
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::byte> bytes(full.begin(), full.end());
        // Rounds take turns with 1, 2, 3 and 4 damaged bytes, and up to 63 bytes are then cut from
        // the end. Light damage lets some files through the parser, so that the loaders see bad
        // contents.
        for (int hits = 1 + round % 4; hits > 0; --hits)
            bytes[random() % bytes.size()] = std::byte(random() & 0xFF);
        bytes.resize(bytes.size() - random() % 64);
        const auto module = ResourceModule::parse(bytes);
        if (!module)
            continue;
        ++parsed;
        for (const auto& r : module->resources()) {
            // Asks for all 16 ids of the block: block 63 gives 992 to 1007. If damage has made the
            // number 0, the cast wraps the ids round to 65520 and up, which must be handled like
            // any others.
            if (r.type == ResourceId::number(rt::string))
                for (unsigned i = 0; i < 16; ++i)
                    (void)module->loadString(static_cast<std::uint16_t>((r.name.number() - 1) * 16 + i));
            if (r.type == ResourceId::number(rt::groupIcon)) {
                (void)module->loadIcon(r.name, 16);
                (void)module->loadIcon(r.name, 32);
            }
            if (r.type == ResourceId::number(rt::dialog))
                (void)module->loadDialog(r.name);
        }
    }
    // If no damaged file ever parsed, the loaders would not have run and the test would prove
    // nothing.
    EXPECT_GT(parsed, 0);
}

// ---- Modules built in memory

TEST(WrittenResources, RoundTrip)
{
    const std::uint32_t greys[] = {0x000000, 0x808080, 0xFFFFFF};
    // Ids 1, 17 and 1000 fall into blocks 1, 2 and 63, so the writer has to split the table. The
    // bytes are kept in a variable because the module goes on referring to them.
    std::vector<std::byte> bytes = ResWriter()
                                       .addStringTable({{1, "one"}, {17, "seventeen"}, {1000, "\xE9t\xE9"}})
                                       .addBitmap(301, lumen::test::makePackedDib(5, 3, 2, greys))
                                       .add(ResourceId::named("Data"), ResourceId::named("b"), {std::byte{9}}, 0x0407)
                                       .bytes();
    const ResourceModule module = parseOrFail(bytes);
    EXPECT_EQ(module.loadString(1), "one");
    EXPECT_EQ(module.loadString(17), "seventeen");
    EXPECT_EQ(module.loadString(1000), "\xE9t\xE9");
    EXPECT_EQ(module.loadString(2), std::nullopt);

    const auto* data = module.find(ResourceId::named("DATA"), ResourceId::named("B"));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->language, 0x0407);
    ASSERT_EQ(data->data.size(), 1u);
    EXPECT_EQ(data->data[0], std::byte{9});

    // The photo: header, 256 colours, rows of 5 pixels padded to 8.
    const auto* photo = module.find(ResourceId::number(rt::bitmap), ResourceId::number(301));
    ASSERT_TRUE(photo);
    const auto& dib = photo->data;
    // A 40-byte header, 1024 bytes of colour table and 24 of pixels make 1088. Each row of 5
    // one-byte pixels is rounded up to a multiple of 4, which is 8.
    ASSERT_EQ(dib.size(), 40u + 256u * 4u + 3u * 8u);
    // Puts the little-endian value together byte by byte, so it works at unaligned offsets such as
    // 14.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(dib[at]) | std::uint32_t(dib[at + 1]) << 8 | std::uint32_t(dib[at + 2]) << 16
            | std::uint32_t(dib[at + 3]) << 24;
    };
    EXPECT_EQ(u32(0), 40u);
    EXPECT_EQ(u32(4), 5u);
    EXPECT_EQ(u32(8), 3u);
    // The bit count is a 16-bit field at 14; the mask removes the lower half of the compression
    // field that follows it.
    EXPECT_EQ(u32(14) & 0xFFFF, 8u);
    EXPECT_EQ(u32(20), 24u); // the image size
    // Zero here means the full table for the depth, 256 colours at 8 bits, which is why 1024 bytes
    // of table come before the pixels.
    EXPECT_EQ(u32(32), 0u);  // biClrUsed
    EXPECT_EQ(u32(36), 256u);
    EXPECT_EQ(u32(40 + 4), 0x808080u);
    EXPECT_EQ(u32(40 + 8), 0xFFFFFFu);
    // Only three greys were given, so entry 3 and those after it are expected to be padding zeros.
    EXPECT_EQ(u32(40 + 12), 0u);
    const std::size_t pixels = 40 + 1024;
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t x = 0; x < 8; ++x)
            EXPECT_EQ(dib[pixels + row * 8 + x], std::byte(x < 5 ? 2 : 0)) << row << "," << x;
}

// Icons of every depth the reader decodes, 7 pixels wide so that rows need
// padding, with colour table sizes that differ from the depth's full one.
TEST(WrittenResources, IconsOfEveryDepth)
{
    struct Case {
        int bitCount;
        int colours; // in the colour table
        bool alpha;  // a 32-bit image with alpha of its own
    };
    // The 8-bit image has 20 colours, so its pixels start after 80 bytes of table instead of 1024.
    // A reader that assumed a full table would miss them.
    const Case cases[] = {{1, 2, false}, {4, 16, false}, {8, 20, false}, {24, 0, false}, {32, 0, false}, {32, 0, true}};
    const int width = 7, height = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitCount << " bits" << (c.alpha ? " with alpha" : ""));
        std::vector<std::uint32_t> palette;
        // The factors are odd, so no two entries are alike within 256 colours. Entry 7 is
        // 0x037D73: 7 * 37 = 259 leaves 3, 7 * 91 = 637 leaves 125 and 7 * 53 = 371 leaves 115.
        for (int i = 0; i < c.colours; ++i)
            palette.push_back(std::uint32_t(i * 37 & 0xFF) << 16 | std::uint32_t(i * 91 & 0xFF) << 8
                              | std::uint32_t(i * 53 & 0xFF));
        // Returns a table index for images with a palette and the colour itself for the others.
        // The index x + 3 * y reaches 18 at the last pixel, so the 20-colour table is used nearly
        // to its end.
        auto colourOf = [&](int x, int y) -> std::uint32_t {
            if (c.colours)
                return std::uint32_t((x + 3 * y) % c.colours);
            const std::uint32_t rgb = std::uint32_t(x * 36) << 16 | std::uint32_t(y * 50) << 8 | std::uint32_t(x ^ y);
            // Alpha runs from 1 at (0, 0) to 6 * 30 + 4 * 5 + 1 = 201 at (6, 4), so it is never 0
            // and never overflows its byte. Without it the top byte is 0 in every pixel.
            return c.alpha ? argb(std::uint32_t(x * 30 + y * 5 + 1), rgb) : rgb;
        };
        auto masked = [](int x, int y) { return (2 * x + y) % 5 == 0; };
        std::vector<std::byte> bytes =
            ResWriter()
                .addIconGroup(ResourceId::number(1),
                              {lumen::test::makeIconDib(width, height, c.bitCount, palette, colourOf, masked)})
                .bytes();
        const auto icon = parseOrFail(bytes).loadIcon(ResourceId::number(1));
        ASSERT_TRUE(icon);
        ASSERT_EQ(icon->width, width);
        ASSERT_EQ(icon->height, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint32_t stored = c.colours ? palette[colourOf(x, y)] : colourOf(x, y);
                // An image with alpha of its own keeps its stored values and the mask is ignored,
                // even at masked pixels such as (0, 0). In the others the mask gives alpha 0 or
                // 0xFF, and a masked pixel still keeps its colour.
                const std::uint32_t want = c.alpha ? stored : argb(masked(x, y) ? 0 : 0xFF, stored);
                ASSERT_EQ(icon->argb[y * width + x], want) << x << "," << y;
            }
    }
}

TEST(WrittenResources, IconImageChoice)
{
    // Each image is one colour, to tell them apart.
    auto image = [](int side, int bitCount, std::uint32_t colour) {
        // Up to 8 bits the colour is the only table entry and each pixel is index 0. Deeper images
        // have no table, so the pixels carry the colour themselves.
        const std::uint32_t palette[] = {colour};
        return lumen::test::makeIconDib(
            side, side, bitCount, bitCount <= 8 ? std::span<const std::uint32_t>(palette) : std::span<const std::uint32_t>(),
            [=](int, int) { return bitCount <= 8 ? 0u : colour; }, [](int, int) { return false; });
    };
    std::vector<std::byte> bytes = ResWriter()
                                       .addIconGroup(ResourceId::number(1), {image(16, 8, 0xFF0000), image(32, 4, 0x00FF00),
                                                                             image(32, 8, 0x0000FF), image(48, 24, 0xFFFFFF)})
                                       .bytes();
    const ResourceModule module = parseOrFail(bytes);
    const std::pair<int, std::uint32_t> cases[] = {
        {32, 0x0000FF}, // of two 32 x 32, the one with more colours
        {16, 0xFF0000}, // the size first, though others have more colours
        {48, 0xFFFFFF},
        {20, 0xFFFFFF}, // no such size: the most colours
    };
    for (const auto& [preferred, colour] : cases) {
        const auto icon = module.loadIcon(ResourceId::number(1), preferred);
        ASSERT_TRUE(icon) << preferred;
        // Each image is one colour with nothing masked, so its first pixel is enough to identify
        // it.
        EXPECT_EQ(icon->argb.front(), argb(0xFF, colour)) << preferred;
    }
}

// What the desktop is shown: each size once, the one of it with the most
// colours, largest first; and the module's icon is its first group's.
TEST(WrittenResources, IconSizesForTheDesktop)
{
    auto image = [](int side, int bitCount, std::uint32_t colour) {
        const std::uint32_t palette[] = {colour};
        return lumen::test::makeIconDib(
            side, side, bitCount, bitCount <= 8 ? std::span<const std::uint32_t>(palette) : std::span<const std::uint32_t>(),
            [=](int, int) { return bitCount <= 8 ? 0u : colour; }, [](int, int) { return false; });
    };
    std::vector<std::byte> bytes =
        ResWriter()
            .add(ResourceId::number(rt::bitmap), ResourceId::number(1), lumen::test::makePackedDib(2, 2, 0))
            .addIconGroup(ResourceId::named("FIRST"), {image(16, 8, 0xFF0000), image(32, 4, 0x00FF00),
                                                       image(32, 8, 0x0000FF), image(48, 24, 0xFFFFFF)})
            .addIconGroup(ResourceId::number(2), {image(16, 4, 0x101010)})
            .bytes();
    const ResourceModule module = parseOrFail(bytes);
    const lumen::IconImages sizes = module.loadIconSizes(ResourceId::named("FIRST"));
    std::vector<std::pair<int, std::uint32_t>> got;
    for (const lumen::IconImage& i : sizes) {
        EXPECT_EQ(i.width, i.height);
        EXPECT_EQ(i.argb.size(), std::size_t(i.width * i.height));
        got.push_back({i.width, i.argb.front()});
    }
    // Four images give three sizes: of the two 32 x 32 ones the 8-bit blue stays and the 4-bit
    // green is dropped. The order is by size, not the group's own, which began with 16.
    EXPECT_EQ(got, (std::vector<std::pair<int, std::uint32_t>>{
                       {48, argb(0xFF, 0xFFFFFF)}, {32, argb(0xFF, 0x0000FF)}, {16, argb(0xFF, 0xFF0000)}}));
    EXPECT_TRUE(module.loadIconSizes(ResourceId::number(7)).empty()) << "no such group";
    EXPECT_EQ(module.firstIconGroup(), ResourceId::named("FIRST"));
    std::vector<std::byte> iconless =
        ResWriter().add(ResourceId::number(rt::bitmap), ResourceId::number(1), lumen::test::makePackedDib(2, 2, 0)).bytes();
    // A module without icons is a normal case, answered with an empty optional.
    EXPECT_EQ(parseOrFail(iconless).firstIconGroup(), std::nullopt);
}

TEST(WrittenResources, IconGroupPassesOverImagesItCannotUse)
{
    // The usable image is the worst fit for 32; the others would be better.
    const std::uint32_t palette[] = {0x000000, 0x123456};
    auto image = [&](int side) {
        return lumen::test::makeIconDib(side, side, 1, palette, [](int, int) { return 1u; },
                                        [](int, int) { return false; });
    };
    std::vector<std::byte> png = {std::byte{0x89}, std::byte{'P'}, std::byte{'N'}, std::byte{'G'}};
    png.resize(64);
    std::vector<std::byte> cutShort = image(32);
    cutShort.resize(cutShort.size() - 1); // the AND mask's last byte is missing

    // The directory is written by hand because it must name an image that doesn't exist and make
    // false claims. It is a 6-byte header and four entries of 14 bytes.
    ByteWriter group;
    group.u16(0);
    group.u16(1);
    // The usable image comes last, and all four entries make the same claims, so the reader must
    // get past three failures before it succeeds.
    const std::uint16_t ids[] = {99, 2, 3, 1}; // absent, PNG, cut short, usable
    group.u16(std::size(ids));
    for (std::uint16_t id : ids) {
        group.u32(0x00002020); // 32 x 32, no colour count
        group.u16(1);
        group.u16(32); // claims 32 bits; the image's own header decides
        // The image's size in bytes is given as 0 and the icon must still load, so the reader
        // can't depend on this field.
        group.u32(0);
        group.u16(id);
    }
    std::vector<std::byte> bytes = ResWriter()
                                       .add(ResourceId::number(rt::icon), ResourceId::number(1), image(16))
                                       .add(ResourceId::number(rt::icon), ResourceId::number(2), png)
                                       .add(ResourceId::number(rt::icon), ResourceId::number(3), cutShort)
                                       .add(ResourceId::number(rt::groupIcon), ResourceId::number(5), group.data())
                                       .bytes();
    const auto icon = parseOrFail(bytes).loadIcon(ResourceId::number(5), 32);
    ASSERT_TRUE(icon);
    // The entry says 32 x 32, but the width has to come from the image that was really decoded.
    EXPECT_EQ(icon->width, 16);
    EXPECT_EQ(icon->argb.front(), argb(0xFF, 0x123456));
}

// What llvm-rc does not write: a menu, a class and control data.
TEST(WrittenResources, DialogTemplateMenuClassAndCreationData)
{
    // Builds a plain template with two controls of the given class, so that the same layout serves
    // for the good case and for the one with an empty class.
    auto makeTemplate = [](const ResourceId& itemClass) {
        ByteWriter t;
        t.u32(0x80000000); // no DS_SETFONT: no font fields
        t.u32(0);
        t.u16(2);
        for (int v : {1, 2, 3, 4})
            t.u16(static_cast<unsigned>(v));
        t.id(ResourceId::number(7)); // menu
        t.utf16z("SaverDlg");        // class
        t.utf16z("Title");
        for (int i = 0; i < 2; ++i) {
            // Each control starts at a multiple of 4 from the start of the template. The first
            // one's 3 bytes of creation data leave the position uneven, so the second is read
            // correctly only if the reader aligns too.
            t.align(4);
            t.u32(0x50000000);
            t.u32(0);
            for (int v : {10, 20, 30, 40})
                t.u16(static_cast<unsigned>(v));
            t.u16(static_cast<unsigned>(200 + i));
            t.id(itemClass);
            t.id(ResourceId::number(100)); // the text as a number
            // The length of the creation data comes first and is written even when it is 0. That
            // makes it the last field of the template.
            t.u16(i == 0 ? 3 : 0);
            if (i == 0)
                t.bytes(std::vector<std::byte>{std::byte{1}, std::byte{2}, std::byte{3}});
        }
        return t;
    };
    const ByteWriter t = makeTemplate(ResourceId::named("ArrowCtl"));
    // The file and the module are both gone when this returns, so the template must own all it
    // holds, creation data included.
    auto load = [](std::vector<std::byte> data) {
        std::vector<std::byte> file =
            ResWriter().add(ResourceId::number(rt::dialog), ResourceId::number(1), std::move(data)).bytes();
        return parseOrFail(file).loadDialog(ResourceId::number(1));
    };
    const auto dialog = load(t.data());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->menu, ResourceId::number(7));
    EXPECT_EQ(dialog->windowClass, ResourceId::named("SAVERDLG"));
    EXPECT_EQ(dialog->caption, "Title");
    // Without DS_SETFONT the template has no font fields at all, and the reader leaves the size at
    // 0 and the name empty instead of reading the first control as a font.
    EXPECT_EQ(dialog->pointSize, 0);
    EXPECT_EQ(dialog->faceName, "");
    ASSERT_EQ(dialog->items.size(), 2u);
    EXPECT_EQ(dialog->items[0].creationData, (std::vector<std::byte>{std::byte{1}, std::byte{2}, std::byte{3}}));
    EXPECT_EQ(dialog->items[1].id, 201);
    EXPECT_EQ(dialog->items[1].windowClass, ResourceId::named("arrowctl"));
    EXPECT_EQ(dialog->items[1].textNumber, 100);
    EXPECT_EQ(dialog->items[1].y, 20);

    // A control needs a class, and every shorter template is refused.
    EXPECT_FALSE(load(makeTemplate(ResourceId::named("")).data()));
    for (std::size_t length = 0; length < t.size(); ++length)
        EXPECT_FALSE(load({t.data().begin(), t.data().begin() + length})) << length;
}

TEST(ResourceIds, NumbersAndNames)
{
    // Case is folded in code page 1252, where 0xE9 and 0xC9 are the small and capital e with
    // acute. Folding only A to Z would keep them apart.
    EXPECT_EQ(ResourceId::named("caf\xE9"), ResourceId::named("CAF\xC9"));
    // The name is kept in capitals, so code that shows or compares it directly won't see the
    // spelling it was made from.
    EXPECT_EQ(ResourceId::named("caf\xE9").name(), "CAF\xC9");
    EXPECT_NE(ResourceId::named("1"), ResourceId::number(1));
    EXPECT_NE(ResourceId::number(1), ResourceId::number(2));
    // The kind of an id doesn't depend on its value: 0 is still a number and an empty name is
    // still a name.
    EXPECT_TRUE(ResourceId::number(0).isNumber());
    EXPECT_FALSE(ResourceId::named("").isNumber());
}

} // namespace
