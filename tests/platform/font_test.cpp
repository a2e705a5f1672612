// The platform's text machinery: fonts opened through FreeType, drawn in
// monochrome, and texts laid out in lines with word wrap and mnemonics.
#include "gdi/font.h"
#include "gdi/freetypeface.h"
#include "gdi/textlayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace lumen;
using namespace lumen::gdi;

// The faces the platform draws dialogs and captions with.
const char* const dialogFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf";
// A size handed to the font opener, not a cell height: for this outline face 11 is expected to
// give a cell of about 13 pixels.
constexpr int dialogFontSize = 11;
const char* const captionFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
constexpr int captionFontSize = 13;

// Background for the drawing tests. It differs from the ink, so a pixel that drawing left alone
// can be told from one it set.
constexpr Pixel sentinel = rgb(0x12, 0x34, 0x56);
constexpr Pixel ink = rgb(0xFF, 0xFF, 0xFF);

// Counts exact matches only, which is enough because the text is drawn in monochrome; a blended
// edge pixel would not be counted.
int inkCount(const Surface& s)
{
    int n = 0;
    for (Pixel p : s.pixels())
        n += p == ink;
    return n;
}

class FontTest : public ::testing::Test {
protected:
    // A skip or a fatal failure here keeps gtest from running the test body, so the bodies use
    // `font` without checking it for null.
    void SetUp() override
    {
        for (const char* file : {dialogFontFile, captionFontFile})
            if (!std::filesystem::exists(file))
                GTEST_SKIP() << "font " << file << " is missing: install Debian's fonts-dejavu-extra";
        std::string error;
        font = Font::open(dialogFontFile, dialogFontSize, &error);
        ASSERT_NE(font, nullptr) << error;
    }

    // `text` drawn alone on a sentinel background with a margin around it.
    Surface render(std::string_view text, const Font* face = nullptr) const
    {
        const Font& f = face ? *face : *font;
        // The extra 8 pixels are a margin of 4 on each side, matching the draw position of 4, 4.
        // Text that advances nothing therefore gives a surface exactly 8 wide.
        Surface s(f.textWidth(text) + 8, f.metrics().height + 8, sentinel);
        f.draw(s, 4, 4, text, ink, s.bounds());
        return s;
    }

    // Opened afresh for each test by SetUp, so no test sees a font that another has already drawn
    // with.
    std::unique_ptr<Font> font;
};

TEST(FontOpen, FailuresComeBackAsValues)
{
    std::string error;
    EXPECT_EQ(Font::open("/nonexistent/face.ttf", 11, &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/face.ttf"), std::string::npos) << error;

    // Without this the message from the missing file would still be there and would satisfy the
    // check for a non-empty error below.
    error.clear();
    EXPECT_EQ(Font::open(dialogFontFile, 0, &error), nullptr);
    EXPECT_FALSE(error.empty());

    EXPECT_EQ(Font::open("/nonexistent/face.ttf", 11), nullptr); // no error string asked for
}

// The platform's own bitmap faces, in files of several sizes each.
const char* const bitmapDialogFile = "/usr/share/wine/fonts/sserife.fon";
const char* const bitmapSystemFile = "/usr/share/wine/fonts/vgasys.fon";

// For these bitmap files the size asked for is the cell height itself, so the metrics must give it
// back exactly, unlike the outline faces, where a tolerance is needed.
TEST(BitmapFont, EachCellHeightOpensItsOwnFaceWithThePlatformsMetrics)
{
    for (const char* file : {bitmapDialogFile, bitmapSystemFile})
        if (!std::filesystem::exists(file))
            GTEST_SKIP() << "font " << file << " is missing: install Debian's fonts-wine";
    struct Case {
        const char* file;
        int cell;
        int ascent;
        int averageCharWidth; // the mean advance of the 52 letters, rounded: the dialog base unit
    };
    const Case cases[] = {
        {bitmapDialogFile, 13, 11, 6}, // MS Sans Serif 8
        {bitmapDialogFile, 16, 13, 8}, // MS Sans Serif 10
        {bitmapSystemFile, 16, 13, 8}, // the System font
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.cell));
        std::string error;
        std::unique_ptr<Font> font = Font::open(c.file, c.cell, &error);
        ASSERT_NE(font, nullptr) << error;
        EXPECT_EQ(font->metrics().height, c.cell);
        EXPECT_EQ(font->metrics().ascent, c.ascent);
        EXPECT_EQ(font->metrics().averageCharWidth, c.averageCharWidth);
        EXPECT_GT(font->textWidth("\xe9"), 0) << "an ANSI letter above ASCII has a glyph";
    }
    std::string error;
    // The same file opens at 13 and at 16, so a height in between must fail, naming the size,
    // rather than settle for the nearest face.
    EXPECT_EQ(Font::open(bitmapDialogFile, 15, &error), nullptr);
    EXPECT_NE(error.find("15 pixels"), std::string::npos) << error;
}

