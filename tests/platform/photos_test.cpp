// The photo folder beneath the module's photos: pictures read, turned,
// fitted and reduced to the photo resources' form; the album of a folder,
// its skipped files and its cache; and the module answering for the photos
// it is given.
#include "kernel/kernel.h"
#include "photos/album.h"
#include "photos/converter.h"
#include "photos/dithering.h"
#include "photos/fitting.h"
#include "photos/orientation.h"
#include "photos/packeddib.h"
#include "photos/photocache.h"
#include "photos/quantizer.h"
#include "photos/readers.h"
#include "base/filereplacement.h"
#include "base/staticcolors.h"
#include "support/photofolder.h"
#include "support/reswriter.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumen;
using namespace lumen::photos;
using lumen::test::TempDir;
using namespace lumen::test::photofolder;
namespace fs = std::filesystem;

namespace {

constexpr Size screen{1024, 768};

std::uint32_t field(const std::vector<std::byte>& dib, std::size_t at)
{
    std::uint32_t v;
    std::memcpy(&v, dib.data() + at, 4);
    return v;
}

// Colour of pixel (x, y), from the top left, of a packed 8-bit bitmap.
lumen::test::Rgb dibColour(const std::vector<std::byte>& dib, int x, int y)
{
    const int w = int(field(dib, 4)), h = int(field(dib, 8));
    const std::size_t stride = (std::size_t(w) + 3) / 4 * 4;
    const auto index = std::to_integer<unsigned>(dib[40 + 1024 + std::size_t(h - 1 - y) * stride + std::size_t(x)]);
    const std::byte* q = dib.data() + 40 + index * 4;
    return {std::to_integer<std::uint8_t>(q[2]), std::to_integer<std::uint8_t>(q[1]), std::to_integer<std::uint8_t>(q[0])};
}

::testing::AssertionResult near(lumen::test::Rgb got, lumen::test::Rgb want, int tolerance = 24)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(got[c]) - int(want[c])) > tolerance)
            return ::testing::AssertionFailure() << "got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2])
                                                 << ", want " << int(want[0]) << "," << int(want[1]) << ","
                                                 << int(want[2]);
    return ::testing::AssertionSuccess();
}

std::vector<std::byte> converted(const std::vector<std::uint8_t>& file)
{
    auto made = convertPicture(file, screen);
    if (const Refusal* r = std::get_if<Refusal>(&made)) {
        ADD_FAILURE() << r->reason;
        return {};
    }
    return std::get<std::vector<std::byte>>(made);
}

// Every file of a folder with its size and modification time.
std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>> listing(const fs::path& dir)
{
    std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out[e.path()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
    return out;
}

// The pid of a process that has exited, so that no process runs under it.
pid_t deadPid()
{
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    return gone;
}

// A picture with what photographs have: light that changes smoothly across
// it in hue and brightness, fine texture, a little grain, and a flat patch
// of one colour in its middle (from x0 to x1, y0 to y1).
struct Photograph {
    Picture picture;
    int x0, y0, x1, y1;
    lumen::test::Rgb patch{0xC4, 0x78, 0x2C};
};

Photograph photograph(int width, int height)
{
    Photograph p{Picture(width, height), width * 2 / 5, height * 2 / 5, width * 3 / 5, height * 3 / 5};
    std::uint32_t grain = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            grain = grain * 1103515245u + 12345u;
            const double u = double(x) / width, v = double(y) / height;
            const double light = 0.5 + 0.4 * std::sin(3.1 * u + 0.7) * std::cos(2.3 * v - 0.7);
            const double texture = 10 * std::sin(x * 0.21 + std::sin(y * 0.037) * 9) * std::cos(y * 0.17);
            const double base[3] = {220 * light + 20, 180 * light + 60 * v, 150 * (1 - light) + 50 * u};
            std::uint8_t* px = p.picture.pixel(x, y);
            const bool inPatch = x >= p.x0 && x < p.x1 && y >= p.y0 && y < p.y1;
            for (int c = 0; c < 3; ++c) {
                const double value = base[c] + texture * (c + 1) / 3 + int(grain >> 28) - 8;
                px[c] = inPatch ? p.patch[std::size_t(c)] : std::uint8_t(std::clamp(value, 0.0, 255.0));
            }
            px[3] = 255;
        }
    return p;
}

// How far, on average over the pixels and their three channels, the
// colours of `indexed` lie from those of `picture` once both are seen
// from afar: each averaged over the square of 5 x 5 pixels around it.
double blurredError(const Picture& picture, const IndexedPicture& indexed)
{
    const int w = picture.width, h = picture.height, r = 2;
    double sum = 0;
    for (int y = r; y < h - r; ++y)
        for (int x = r; x < w - r; ++x)
            for (int c = 0; c < 3; ++c) {
                int truth = 0, shown = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        truth += picture.pixel(x + dx, y + dy)[c];
                        const std::size_t at = std::size_t(y + dy) * std::size_t(w) + std::size_t(x + dx);
                        const PaletteColor& e = indexed.palette[indexed.indices[at]];
                        shown += c == 0 ? e.red : c == 1 ? e.green : e.blue;
                    }
                sum += std::abs(truth - shown) / double((2 * r + 1) * (2 * r + 1));
            }
    return sum / (double(w - 2 * r) * (h - 2 * r) * 3);
}

// Whether `condition` comes to hold within `limit`, looked at every 10 ms.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

