// The pixels of a true-colour screen of 15 or 16 bits: colours rounded to
// the nearest levels of the visual's channels, placed where its masks say,
// in the byte order of the server.
#include "display/x11pixelformat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

using lumen::Pixel;
using lumen::rgb;
using lumen::display::PackedPixelFormat;

namespace {

// Colours are checked along the two routes a format offers: pixel(), which gives one value, and
// packRow(), which writes a row's bytes. Each layout goes through formatOf() to become a format,
// and packed() turns a row into bytes that are compared with ones worked out by hand. A sweep over
// all 256 values of a channel then compares pixel() with a floating-point measure of the nearest
// level. The last test hands make() masks that must give no format.
struct Layout {
    const char* name;
    PackedPixelFormat::Masks masks;
    bool mostSignificantFirst;
};

constexpr Layout rgb565{"RGB 5-6-5", {0xF800, 0x07E0, 0x001F}, false};
// Bit 15 belongs to no channel here and stays clear, so white is 0x7FFF and not 0xFFFF.
constexpr Layout rgb555{"RGB 5-5-5", {0x7C00, 0x03E0, 0x001F}, false};
constexpr Layout bgr565{"BGR 5-6-5", {0x001F, 0x07E0, 0xF800}, false};
constexpr Layout rgb565Msb{"RGB 5-6-5, MSBFirst", {0xF800, 0x07E0, 0x001F}, true};

PackedPixelFormat formatOf(const Layout& layout)
{
    std::optional<PackedPixelFormat> format = PackedPixelFormat::make(layout.masks, layout.mostSignificantFirst);
    // A fatal assertion cannot be used in a function that returns a value, so a refused layout is
    // reported here and the test goes on with a stand-by format.
    EXPECT_TRUE(format) << layout.name;
    // The argument of value_or is evaluated even when the format exists, so make() must accept
    // rgb565 on every call.
    return format.value_or(*PackedPixelFormat::make(rgb565.masks, false));
}

std::vector<std::uint8_t> packed(const PackedPixelFormat& format, const std::vector<Pixel>& row)
{
    // The filler shows which bytes packRow leaves alone: one pixel fills two of its four bytes,
    // and the other two must still be 0xEE.
    std::vector<std::uint8_t> bytes(PackedPixelFormat::rowBytes(int(row.size())), 0xEE);
    format.packRow(bytes.data(), row.data(), int(row.size()));
    return bytes;
}

} // namespace

TEST(PackedPixels, ColoursGoToTheServerAsItsMasksAndByteOrderSay)
{
    struct Case {
        const Layout& layout;
        Pixel colour;
        std::vector<std::uint8_t> bytes; // as the server reads them, padding included
    };
    const Case cases[] = {
        {rgb565, rgb(0xFF, 0, 0), {0x00, 0xF8, 0xEE, 0xEE}},
        {rgb565, rgb(0, 0xFF, 0), {0xE0, 0x07, 0xEE, 0xEE}},
        {rgb565, rgb(0, 0, 0xFF), {0x1F, 0x00, 0xEE, 0xEE}},
        {rgb565, rgb(0xFF, 0xFF, 0xFF), {0xFF, 0xFF, 0xEE, 0xEE}},
        {rgb565, rgb(0, 0, 0), {0x00, 0x00, 0xEE, 0xEE}},
        // 5 of 255 is nearer one level of 31 (or 63) than none.
        {rgb565, rgb(5, 5, 5), {0x21, 0x08, 0xEE, 0xEE}},
        // 0xC0 is 23.3 levels of 31 and 47.4 of 63: 23 and 47, not the 24
        // and 48 of its high bits.
        {rgb565, rgb(0xC0, 0xC0, 0xC0), {0xF7, 0xBD, 0xEE, 0xEE}},
        {rgb555, rgb(0xFF, 0, 0), {0x00, 0x7C, 0xEE, 0xEE}},
        {rgb555, rgb(0, 0xFF, 0), {0xE0, 0x03, 0xEE, 0xEE}},
        {rgb555, rgb(0xFF, 0xFF, 0xFF), {0xFF, 0x7F, 0xEE, 0xEE}},
        {bgr565, rgb(0xFF, 0, 0), {0x1F, 0x00, 0xEE, 0xEE}},
        {bgr565, rgb(0, 0, 0xFF), {0x00, 0xF8, 0xEE, 0xEE}},
        {rgb565Msb, rgb(0xFF, 0, 0), {0xF8, 0x00, 0xEE, 0xEE}},
        {rgb565Msb, rgb(0, 0, 0xFF), {0x00, 0x1F, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout.name) + ", colour " + std::to_string(c.colour));
        PackedPixelFormat format = formatOf(c.layout);
        EXPECT_EQ(packed(format, {c.colour}), c.bytes);
        // The value is rebuilt from the first two bytes in the layout's order, as pixel() gives a
        // number and not bytes in server order: red in rgb565Msb is F8 00 in the row and 0xF800
        // here.
        const std::uint32_t value = c.layout.mostSignificantFirst ? c.bytes[0] << 8 | c.bytes[1]
                                                                  : c.bytes[1] << 8 | c.bytes[0];
        EXPECT_EQ(format.pixel(c.colour), value) << "a fill's pixel is not a copied one's";
    }
}