TEST(BitmapFont, AFaceThatDoesNotOpenGivesWayToTheNext)
{
    if (!std::filesystem::exists(dialogFontFile))
        GTEST_SKIP() << "font " << dialogFontFile << " is missing: install Debian's fonts-dejavu-core";
    // The first file does not exist, so a font can only come from the second choice; comparing the
    // width of "OK" with that face opened directly confirms which one was taken.
    const FontChoice choices[] = {{"/nonexistent/sserife.fon", 13}, {dialogFontFile, dialogFontSize}};
    std::string error;
    std::unique_ptr<Font> font = openFirstFont(openFreeTypeFace, choices, &error);
    ASSERT_NE(font, nullptr) << error;
    EXPECT_EQ(font->textWidth("OK"), Font::open(dialogFontFile, dialogFontSize)->textWidth("OK"));

    const FontChoice none[] = {{"/nonexistent/sserife.fon", 13}, {"/nonexistent/DejaVu.ttf", 11}};
    // When no choice opens, the error has to name each file tried, not just the last one.
    EXPECT_EQ(openFirstFont(openFreeTypeFace, none, &error), nullptr);
    EXPECT_NE(error.find("sserife.fon"), std::string::npos) << error;
    EXPECT_NE(error.find("DejaVu.ttf"), std::string::npos) << error;
}

// The dialogs are laid out for a 13-pixel cell and 6-pixel average width;
// their labels must fit the room the dialogs give them.
TEST_F(FontTest, DialogFontMatchesTheDialogLayout)
{
    const FontMetrics& m = font->metrics();
    EXPECT_EQ(m.height, m.ascent + m.descent);
    EXPECT_NEAR(m.height, 13, 1);
    EXPECT_NEAR(m.averageCharWidth, 6, 1);
    EXPECT_GE(m.externalLeading, 0);
    EXPECT_GE(m.maxCharWidth, font->textWidth("W"));
    EXPECT_GE(m.maxCharWidth, font->textWidth("\x89")); // per mille, the set's widest here

    EXPECT_LE(font->textWidth("Time between"), 82);
    // With mnemonics on, the ampersand is taken out before measuring, so the width compared below
    // is that of the visible label.
    const auto label = layoutText(*font, "&Retype New Password:", {.mnemonics = true});
    ASSERT_EQ(label.size(), 1u);
    EXPECT_LE(label[0].width, 120);

    auto caption = Font::open(captionFontFile, captionFontSize);
    ASSERT_NE(caption, nullptr);
    EXPECT_NEAR(caption->metrics().height, 16, 1);
    EXPECT_GT(caption->metrics().averageCharWidth, m.averageCharWidth);
}

// Advances must add up with no kerning between neighbours and no rounding over a whole run. The
// underline test relies on this when it finds a character's left edge from the width of the text
// before it.
TEST_F(FontTest, WidthIsTheSumOfAdvances)
{
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"Time ", "between"}, {"W", "i"}, {"\xE9t\xE9", " \x80"}, {"", "abc"}, {"a\tb\x01", "c\x1F"},
    };
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(a + "|" + b);
        EXPECT_EQ(font->textWidth(a + b), font->textWidth(a) + font->textWidth(b));
    }
    EXPECT_EQ(font->textWidth(""), 0);
    EXPECT_EQ(font->textWidth("\t\r\n\x01\x1F"), 0); // control characters advance nothing
    EXPECT_GT(font->textWidth(" "), 0);
}

TEST_F(FontTest, DrawingChangesOnlyPixelsInsideTheClip)
{
    const std::string text = "Retype New Password:";
    const Surface whole = render(text);
    const int middle = whole.width() / 2;
    // The text cell starts at row 4 and ends 4 rows above the bottom, so this clip cuts two rows
    // off its top and one off its bottom, besides the left half. With a 13-pixel cell the surface
    // has 21 rows, the text fills 4 to 16 and the clip keeps 6 to 15.
    const Rect clip{middle, 6, whole.width(), whole.height() - 5};

    Surface clipped(whole.width(), whole.height(), sentinel);
    font->draw(clipped, 4, 4, text, ink, clip);

    int inside = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const bool in = clip.contains({x, y});
            ASSERT_EQ(clipped.at(x, y), in ? whole.at(x, y) : sentinel) << x << "," << y;
            inside += in && clipped.at(x, y) == ink;
        }
    // Guards against an empty pass: if no ink fell inside the clip, the comparison above would
    // hold for a draw that did nothing.
    EXPECT_GT(inside, 0);
}