TEST(PhotoOrientation, TurnsEachOfTheEightOrientationsUpright)
{
    // Stored as ABC over DEF; each row of the table is the upright picture.
    struct Case {
        Orientation orientation;
        int width;
        const char* upright;
    };
    const Case cases[] = {{1, 3, "ABCDEF"}, {2, 3, "CBAFED"}, {3, 3, "FEDCBA"}, {4, 3, "DEFABC"},
                          {5, 2, "ADBECF"}, {6, 2, "DAEBFC"}, {7, 2, "FCEBDA"}, {8, 2, "CFBEAD"}};
    Picture stored(3, 2);
    for (int i = 0; i < 6; ++i)
        stored.pixel(i % 3, i / 3)[0] = std::uint8_t('A' + i);
    for (const Case& c : cases) {
        Picture upright = orient(stored, c.orientation);
        std::string got;
        for (int y = 0; y < upright.height; ++y)
            for (int x = 0; x < upright.width; ++x)
                got += char(upright.pixel(x, y)[0]);
        EXPECT_EQ(upright.width, c.width) << c.orientation;
        EXPECT_EQ(got, c.upright) << c.orientation;
    }
}

TEST(PhotoOrientation, ReadFromTheExifBlockOfAJpeg)
{
    const Picture p = lumen::test::quarters(64, 64, {red, green, blue, yellow});
    for (int o = 1; o <= 8; ++o) {
        auto read = readPicture(lumen::test::jpegFile(p, o), screen);
        ASSERT_TRUE(std::holds_alternative<DecodedPicture>(read)) << o;
        EXPECT_EQ(std::get<DecodedPicture>(read).orientation, o);
    }
    auto plain = readPicture(lumen::test::jpegFile(p), screen);
    EXPECT_EQ(std::get<DecodedPicture>(plain).orientation, upright);
    // A block that is not EXIF at all, or is cut short, leaves it upright.
    const std::uint8_t junk[] = {'M', 'M', 0, 42, 0xFF, 0xFF};
    EXPECT_EQ(exifOrientation(junk), upright);
    EXPECT_EQ(exifOrientation({}), upright);
}

TEST(PhotoReaders, ReadEachKindOfFileWithItsOrientation)
{
    Picture p = lumen::test::quarters(80, 64, {red, green, blue, yellow});
    std::memset(p.pixel(0, 0), 0, 4); // alpha kept as stored: laid over black later
    struct Case {
        const char* kind;
        std::vector<std::uint8_t> file;
        Orientation orientation;
        bool exact;
    };
    const Case cases[] = {
        {"JPEG", lumen::test::jpegFile(p, 3), 3, false},
        {"PNG", lumen::test::pngFile(p), upright, true},
        {"PNG with eXIf", lumen::test::pngFile(p, 8), 8, true},
        {"WebP", lumen::test::webpFile(p), upright, true},
    };
    for (const Case& c : cases) {
        auto read = readPicture(c.file, screen);
        ASSERT_TRUE(std::holds_alternative<DecodedPicture>(read)) << c.kind << ": " << std::get<Refusal>(read).reason;
        const DecodedPicture& d = std::get<DecodedPicture>(read);
        EXPECT_EQ(d.orientation, c.orientation) << c.kind;
        EXPECT_EQ(d.stored, (Size{80, 64})) << c.kind;
        EXPECT_EQ(d.picture.extent(), (Size{80, 64})) << c.kind;
        if (c.exact)
            EXPECT_EQ(d.picture.rgba, p.rgba) << c.kind;
        else
            EXPECT_TRUE(near({d.picture.pixel(60, 48)[0], d.picture.pixel(60, 48)[1], d.picture.pixel(60, 48)[2]},
                             yellow))
                << c.kind;
    }
}