// Every value of every channel becomes the level nearest to it, whatever
// the other channels hold.
TEST(PackedPixels, EachChannelIsRoundedToTheNearestLevel)
{
    for (const Layout& layout : {rgb565, rgb555, bgr565}) {
        SCOPED_TRACE(layout.name);
        PackedPixelFormat format = formatOf(layout);
        const std::uint32_t masks[] = {layout.masks.red, layout.masks.green, layout.masks.blue};
        for (int channel = 0; channel < 3; ++channel) {
            const std::uint32_t mask = masks[channel];
            // The zeros below the mask give the channel's place, and the mask moved down gives its
            // highest level: 0x07E0 has shift 5 and top 63.
            const int shift = std::countr_zero(mask);
            const double top = double(mask >> shift);
            int wrong = 0;
            for (unsigned c = 0; c < 256; ++c) {
                // As 7 is odd, the other channels also run through all 256 values, and they equal
                // c only at 0 and 128, so bits leaking from a neighbour would show.
                const unsigned other = (c * 7) & 0xFF;
                unsigned channels[3] = {other, other, other};
                channels[channel] = c;
                const Pixel colour = rgb(channels[0], channels[1], channels[2]);
                // Scaled back to 255, a level may miss c by half a step at most. With top 31 a
                // step is 8.23: for c = 5, level 1 is off by 3.23 and passes, while level 0 is off
                // by 5 and counts as wrong.
                const double level = double((format.pixel(colour) & mask) >> shift);
                // No level lies nearer than the one chosen.
                wrong += std::abs(level * 255 / top - c) > 255 / top / 2 + 1e-9;
            }
            EXPECT_EQ(wrong, 0) << "channel " << channel;
        }
    }
}

TEST(PackedPixels, RowsArePackedWholeAndPaddedToWords)
{
    PackedPixelFormat format = formatOf(rgb565);
    EXPECT_EQ(PackedPixelFormat::rowBytes(1), 4u);
    EXPECT_EQ(PackedPixelFormat::rowBytes(2), 4u);
    // Three pixels take 6 bytes, rounded up to the next multiple of 4.
    EXPECT_EQ(PackedPixelFormat::rowBytes(3), 8u);
    EXPECT_EQ(packed(format, {rgb(0xFF, 0, 0), rgb(0, 0xFF, 0), rgb(0, 0, 0xFF)}),
              (std::vector<std::uint8_t>{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xEE, 0xEE}));
}

TEST(PackedPixels, MasksThatAreNoChannelsAreRefused)
{
    struct Case {
        const char* why;
        PackedPixelFormat::Masks masks;
    };
    // Each row breaks one rule only, so no other check can refuse it first: blue is 0x001E beside
    // red 0xF001 because 0x001F would overlap red's bit 0.
    const Case cases[] = {
        {"no red", {0, 0x07E0, 0x001F}},
        {"red and green overlap", {0xFC00, 0x07E0, 0x001F}},
        {"green and blue overlap", {0xF800, 0x07E0, 0x003F}},
        {"red in two runs", {0xF001, 0x07E0, 0x001E}},
        {"a channel of more than 8 bits", {0xF800, 0x07FE, 0x0001}},
        {"blue beyond 16 bits", {0xF800, 0x07E0, 0x1F0000}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(PackedPixelFormat::make(c.masks, false)) << c.why;
}