// What lands on a small surface is exactly the matching window of the same
// text drawn whole on a larger one; nothing is written beyond the edges.
TEST_F(FontTest, DrawingPastTheSurfaceEdgesIsCut)
{
    const std::string text = "Wg\xC9jy|";
    // Far larger than the surface, so the clip cuts nothing and the surface's own edges have to.
    const Rect everywhere{-5000, -5000, 5000, 5000};
    constexpr int originX = 200;
    constexpr int originY = 50;
    // Starts off the left and top, near the right and bottom, and thousands of pixels away, where
    // both surfaces must stay untouched. For {-12, -7} the large surface gets the text at 188, 43,
    // and its window from 200, 50 must match the small one.
    const std::vector<Point> positions = {{-12, -7}, {20, 6}, {-30, 3}, {5, -10}, {-4000, 0}, {0, 4000}};
    for (Point at : positions) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        Surface small(30, 9, sentinel);
        font->draw(small, at.x, at.y, text, ink, everywhere);
        Surface large(400, 100, sentinel);
        font->draw(large, originX + at.x, originY + at.y, text, ink, large.bounds());
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x)
                ASSERT_EQ(small.at(x, y), large.at(originX + x, originY + y)) << x << "," << y;
    }
}

TEST_F(FontTest, AnsiBytesAboveAsciiHaveTheirOwnGlyphs)
{
    // 0x81 is a C1 control in Unicode: the face draws its missing-glyph box.
    const Surface box = render("\x81");
    ASSERT_GT(inkCount(box), 0) << "a missing glyph draws the box, not nothing";
    // In the Windows ANSI code page 0x80 and 0x93 are the euro sign and a quotation mark. Taken
    // directly as Unicode values they would be C1 controls and draw the same box as 0x81.
    for (const char* c : {"\xE9", "\x80", "\x93", "\xDF", "\xFF"}) {
        // The cast makes the trace show 233 for 0xE9 rather than a negative number where char is
        // signed.
        SCOPED_TRACE(int(static_cast<unsigned char>(*c)));
        const Surface glyph = render(c);
        EXPECT_GT(inkCount(glyph), 0);
        EXPECT_NE(glyph.pixels(), box.pixels());
    }
    EXPECT_NE(render("\xE9").pixels(), render("e").pixels());

    // Control characters below the blank differ from a missing glyph: they draw no box and take no
    // width, leaving just the margins.
    const Surface control = render("\x01\x1F");
    EXPECT_EQ(inkCount(control), 0);
    EXPECT_EQ(control.width(), 8);
}

TEST_F(FontTest, DrawingIsDeterministic)
{
    const std::string text = "The quick brown fox \xE9\x80";
    const Surface first = render(text);
    EXPECT_EQ(render(text).pixels(), first.pixels());
    // A second font object has drawn nothing yet, so equal pixels show that the result does not
    // depend on earlier drawing.
    auto again = Font::open(dialogFontFile, dialogFontSize);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(render(text, again.get()).pixels(), first.pixels());
}

struct LayoutCase {
    const char* name;
    std::string text;
    std::string wrapAt; // maxWidth is the width of this text; empty: no wrapping
    bool mnemonics;
    // The index counts within the line's own text after ampersands are resolved, and -1 means no
    // mnemonic. "Save && E&xit" becomes "Save & Exit", where the x is at 8.
    std::vector<std::pair<std::string, int>> lines; // text and mnemonic index
};