TEST(PhotoFitting, FitsInsideTheScreenKeepingItsShapeAndNeverGrows)
{
    struct Case {
        Size picture, fitted;
    };
    const Case cases[] = {
        {{4000, 3000}, {1024, 768}}, {{2048, 1024}, {1024, 512}}, {{1000, 2000}, {384, 768}},
        {{300, 400}, {300, 400}},    {{1024, 768}, {1024, 768}},  {{1025, 768}, {1024, 767}},
        {{100000, 64}, {1024, 1}},   {{64, 100000}, {1, 768}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitInside(c.picture, screen), c.fitted) << c.picture.width << "x" << c.picture.height;
}

TEST(PhotoFitting, ResamplesInLinearLightKeepingFlatColoursTrueAndEdgesSharp)
{
    auto filled = [](int w, int h, auto colourAt) {
        Picture p(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const lumen::test::Rgb c = colourAt(x, y);
                std::memcpy(p.pixel(x, y), c.data(), 3);
                p.pixel(x, y)[3] = 255;
            }
        return p;
    };
    const lumen::test::Rgb black{0, 0, 0}, white{255, 255, 255}, grey{188, 188, 188};
    struct Case {
        const char* name;
        Picture picture;
        Size size;
        // The colour wanted at a point, given in fractions of the size.
        std::vector<std::tuple<double, double, lumen::test::Rgb, int>> wanted;
    };
    const Case cases[] = {
        {"flat", filled(300, 200, [](int, int) { return lumen::test::Rgb{196, 120, 44}; }), {97, 65},
         {{0, 0, {196, 120, 44}, 0}, {0.5, 0.5, {196, 120, 44}, 0}, {0.99, 0.99, {196, 120, 44}, 0}}},
        // Half the light of white, which is 188 in sRGB, not 128.
        {"fine checks", filled(200, 200, [&](int x, int y) { return (x + y) % 2 ? white : black; }), {100, 100},
         {{0.3, 0.3, grey, 2}, {0.7, 0.6, grey, 2}}},
        {"fine checks, not a whole step", filled(200, 200, [&](int x, int y) { return (x + y) % 2 ? white : black; }),
         {67, 67}, {{0.3, 0.3, grey, 3}, {0.7, 0.6, grey, 3}}},
        {"black beside white", filled(400, 100, [&](int x, int) { return x < 200 ? black : white; }), {160, 40},
         {{0.45, 0.5, black, 0}, {0.55, 0.5, white, 0}, {0, 0, black, 0}, {0.99, 0.99, white, 0}}},
    };
    for (const Case& c : cases) {
        const Picture out = resizeTo(c.picture, c.size);
        ASSERT_EQ(out.extent(), c.size) << c.name;
        for (const auto& [fx, fy, colour, tolerance] : c.wanted) {
            const std::uint8_t* px = out.pixel(int(fx * c.size.width), int(fy * c.size.height));
            EXPECT_TRUE(near({px[0], px[1], px[2]}, colour, tolerance)) << c.name << " at " << fx << "," << fy;
            EXPECT_EQ(px[3], 255) << c.name;
        }
    }
}

TEST(PhotoDithering, FindsTheNearestOfTheUsableEntries)
{
    // A table as a photo's is: the static colours, and its own colours
    // crowded into part of the cube, some of them not to be used.
    std::array<PaletteColor, 256> table{};
    std::vector<std::uint8_t> usable;
    std::uint32_t seed = 7;
    auto next = [&seed](int range) { return int((seed = seed * 1664525u + 1013904223u) >> 8) % range; };
    for (const gdi::StaticColor& s : gdi::staticColors)
        table[s.index] = {s.red, s.green, s.blue};
    for (int i = 0; i < 256; ++i) {
        if (!gdi::isStaticEntry(i))
            table[std::size_t(i)] = {std::uint8_t(90 + next(120)), std::uint8_t(60 + next(100)),
                                     std::uint8_t(30 + next(90))};
        if (gdi::isStaticEntry(i) || i % 5 != 0)
            usable.push_back(std::uint8_t(i));
    }
    NearestEntry nearest(table, usable);
    auto distance = [&table](int i, int r, int g, int b) {
        const PaletteColor& e = table[std::size_t(i)];
        return (r - e.red) * (r - e.red) + (g - e.green) * (g - e.green) + (b - e.blue) * (b - e.blue);
    };
    int wrong = 0;
    for (int r = 0; r < 256; r += 3)
        for (int g = 1; g < 256; g += 5)
            for (int b = 2; b < 256; b += 4) {
                // Of entries equally near, the first.
                std::uint8_t want = usable.front();
                for (std::uint8_t i : usable)
                    if (distance(i, r, g, b) < distance(want, r, g, b))
                        want = i;
                if (nearest(r, g, b) != want)
                    ++wrong;
            }
    EXPECT_EQ(wrong, 0);
}

TEST(PhotoDithering, KeepsAFlatColourOfTheTableFlatAndOthersTrueOnAverage)
{
    std::array<PaletteColor, 256> table{};
    const std::vector<std::uint8_t> usable = {0, 1, 2, 3, 4, 5};
    table[1] = {100, 100, 100};
    table[2] = {140, 100, 100};
    table[3] = {100, 140, 100};
    table[4] = {100, 100, 140};
    table[5] = {255, 255, 255};
    struct Case {
        lumen::test::Rgb colour;
        std::set<std::uint8_t> entries; // the entries it may be made of
        double meanWithin;              // how near their average comes
    };
    const Case cases[] = {
        {{100, 100, 100}, {1}, 0},
        {{140, 100, 100}, {2}, 0},
        {{110, 100, 100}, {1, 2}, 1},
        {{110, 105, 112}, {1, 2, 3, 4}, 1},
        // Far from every entry: less of the error is passed on.
        {{40, 40, 40}, {0, 1}, 3},
    };
    for (const Case& c : cases) {
        Picture flat(96, 64);
        for (int y = 0; y < flat.height; ++y)
            for (int x = 0; x < flat.width; ++x)
                std::memcpy(flat.pixel(x, y), c.colour.data(), 3), flat.pixel(x, y)[3] = 255;
        IndexedPicture out{flat.width, flat.height, table, diffuseOnto(flat, table, usable)};
        std::set<std::uint8_t> used(out.indices.begin(), out.indices.end());
        EXPECT_TRUE(std::includes(c.entries.begin(), c.entries.end(), used.begin(), used.end()))
            << int(c.colour[0]) << "," << int(c.colour[1]) << "," << int(c.colour[2]);
        EXPECT_LT(blurredError(flat, out), 4.0)
            << int(c.colour[0]) << "," << int(c.colour[1]) << "," << int(c.colour[2]);
        double mean[3] = {};
        for (std::uint8_t i : out.indices)
            mean[0] += table[i].red, mean[1] += table[i].green, mean[2] += table[i].blue;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(mean[ch] / double(out.indices.size()), c.colour[std::size_t(ch)], c.meanWithin) << ch;
    }
}

TEST(PhotoQuantizer, AphotographKeepsItsColoursItsFlatPatchAndTheStaticEntries)
{
    const Photograph p = photograph(480, 360);
    auto made = quantize(p.picture);
    ASSERT_TRUE(std::holds_alternative<IndexedPicture>(made)) << std::get<Refusal>(made).reason;
    const IndexedPicture& out = std::get<IndexedPicture>(made);
    ASSERT_EQ(out.indices.size(), std::size_t(480 * 360));
    for (const gdi::StaticColor& s : gdi::staticColors)
        EXPECT_EQ(out.palette[s.index], (PaletteColor{s.red, s.green, s.blue})) << int(s.index);
    // Seen from afar it is the picture, at least as nearly as
    // libimagequant's own dithering made it (0.88 of a step from it).
    EXPECT_LT(blurredError(p.picture, out), 0.9);
    // The patch is one colour, the patch's own or within a step of it.
    std::set<std::uint8_t> inPatch;
    for (int y = p.y0 + 2; y < p.y1 - 2; ++y)
        for (int x = p.x0 + 2; x < p.x1 - 2; ++x)
            inPatch.insert(out.indices[std::size_t(y) * 480 + std::size_t(x)]);
    ASSERT_EQ(inPatch.size(), 1u);
    const PaletteColor& e = out.palette[*inPatch.begin()];
    EXPECT_TRUE(near({e.red, e.green, e.blue}, p.patch, 2));
}

TEST(PhotoConverter, MakesAPackedBitmapOfTheShippedPhotosForm)
{
    const std::vector<std::byte> dib =
        converted(lumen::test::jpegFile(lumen::test::quarters(turnedStoredWidth, turnedStoredHeight,
                                                              {red, green, blue, yellow}), 6));
    ASSERT_TRUE(isPhotoDib(dib, screen));
    // Upright: 300 x 400, rows padded to 4 bytes.
    EXPECT_EQ(field(dib, 0), 40u);
    EXPECT_EQ(field(dib, 4), 300u);
    EXPECT_EQ(field(dib, 8), 400u);
    EXPECT_EQ(field(dib, 12), 1u | 8u << 16); // 1 plane, 8 bits
    EXPECT_EQ(field(dib, 16), 0u);            // BI_RGB
    EXPECT_EQ(field(dib, 20), 300u * 400u);
    EXPECT_EQ(field(dib, 32), 0u);
    EXPECT_EQ(field(dib, 36), 256u);
    EXPECT_EQ(dib.size(), 40u + 1024u + 300u * 400u);
    // The camera was held a quarter turn: what was on the left is on top.
    EXPECT_TRUE(near(dibColour(dib, 75, 100), blue));
    EXPECT_TRUE(near(dibColour(dib, 225, 100), red));
    EXPECT_TRUE(near(dibColour(dib, 75, 300), yellow));
    EXPECT_TRUE(near(dibColour(dib, 225, 300), green));
    // The static colours sit at their places in the system palette.
    for (const gdi::StaticColor& s : gdi::staticColors) {
        const std::byte* q = dib.data() + 40 + s.index * 4;
        EXPECT_EQ(std::to_integer<int>(q[2]), s.red) << int(s.index);
        EXPECT_EQ(std::to_integer<int>(q[1]), s.green) << int(s.index);
        EXPECT_EQ(std::to_integer<int>(q[0]), s.blue) << int(s.index);
    }
    // The same picture gives the same photo.
    EXPECT_EQ(converted(lumen::test::jpegFile(
                  lumen::test::quarters(turnedStoredWidth, turnedStoredHeight, {red, green, blue, yellow}), 6)),
              dib);
}

TEST(PhotoConverter, ScalesALargePictureDownToTheScreenAndShowsTransparencyBlack)
{
    const auto large = lumen::test::jpegFile(lumen::test::quarters(4096, 2048, {green, red, blue, yellow}));
    // libjpeg's scaling already decodes it at a quarter of its size.
    auto read = readJpeg(large, screen);
    ASSERT_TRUE(std::holds_alternative<DecodedPicture>(read));
    EXPECT_EQ(std::get<DecodedPicture>(read).picture.extent(), (Size{1024, 512}));
    EXPECT_EQ(std::get<DecodedPicture>(read).stored, (Size{4096, 2048}));

    std::vector<std::byte> dib = converted(large);
    EXPECT_EQ(field(dib, 4), 1024u);
    EXPECT_EQ(field(dib, 8), 512u);
    EXPECT_TRUE(near(dibColour(dib, 256, 128), green));
    EXPECT_TRUE(near(dibColour(dib, 768, 384), yellow));

    Picture half = lumen::test::quarters(200, 100, {white, red, white, red});
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            half.pixel(x, y)[3] = 0;
    dib = converted(lumen::test::pngFile(half));
    EXPECT_TRUE(near(dibColour(dib, 50, 50), white, 0));
    EXPECT_TRUE(near(dibColour(dib, 150, 50), {0, 0, 0}, 0));
}

TEST(PhotoConverter, RefusesWhatIsNoUsablePicture)
{
    std::vector<std::uint8_t> truncated = lumen::test::jpegFile(lumen::test::quarters(256, 256, {red, green, blue, yellow}));
    truncated.resize(truncated.size() * 6 / 10);
    std::vector<std::uint8_t> truncatedPng = lumen::test::pngFile(lumen::test::quarters(256, 256, {red, green, blue, yellow}));
    truncatedPng.resize(truncatedPng.size() / 2);
    const std::string text = "not a picture\n";
    struct Case {
        std::vector<std::uint8_t> file;
        std::string reason;
    };
    const Case cases[] = {
        {lumen::test::pngFile(lumen::test::quarters(10, 10, {red, green, blue, yellow})),
         "10 x 10 pixels, smaller than 64 x 64"},
        {lumen::test::jpegFile(lumen::test::quarters(63, 200, {red, green, blue, yellow})),
         "63 x 200 pixels, smaller than 64 x 64"},
        {truncated, "unreadable JPEG: Premature end of JPEG file"},
        {{truncated.begin(), truncated.begin() + 40}, "unreadable JPEG: "},
        {truncatedPng, "unreadable PNG: "},
        {{text.begin(), text.end()}, "not a JPEG, PNG or WebP picture"},
        {{}, "not a JPEG, PNG or WebP picture"},
    };
    for (const Case& c : cases) {
        auto made = convertPicture(c.file, screen);
        ASSERT_TRUE(std::holds_alternative<Refusal>(made)) << c.reason;
        EXPECT_EQ(std::get<Refusal>(made).reason.substr(0, c.reason.size()), c.reason);
    }
}

class PhotoAlbumTest : public ::testing::Test {
protected:
    void SetUp() override { lumen::test::makePhotoFolder(folder.path() / "photos"); }

    AlbumRequest request(std::optional<fs::path> cacheDirectory, std::chrono::milliseconds quietFor = std::chrono::seconds(60))
    {
        AlbumRequest r;
        r.folder = folder.path() / "photos";
        r.screen = screen;
        r.cacheDirectory = std::move(cacheDirectory);
        r.say = [this](const std::string& line) { lines.push_back(line); };
        r.quietFor = quietFor;
        return r;
    }
    PhotoAlbum make(std::optional<fs::path> cacheDirectory, std::chrono::milliseconds quietFor = std::chrono::seconds(60))
    {
        lines.clear();
        return PhotoAlbum::make(request(std::move(cacheDirectory), quietFor));
    }
    // The cache's entries, once it holds no temporary file.
    std::optional<std::size_t> cacheEntries() const
    {
        std::size_t n = 0;
        std::error_code error;
        for (const auto& e : fs::directory_iterator(cache(), error)) {
            if (e.path().filename().string().find(".tmp-") != std::string::npos)
                return std::nullopt;
            ++n;
        }
        return n;
    }
    fs::path photos() const { return folder.path() / "photos"; }
    fs::path cache() const { return folder.path() / "cache"; }

    TempDir folder;
    std::vector<std::string> lines;
};

TEST_F(PhotoAlbumTest, TakesTheFirstTwentyUsablePicturesInNameOrderAndSaysWhichItSkipped)
{
    const auto before = listing(photos());
    PhotoAlbum album = make(cache());
    ASSERT_EQ(album.size(), 20u);
    EXPECT_EQ(album.converted, 20u);
    EXPECT_EQ(album.skipped, 2u);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "skipped " + (photos() / "a-damaged.jpg").string() + ": unreadable JPEG: Premature end of JPEG file",
                         "skipped " + (photos() / "b-tiny.png").string() + ": 10 x 10 pixels, smaller than 64 x 64"}));
    auto dib = [&](std::size_t i) {
        std::span<std::byte> d = album.photo(i);
        return std::vector<std::byte>(d.begin(), d.end());
    };
    auto width = [&](std::size_t i) { return field(dib(i), 4); };
    EXPECT_EQ(width(0), 300u); // c-turned.jpg, upright
    EXPECT_EQ(width(1), 200u); // d-alpha.png
    EXPECT_EQ(width(2), 1024u); // e-large.jpg, fitted
    // Then s1/p01 to s1/p12 and s2/p13 to s2/p17, each of its own colour.
    for (int n = 1; n <= 17; ++n)
        EXPECT_TRUE(near(dibColour(dib(std::size_t(n + 2)), 64, 48), smallColour(n))) << n;
    // Nothing in the folder was written to, nor anything added.
    EXPECT_EQ(listing(photos()), before);
}

TEST_F(PhotoAlbumTest, TheNextStartTakesThePhotosFromTheCacheAndMakesADamagedOneAgain)
{
    PhotoAlbum first = make(cache());
    // One entry for each photo: no picture past the twentieth was made.
    EXPECT_EQ(std::distance(fs::directory_iterator(cache()), fs::directory_iterator()), 20);
    PhotoAlbum second = make(cache());
    EXPECT_EQ(second.fromCache, 20u);
    EXPECT_EQ(second.converted, 0u);
    ASSERT_EQ(second.size(), 20u);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_TRUE(std::ranges::equal(first.photo(i), second.photo(i))) << i;
        // Aligned as a module's resource is, for the header's fields.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second.photo(i).data()) % 4, 0u) << i;
    }

    // Cut the turned picture's entry short, and spoil one byte of another's
    // bitmap: both are made again, the first at once, the second when it is
    // read, and both are shown as before.
    const std::string turned = (photos() / "c-turned.jpg").string(), large = (photos() / "e-large.jpg").string();
    std::map<fs::path, std::uintmax_t> damaged;
    for (const auto& e : fs::directory_iterator(cache())) {
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (bytes.find(turned) != std::string::npos) {
            damaged[e.path()] = bytes.size();
            fs::resize_file(e.path(), bytes.size() / 2);
        } else if (bytes.find(large) != std::string::npos) {
            damaged[e.path()] = bytes.size();
            bytes[bytes.size() - 100] ^= 1;
            std::ofstream(e.path(), std::ios::binary) << bytes;
        }
    }
    ASSERT_EQ(damaged.size(), 2u);
    // A writer that died mid-write left its temporary file; one that still
    // runs, this one, may be writing its own.
    const fs::path stale = cache() / (".0123456789abcdef.photo.tmp-" + std::to_string(deadPid()) + "-AbCdEf");
    const fs::path fresh = cache() / (".fedcba9876543210.photo.tmp-" + std::to_string(::getpid()) + "-XyZxYz");
    std::ofstream(stale) << "half";
    std::ofstream(fresh) << "half";
    PhotoAlbum third = make(cache());
    EXPECT_FALSE(fs::exists(stale));
    ASSERT_TRUE(fs::exists(fresh));
    fs::remove(fresh);
    EXPECT_EQ(third.converted, 1u);
    EXPECT_EQ(lines.size(), 3u); // the turned picture's, then the two skipped files
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_TRUE(std::ranges::equal(first.photo(i), third.photo(i))) << i;
    EXPECT_EQ(third.converted, 2u);
    EXPECT_EQ(third.fromCache, 18u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "the cached photo of " + turned + " was damaged; made it again"),
              lines.end());
    EXPECT_EQ(lines.back(), "the cached photo of " + large + " was damaged; made it again");
    for (const auto& [path, size] : damaged)
        EXPECT_EQ(fs::file_size(path), size);
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(cache()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

// One cache entry replaced over and over: by another thread while it is
// read, and by a writer killed in the middle of a replacement.
class PhotoCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<std::uint8_t> picture = lumen::test::jpegFile(lumen::test::quarters(1024, 768, {red, green, blue, yellow}));
        lumen::test::writeFile(folder.path() / "picture.jpg", picture);
        std::optional<CacheKey> made = CacheKey::of(folder.path() / "picture.jpg", screen);
        ASSERT_TRUE(made);
        key = *made;
        first = converted(picture);
        second = converted(lumen::test::pngFile(lumen::test::quarters(1024, 768, {white, red, white, red})));
        ASSERT_NE(first, second);
        ASSERT_EQ(cache.store(key, first), std::nullopt);
    }

    // Whether the entry is there, whole, and one of the two photos stored.
    bool wholeEntry() const
    {
        PhotoCache::Entry entry = cache.load(key, screen);
        if (entry.found != PhotoCache::Found::Whole)
            return false;
        std::span<std::byte> dib = entry.photo.dib();
        return std::ranges::equal(dib, first) || std::ranges::equal(dib, second);
    }

    std::set<std::string> temporaries() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(cache.directory()))
            if (e.path().filename().string().find(".tmp-") != std::string::npos)
                names.insert(e.path().filename().string());
        return names;
    }

    TempDir folder;
    PhotoCache cache{folder.path() / "cache"};
    CacheKey key;
    std::vector<std::byte> first, second;
};