TEST_F(FontTest, LayoutBreaksWrapsAndTakesMnemonics)
{
    // Empty text gives no lines at all, yet a trailing line feed gives an empty last line. Blanks
    // are dropped only where a line wraps, and a word wider than the limit is split between
    // characters.
    const std::vector<LayoutCase> cases = {
        {"empty text", "", "", false, {}},
        {"one line", "Time between", "", false, {{"Time between", -1}}},
        {"line feed", "a\nb", "", false, {{"a", -1}, {"b", -1}}},
        {"empty middle line", "a\n\nb", "", false, {{"a", -1}, {"", -1}, {"b", -1}}},
        {"crlf", "a\r\n\r\nb", "", false, {{"a", -1}, {"", -1}, {"b", -1}}},
        {"lone cr", "a\rb", "", false, {{"a", -1}, {"b", -1}}},
        {"trailing line feed", "a\n", "", false, {{"a", -1}, {"", -1}}},
        {"blanks kept unwrapped", "  one  two ", "", false, {{"  one  two ", -1}}},
        {"wrap at blank", "one two three", "one two", false, {{"one two", -1}, {"three", -1}}},
        {"blanks at break dropped", "one  two   three", "one  two", false, {{"one  two", -1}, {"three", -1}}},
        {"wrap keeps indent", "  one two", "  one", false, {{"  one", -1}, {"two", -1}}},
        {"wrap and line feed", "one two\nthree", "one two three", false, {{"one two", -1}, {"three", -1}}},
        {"long word", "xxxxxxxxxx", "xxxx", false, {{"xxxx", -1}, {"xxxx", -1}, {"xx", -1}}},
        {"long word after short", "a xxxxxxxxxx", "xxxx", false,
         {{"a", -1}, {"xxxx", -1}, {"xxxx", -1}, {"xx", -1}}},
        {"mnemonic", "&Old Password:", "", true, {{"Old Password:", 0}}},
        {"mnemonic inside", "Save && E&xit", "", true, {{"Save & Exit", 8}}},
        {"double ampersand", "&&", "", true, {{"&", -1}}},
        {"trailing ampersand", "End&", "", true, {{"End", -1}}},
        {"ampersand before line feed", "a&\nb", "", true, {{"a", -1}, {"b", -1}}},
        {"mnemonics off", "&Old", "", false, {{"&Old", -1}}},
        {"mnemonic on second line", "one\n&two", "", true, {{"one", -1}, {"two", 0}}},
        {"mnemonic on wrapped line", "one t&wo", "one", true, {{"one", -1}, {"two", 1}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Taking the limit from a sample text keeps the cases free of pixel counts. A line exactly
        // as wide as the limit still fits: "one two three" limited to the width of "one two"
        // breaks before "three". Zero turns wrapping off.
        const int maxWidth = c.wrapAt.empty() ? 0 : font->textWidth(c.wrapAt);
        const auto lines = layoutText(*font, c.text, {.maxWidth = maxWidth, .mnemonics = c.mnemonics});
        // Must stop the test on a mismatch, since the loop below indexes the expected lines by the
        // position of the actual ones.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i].first) << "line " << i;
            EXPECT_EQ(lines[i].mnemonicIndex, c.lines[i].second) << "line " << i;
            EXPECT_EQ(lines[i].width, font->textWidth(lines[i].text)) << "line " << i;
            if (maxWidth > 0) {
                EXPECT_LE(lines[i].width, maxWidth) << "line " << i;
            }
        }
    }
}

TEST_F(FontTest, WrappingNarrowerThanOneCharacterStillAdvances)
{
    // One pixel is too narrow for any of these letters, so each line must take one character
    // regardless; otherwise the layout could not move forward.
    const auto lines = layoutText(*font, "Wide", {.maxWidth = 1});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "W");
    EXPECT_EQ(lines[3].text, "e");
}

// Lines go one cell apart, and the mnemonic adds exactly a one-pixel line
// under its character just below the baseline.
TEST_F(FontTest, LinesAreDrawnOneCellApartWithTheMnemonicUnderlined)
{
    const auto lines = layoutText(*font, "Old\nNe&w", {.mnemonics = true});
    ASSERT_EQ(lines.size(), 2u);
    const int h = font->metrics().height;
    const Rect clip{0, 0, 60, 40};

    Surface drawn(60, 40, sentinel);
    drawTextLines(*font, drawn, 3, 2, lines, ink, clip);

    Surface expected(60, 40, sentinel);
    font->draw(expected, 3, 2, "Old", ink, clip);
    font->draw(expected, 3, 2 + h, "New", ink, clip);
    // The w has index 2 in its line, so its underline starts after the advance of the two
    // characters before it.
    const int left = 3 + font->textWidth("Ne");
    const int underline = 2 + h + font->metrics().ascent + 1;
    // The right and bottom edges are exclusive, so this fills a single row as wide as the advance
    // of the w.
    expected.fill({left, underline, left + font->textWidth("w"), underline + 1}, ink);
    EXPECT_EQ(drawn.pixels(), expected.pixels());

    // The underline obeys the clip too.
    Surface cut(60, 40, sentinel);
    // The clip's bottom edge is exclusive, so ending it at the underline's row shuts out precisely
    // that row.
    drawTextLines(*font, cut, 3, 2, lines, ink, {0, 0, 60, underline});
    for (int x = 0; x < 60; ++x)
        EXPECT_EQ(cut.at(x, underline), sentinel) << x;
}

} // namespace