TEST_F(PhotoCacheTest, AReaderSeesAWholeEntryWhileAnotherThreadReplacesIt)
{
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(cache.store(key, i % 2 ? first : second), std::nullopt);
        done = true;
    });
    int reads = 0, broken = 0;
    while (!done) {
        ++reads;
        broken += !wholeEntry();
    }
    writer.join();
    EXPECT_EQ(broken, 0) << "of " << reads << " reads";
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(PhotoCacheTest, AKilledWriterLeavesTheEntryWholeAndATemporaryNamedByItThatIsRemovedOnceItIsGone)
{
    std::set<std::string> left;
    pid_t writer = -1;
    for (int round = 0; round < 20 && left.empty(); ++round) {
        writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (int i = 0;; ++i)
                cache.store(key, i % 2 ? first : second);
        }
        // Killed as soon as it has begun a new entry, most likely before it
        // has put it in place.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (temporaries().empty() && std::chrono::steady_clock::now() < giveUp) {
        }
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        left = temporaries();
    }
    ASSERT_EQ(left.size(), 1u) << "no writer was killed in the middle of a write";
    std::optional<TemporaryName> name = FileReplacement::parse(*left.begin());
    ASSERT_TRUE(name) << *left.begin();
    EXPECT_EQ(name->file, key.fileName);
    EXPECT_EQ(name->writer, writer);
    EXPECT_TRUE(wholeEntry());

    // The dead writer's temporary goes; a running writer's, this one's, stays.
    const std::string running = "." + key.fileName + ".tmp-" + std::to_string(::getpid()) + "-AbCdEf";
    std::ofstream(cache.directory() / running) << "half";
    cache.removeStaleTemporaries();
    EXPECT_EQ(temporaries(), std::set<std::string>{running});
    EXPECT_TRUE(wholeEntry());
}

// The album started, its photos join as they are made, in name order: the
// turned picture (the first usable) while d-alpha.png, the next, is held,
// even once every later picture is made; then all of them.
TEST_F(PhotoAlbumTest, APhotoJoinsAsSoonAsItAndThePicturesBeforeItAreMade)
{
    lumen::test::PictureGate gate;
    AlbumRequest r = request(cache());
    r.beforePreparing = gate.holding({"d-alpha.png"});
    PhotoAlbum album = PhotoAlbum::start(r);
    EXPECT_TRUE(album.more());
    // The turned picture, the large one and p01 to p17 are in the cache.
    ASSERT_TRUE(eventually([&] { return cacheEntries() == 19u; })) << "the pictures after d-alpha.png were not made";
    EXPECT_EQ(gate.held(), 1);
    EXPECT_EQ(album.count(), 1u);
    EXPECT_TRUE(album.more());
    EXPECT_EQ(field(std::vector<std::byte>(album.photo(0).begin(), album.photo(0).end()), 4), 300u);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "skipped " + (photos() / "a-damaged.jpg").string() + ": unreadable JPEG: Premature end of JPEG file",
                         "skipped " + (photos() / "b-tiny.png").string() + ": 10 x 10 pixels, smaller than 64 x 64"}));

    gate.letGo();
    ASSERT_TRUE(eventually([&] { return album.count() == 20; }));
    EXPECT_FALSE(album.more());
    EXPECT_EQ(album.converted, 20u);
    EXPECT_EQ(field(std::vector<std::byte>(album.photo(1).begin(), album.photo(1).end()), 4), 200u);
    EXPECT_TRUE(near(dibColour(std::vector<std::byte>(album.photo(19).begin(), album.photo(19).end()), 64, 48),
                     smallColour(17)));
    EXPECT_EQ(cacheEntries(), 20u);
}

// An album that goes while one of its workers is in the middle of a photo
// does not wait for it; the worker ends on its own, and the cache it leaves
// holds only whole entries and no temporary file.
TEST_F(PhotoAlbumTest, GoingWhileAPhotoIsMadeItDoesNotWaitAndLeavesOnlyWholeEntries)
{
    lumen::test::PictureGate gate;
    AlbumRequest r = request(cache());
    r.beforePreparing = gate.holding({"p05.jpg"});
    std::optional<PhotoAlbum> album(PhotoAlbum::start(r));
    ASSERT_TRUE(eventually([&] { return gate.held() == 1; }));
    const auto before = std::chrono::steady_clock::now();
    album.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1)) << "the album waited for the held worker";

    gate.letGo();
    const std::optional<CacheKey> held = CacheKey::of(photos() / "s1" / "p05.jpg", screen);
    ASSERT_TRUE(held);
    const PhotoCache photoCache(cache());
    EXPECT_TRUE(eventually([&] { return photoCache.look(*held, screen) == PhotoCache::Found::Whole && cacheEntries(); }))
        << "the held worker did not end";
    // The next start finds every entry whole.
    PhotoAlbum next = make(cache());
    next.haveAll();
    EXPECT_GE(next.fromCache, 1u);
    for (const std::string& line : lines)
        EXPECT_TRUE(line.starts_with("skipped ")) << line;
    EXPECT_EQ(cacheEntries(), 20u);
}

// Two makers of one cache at once (a saver starting while lumenfolio-photos
// fills the cache, say): each takes the other's entries or makes its own,
// and neither ever reads an entry half-written, which would count as
// damaged.
TEST_F(PhotoAlbumTest, TwoMakersOfOneCacheNeverReadAnEntryHalfWritten)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(cache());
        lines.clear();
        PhotoAlbum started = PhotoAlbum::start(request(cache()));
        PhotoAlbum made = PhotoAlbum::make(request(cache()));
        started.finish();
        ASSERT_EQ(started.size(), 20u);
        ASSERT_EQ(made.size(), 20u);
        for (std::size_t i = 0; i < 20; ++i) {
            EXPECT_TRUE(isPhotoDib(started.photo(i), screen)) << i;
            EXPECT_TRUE(isPhotoDib(made.photo(i), screen)) << i;
            EXPECT_EQ(field(std::vector<std::byte>(started.photo(i).begin(), started.photo(i).begin() + 8), 4),
                      field(std::vector<std::byte>(made.photo(i).begin(), made.photo(i).begin() + 8), 4))
                << i;
        }
        for (const std::string& line : lines)
            EXPECT_TRUE(line.starts_with("skipped ")) << line;
        EXPECT_EQ(cacheEntries(), 20u);
    }
}

TEST_F(PhotoAlbumTest, ACacheThatCannotBeWrittenStillGivesThePhotos)
{
    std::ofstream(folder.path() / "file") << "in the way\n";
    PhotoAlbum album = make(folder.path() / "file" / "cache");
    EXPECT_EQ(album.size(), 20u);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("cannot keep the photos in "); }),
              1);
    // Without a cache at all, too.
    EXPECT_EQ(make(std::nullopt).size(), 20u);
}

TEST_F(PhotoAlbumTest, ALongConversionSaysHowFarItHasCome)
{
    PhotoAlbum album = make(cache(), std::chrono::milliseconds(0));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "converting the pictures in " + photos().string() +
                            " for a 1024x768 screen; the next start takes them from the cache"),
              lines.end());
    EXPECT_EQ(lines.back(), "photo 20 of up to 20: " + (photos() / "s2/p17.jpg").string());
    // Taken from the cache, they are not reported.
    make(cache(), std::chrono::milliseconds(0));
    for (const std::string& line : lines)
        EXPECT_TRUE(line.starts_with("skipped ")) << line;
}

TEST_F(PhotoAlbumTest, AFolderWithoutPhotosSaysWhy)
{
    EXPECT_EQ(PhotoAlbum::make({folder.path() / "none", screen, {}, [](const std::string&) {}}).whyEmpty(),
              (folder.path() / "none").string() + " does not exist");
    EXPECT_EQ(PhotoAlbum::make({photos() / "notes.txt", screen, {}, [](const std::string&) {}}).whyEmpty(),
              (photos() / "notes.txt").string() + " is not a folder");
    fs::create_directories(folder.path() / "empty");
    std::ofstream(folder.path() / "empty" / "readme.txt") << "no pictures\n";
    EXPECT_EQ(PhotoAlbum::make({folder.path() / "empty", screen, {}, [](const std::string&) {}}).whyEmpty(),
              (folder.path() / "empty").string() + " holds no JPEG, PNG or WebP picture");
    fs::create_directories(folder.path() / "bad");
    fs::copy(photos() / "a-damaged.jpg", folder.path() / "bad");
    EXPECT_EQ(PhotoAlbum::make({folder.path() / "bad", screen, {}, [](const std::string&) {}}).whyEmpty(),
              (folder.path() / "bad").string() + " holds no usable picture");
}

namespace {

// Photos had one by one, with a note of each asked for.
class CountedPhotos : public kernel::PhotoSource {
public:
    explicit CountedPhotos(std::vector<std::vector<std::byte>> photos) : photos_(std::move(photos)) {}
    std::size_t count() const override
    {
        ++counted;
        return photos_.size();
    }
    std::span<std::byte> photo(std::size_t i) override
    {
        asked.push_back(i);
        return i == 1 ? std::span<std::byte>() : std::span<std::byte>(photos_[i]); // the second cannot be had
    }
    std::vector<std::size_t> asked;
    mutable int counted = 0;

private:
    std::vector<std::vector<std::byte>> photos_;
};

} // namespace

TEST(PhotoModule, ReplacedPhotosAnswerAsTheModulesOwnAndAreHadWhenFirstLoaded)
{
    using kernel::ResourceId;
    lumen::test::ResWriter res;
    res.addBitmap(301, lumen::test::makePackedDib(8, 8, 1));
    res.addBitmap(304, lumen::test::makePackedDib(8, 8, 2));
    res.addBitmap(330, lumen::test::makePackedDib(8, 8, 3));
    std::vector<std::byte> bytes = res.bytes();
    kernel::Module module(*kernel::ResourceModule::parse(bytes));
    CountedPhotos photos({std::vector<std::byte>(100, std::byte(0xA)), std::vector<std::byte>(200, std::byte(0xB)),
                          std::vector<std::byte>(300, std::byte(0xC))});
    module.replacePhotos(photos);

    const ResourceId bitmap = ResourceId::number(kernel::resource_type::bitmap);
    auto find = [&](std::uint16_t id) { return module.find(bitmap, ResourceId::number(id)); };
    // They are counted, once, when the first is looked for; counting them
    // has none of them yet.
    EXPECT_NE(find(330), 0);
    EXPECT_EQ(photos.counted, 0) << "counted before a photo was looked for";
    for (std::uint16_t id : {301, 302, 303})
        EXPECT_NE(find(id), 0) << id;
    EXPECT_EQ(photos.counted, 1);
    EXPECT_TRUE(photos.asked.empty());
    // The module's own 304 is not shown after the folder's three; ids past
    // the photos are the module's as before.
    EXPECT_EQ(find(304), 0);
    EXPECT_EQ(find(320), 0);
    EXPECT_NE(find(330), 0);

    for (std::size_t i : {0, 2}) {
        const lumen::Handle16 loaded = module.load(find(std::uint16_t(301 + i)));
        ASSERT_NE(loaded, 0);
        std::byte* data = module.lock(loaded);
        EXPECT_EQ(data, photos.photo(i).data());
        EXPECT_EQ(module.resource(loaded)->data.size(), 100u * (i + 1));
        EXPECT_FALSE(module.unlock(loaded));
    }
    // A photo that cannot be had loads as none, as a damaged resource would.
    EXPECT_EQ(module.load(find(302)), 0);
    EXPECT_EQ(module.load(find(302)), 0);
    EXPECT_EQ(module.resource(0xFF03), nullptr);
    EXPECT_EQ(module.totalLocks(), 0);
    // Each is had once (the test asked for 0 and 2 itself too); the one that
    // could not be is asked for again.
    EXPECT_EQ(photos.asked, (std::vector<std::size_t>{0, 0, 2, 2, 1, 1}));

    // A source with no photos leaves the module's own.
    CountedPhotos none({});
    module.replacePhotos(none);
    EXPECT_NE(find(301), 0);
    EXPECT_NE(find(304), 0);
    EXPECT_EQ(find(302), 0);
    EXPECT_NE(module.load(find(304)), 0);
}

namespace {

// Photos still being made: `made` of them so far, and more while `more`.
class GrowingPhotos : public kernel::PhotoSource {
public:
    std::size_t count() const override
    {
        ++counted;
        return made;
    }
    bool more() const override { return more_; }
    std::span<std::byte> photo(std::size_t i) override { return photos[i]; }

    std::vector<std::vector<std::byte>> photos{5, std::vector<std::byte>(64, std::byte(0xA))};
    std::size_t made = 0;
    bool more_ = true;
    mutable int counted = 0;
};

} // namespace

// While a source is making its photos, the ids past those it has are not
// ready: neither found nor the module's own; they are counted again only
// when the program looks past those counted. A source that ends with none
// leaves the module's own.
TEST(PhotoModule, PhotosNotMadeYetAreNotReadyAndJoinWhenLookedForAgain)
{
    using kernel::ResourceId;
    lumen::test::ResWriter res;
    res.addBitmap(301, lumen::test::makePackedDib(8, 8, 1));
    res.addBitmap(302, lumen::test::makePackedDib(8, 8, 2));
    std::vector<std::byte> bytes = res.bytes();
    kernel::Module module(*kernel::ResourceModule::parse(bytes));
    const ResourceId bitmap = ResourceId::number(kernel::resource_type::bitmap);
    struct Answer {
        lumen::Handle16 found;
        bool notReady;
    };
    auto find = [&](std::uint16_t id) {
        Answer a{};
        a.found = module.find(bitmap, ResourceId::number(id), &a.notReady);
        return a;
    };

    GrowingPhotos photos;
    module.replacePhotos(photos);
    struct Case {
        std::size_t made;
        bool more;
        std::uint16_t id;
        bool found, notReady;
        int counted; // how often the source has been counted by then
    };
    const Case cases[] = {
        {0, true, 301, false, true, 1},  // none made yet: not the module's own
        {1, true, 301, true, false, 2},  // looked past those counted: counted again
        {1, true, 302, false, true, 3},
        {3, true, 302, true, false, 4},
        {3, true, 301, true, false, 4},  // among those counted: not counted again
        {3, false, 304, false, false, 5}, // done: no more to come
        {3, false, 305, false, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.made) + " made, looking for " + std::to_string(c.id));
        photos.made = c.made;
        photos.more_ = c.more;
        const Answer a = find(c.id);
        EXPECT_EQ(a.found != 0, c.found);
        EXPECT_EQ(a.notReady, c.notReady);
        EXPECT_EQ(photos.counted, c.counted);
    }
    EXPECT_EQ(module.lock(module.load(find(303).found)), photos.photos[2].data());
    EXPECT_EQ(module.resource(module.load(find(301).found))->data.size(), 64u);

    // A source that turns out to make none leaves the module's own.
    GrowingPhotos none;
    module.replacePhotos(none);
    EXPECT_EQ(find(301).found, 0);
    EXPECT_TRUE(find(302).notReady);
    none.more_ = false;
    EXPECT_NE(find(301).found, 0);
    EXPECT_NE(find(302).found, 0);
    EXPECT_FALSE(find(303).notReady);
}
