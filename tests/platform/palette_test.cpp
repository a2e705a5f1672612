// The palette manager: logical palettes realised into the system palette of
// a 256-colour screen, bitmaps drawn through them, the messages that tell
// windows of it, and the answers of a true-colour screen, which has none.
#include "windows.h"

#include "gdi/gdi.h"
#include "base/staticcolors.h"
#include "support/messagelog.h"
#include "support/platform_fixture.h"
#include "support/reswriter.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

using namespace lumen;
using namespace lumen::test;

namespace {

// 256 colours as photos made for a 256-colour screen hold them: the static
// colours in their own entries, and between them 236 of the photo's own,
// which `seed` varies.
std::vector<Pixel> photoColours(int seed)
{
    std::vector<Pixel> colours(256);
    // Red is i, so no two of the photo's own colours are alike, and blue is 100 + seed, so photos
    // of different seeds share none. Entry 40 with seed 77 is (40, 40 * 3 + 77 = 197, 177).
    for (int i = 0; i < 256; ++i)
        colours[std::size_t(i)] = rgb(i, (i * 3 + seed) & 0xFF, 100 + seed);
    for (const gdi::StaticColor& s : gdi::staticColors)
        colours[s.index] = s.pixel();
    return colours;
}

HPALETTE paletteOf(const std::vector<Pixel>& colours)
{
    // LOGPALETTE declares a single entry, so the block is sized by hand: 4 bytes of version and
    // count, then 4 for each colour, 1028 for 256. It may go when the function returns, since
    // CreatePalette copies it; the caller deletes the palette.
    std::vector<std::byte> block(4 + 4 * colours.size());
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i)
        lp->palPalEntry[i] = {BYTE(redOf(colours[i])), BYTE(greenOf(colours[i])), BYTE(blueOf(colours[i])), 0};
    return CreatePalette(lp);
}

// A 16 x 16 bitmap holding each of its 256 colours once, colour i at row
// i / 16 (from the top), column i % 16.
std::vector<std::byte> everyColour(const std::vector<Pixel>& colours)
{
    std::vector<std::uint32_t> table(colours.begin(), colours.end());
    std::vector<std::byte> dib = makePackedDib(16, 16, 0, table);
    // Rows are stored from the bottom up, after 40 bytes of header and 1024 of colour table.
    // Colour 17 belongs at row 1, column 1, so its byte is at 1064 + 14 * 16 + 1 = 1289. Rows of
    // 16 bytes need no padding.
    for (int i = 0; i < 256; ++i)
        dib[40 + 1024 + std::size_t((15 - i / 16) * 16 + i % 16)] = std::byte(i);
    return dib;
}

void draw(HDC dc, const std::vector<std::byte>& dib, int x)
{
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    // DIB_RGB_COLORS means the table holds colours, not palette indices. They are matched through
    // the palette selected into dc at the time, so the order of selecting, realising and drawing
    // decides what shows.
    SetDIBitsToDevice(dc, x, 0, 16, 16, 0, 0, 0, 16, dib.data() + 40 + 1024, info, DIB_RGB_COLORS);
}

class PaletteTest : public PlatformTest {
protected:
    explicit PaletteTest(display::ScreenFormat format = {640, 480, 8}) : PlatformTest(format) {}

    void SetUp() override
    {
        PlatformTest::SetUp();
        received.clear();
        ASSERT_TRUE(registerClass("Listening", recordingProc));
    }

    HWND shownWindow()
    {
        // A popup without a frame, so client and window coordinates agree; 64 pixels across leave
        // room for four photos side by side.
        HWND w = CreateWindow("Listening", "", WS_POPUP, 0, 0, 64, 16, 0, 0, instance, nullptr);
        ShowWindow(w, SW_SHOWNORMAL);
        return w;
    }

    // The colours the window shows in its 16 x 16 square at `x`, row by row.
    std::vector<Pixel> shown(HWND w, int x)
    {
        Surface s = surfaceOf(w);
        std::vector<Pixel> out;
        for (int y = 0; y < 16; ++y)
            for (int i = 0; i < 16; ++i)
                out.push_back(s.at(x + i, y));
        return out;
    }

    std::vector<Pixel> systemPalette()
    {
        // Some window must exist, as front() needs one. On a screen without a system palette n is
        // 0 and the result is empty.
        HWND any = system->user().windows().stack().front();
        HDC dc = GetDC(any);
        PALETTEENTRY entries[256];
        UINT n = GetSystemPaletteEntries(dc, 0, 256, entries);
        ReleaseDC(any, dc);
        std::vector<Pixel> out;
        for (UINT i = 0; i < n; ++i)
            out.push_back(rgb(entries[i].peRed, entries[i].peGreen, entries[i].peBlue));
        return out;
    }

    void expectStaticColoursKept()
    {
        std::vector<Pixel> now = systemPalette();
        ASSERT_EQ(now.size(), 256u);
        for (const gdi::StaticColor& s : gdi::staticColors)
            EXPECT_EQ(now[s.index], s.pixel()) << "static entry " << int(s.index);
    }

};

// The same fixture on a 24-bit screen, where palettes can be realised but there is no system
// palette to fill.
class TrueColourPaletteTest : public PaletteTest {
protected:
    TrueColourPaletteTest() : PaletteTest({640, 480, 24}) {}
};

} // namespace

TEST_F(PaletteTest, APhotosOwnPaletteShowsItExactlyAndTheDefaultOneOnlyInStaticColours)
{
    HWND w = shownWindow();
    HWND other = shownWindow(); // a second top-level window, to hear of changes
    // Only the active window's palette is realised as the foreground one, which may take entries
    // from others.
    SetActiveWindow(w);
    std::vector<Pixel> first = photoColours(0), second = photoColours(77);
    HPALETTE firstPalette = paletteOf(first), secondPalette = paletteOf(second);
    HDC dc = GetDC(w);

    // Without its palette the photo shows in the static colours alone.
    draw(dc, everyColour(first), 0);
    std::set<Pixel> statics;
    for (const gdi::StaticColor& s : gdi::staticColors)
        statics.insert(s.pixel());
    for (Pixel p : shown(w, 0))
        ASSERT_TRUE(statics.contains(p)) << std::hex << p << " is not a static colour";

    // Realised in the foreground, every colour has an entry: exact.
    received.clear();
    HPALETTE previous = SelectPalette(dc, firstPalette, FALSE);
    EXPECT_EQ(previous, GetStockObject(DEFAULT_PALETTE));
    EXPECT_GT(RealizePalette(dc), 0u);
    std::vector<Received> changes = receivedOf(WM_PALETTECHANGED);
    ASSERT_EQ(changes.size(), 2u) << "every top-level window hears that the system palette changed";
    for (const Received& r : changes)
        EXPECT_EQ(r.wParam, WPARAM(w)) << "the change names the window that made it";
    received.clear();
    EXPECT_EQ(RealizePalette(dc), 0u) << "realising it again changes nothing";
    EXPECT_TRUE(receivedOf(WM_PALETTECHANGED).empty());
    draw(dc, everyColour(first), 16);
    EXPECT_EQ(shown(w, 16), first);
    expectStaticColoursKept();

    // Another photo's palette takes the entries over; its photo is exact too.
    SelectPalette(dc, secondPalette, FALSE);
    EXPECT_GT(RealizePalette(dc), 0u);
    draw(dc, everyColour(second), 32);
    EXPECT_EQ(shown(w, 32), second);
    expectStaticColoursKept();

    // Entry 40 of seed 77 exactly, as photoColours works it out. The next colour is in no entry,
    // and black at 0 is nearest, one step of blue away.
    EXPECT_EQ(GetNearestPaletteIndex(secondPalette, RGB(40, 197, 177)), 40u);
    EXPECT_EQ(GetNearestPaletteIndex(secondPalette, RGB(0, 0, 1)), 0u);
    // A palette still selected into a DC cannot be deleted, so the old one goes back first.
    SelectPalette(dc, previous, FALSE);
    ReleaseDC(w, dc);
    EXPECT_TRUE(DeleteObject(firstPalette));
    EXPECT_TRUE(DeleteObject(secondPalette));
    DestroyWindow(other);
}

// A colour that an entry holds already keeps that entry when the next
// palette is realised, so that as few entries as possible change colour:
// the colours shown before, in another order, change none; a palette that
// brings some new colours changes only as many entries. (Each palette
// lists its colours in another order than the entries hold them, so that
// taking free entries in turn would change them all.)
TEST_F(PaletteTest, ColoursTheSystemPaletteHoldsAlreadyKeepTheirEntries)
{
    HWND w = shownWindow();
    SetActiveWindow(w);
    HDC dc = GetDC(w);
    const std::vector<Pixel> first = photoColours(0);
    std::vector<Pixel> reversed = first;
    std::reverse(reversed.begin() + 10, reversed.end() - 10);
    std::vector<Pixel> partlyNew = first;
    for (int i = 10; i < 110; ++i)
        partlyNew[std::size_t(i)] = rgb(i, 7, 3); // held by no entry: the photo's colours have blue 100

    struct Case {
        const char* what;
        const std::vector<Pixel>& colours;
        int changed; // entries of the system palette that change colour
    };
    const Case cases[] = {
        {"the first photo's colours", first, 236},
        {"the same colours in the opposite order", reversed, 0},
        {"100 new colours among 136 shown already, in the first order", partlyNew, 100},
    };
    std::vector<HPALETTE> palettes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Pixel> before = systemPalette();
        palettes.push_back(paletteOf(c.colours));
        SelectPalette(dc, palettes.back(), FALSE);
        RealizePalette(dc);
        const std::vector<Pixel> after = systemPalette();
        int changed = 0;
        for (std::size_t i = 0; i < after.size(); ++i)
            changed += after[i] != before[i];
        EXPECT_EQ(changed, c.changed);
        draw(dc, everyColour(c.colours), 0);
        EXPECT_EQ(shown(w, 0), c.colours);
    }
    SelectPalette(dc, GetStockObject(DEFAULT_PALETTE), FALSE);
    ReleaseDC(w, dc);
    for (HPALETTE palette : palettes)
        DeleteObject(palette);
}

TEST_F(PaletteTest, ABackgroundPaletteTakesOnlyTheEntriesLeftFree)
{
    HWND w = shownWindow();
    SetActiveWindow(w);
    HDC dc = GetDC(w);
    // The foreground palette holds 200 colours of its own, leaving 36 free.
    std::vector<Pixel> front = photoColours(0);
    // Entries 0 to 209 remain: 10 static colours and 200 own ones. Of the 236 entries that are not
    // static, 36 are left.
    front.resize(210);
    HPALETTE frontPalette = paletteOf(front);
    SelectPalette(dc, frontPalette, FALSE);
    RealizePalette(dc);
    std::vector<Pixel> held = systemPalette();

    std::vector<Pixel> back = photoColours(50);
    HPALETTE backPalette = paletteOf(back);
    // TRUE makes it a background palette even though w is active, so one window can play both
    // parts.
    SelectPalette(dc, backPalette, TRUE);
    RealizePalette(dc);
    std::vector<Pixel> after = systemPalette();
    int changed = 0;
    // A changed entry must not have held one of the foreground's 200 own colours; the search skips
    // the first 10, which are static.
    for (std::size_t i = 0; i < 256; ++i)
        if (after[i] != held[i]) {
            ++changed;
            EXPECT_EQ(std::find(front.begin() + 10, front.end(), held[i]), front.end())
                << "entry " << i << " of the foreground palette was taken";
        }
    EXPECT_EQ(changed, 36);

    // Its photo shows its colours where it got entries, the nearest elsewhere.
    draw(dc, everyColour(back), 0);
    std::vector<Pixel> seen = shown(w, 0);
    int exact = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        exact += seen[i] == back[i];
        // Exact or not, a pixel can only show a colour that is in the system palette.
        EXPECT_NE(std::find(after.begin(), after.end(), seen[i]), after.end());
    }
    // The 20 static colours and the 36 entries just taken must be exact.
    EXPECT_GE(exact, 20 + 36);
    SelectPalette(dc, GetStockObject(DEFAULT_PALETTE), FALSE);
    ReleaseDC(w, dc);
    DeleteObject(frontPalette);
    DeleteObject(backPalette);
}

TEST_F(PaletteTest, TheActivatedWindowIsAskedToRealiseItsPalette)
{
    HWND w = shownWindow();
    HWND other = shownWindow();
    // Showing a window activates it too, so the log is emptied after both are shown. The other
    // window was shown last, which makes activating w a real change.
    received.clear();
    SetActiveWindow(w);
    SetActiveWindow(other);
    std::vector<HWND> asked;
    for (const Received& r : receivedOf(WM_QUERYNEWPALETTE))
        asked.push_back(r.hwnd);
    EXPECT_EQ(asked, (std::vector<HWND>{w, other}));

    HDC dc = GetDC(w);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
    // The 20 static colours, which leave 256 - 20 = 236 entries for palettes.
    EXPECT_EQ(GetDeviceCaps(dc, NUMRESERVED), 20);
    ReleaseDC(w, dc);
}

TEST_F(TrueColourPaletteTest, ATrueColourScreenHasNoSystemPaletteAndShowsEveryColourAsItIs)
{
    HWND w = shownWindow();
    HWND other = shownWindow();
    SetActiveWindow(w);
    HDC dc = GetDC(w);
    EXPECT_FALSE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 0);
    EXPECT_TRUE(systemPalette().empty());

    std::vector<Pixel> colours = photoColours(3);
    draw(dc, everyColour(colours), 0);
    EXPECT_EQ(shown(w, 0), colours) << "drawn through the default palette";
    HPALETTE palette = paletteOf(colours);
    // Emptied before the palette is realised and the other window activated, the two acts that
    // send these messages on a 256-colour screen.
    received.clear();
    SelectPalette(dc, palette, FALSE);
    // All 256 entries are counted, though no system palette takes them.
    EXPECT_EQ(RealizePalette(dc), 256u);
    draw(dc, everyColour(colours), 16);
    EXPECT_EQ(shown(w, 16), colours);
    SetActiveWindow(other);
    EXPECT_TRUE(receivedOf(WM_QUERYNEWPALETTE).empty() && receivedOf(WM_PALETTECHANGED).empty())
        << "no palette messages without a system palette";
    SelectPalette(dc, GetStockObject(DEFAULT_PALETTE), FALSE);
    ReleaseDC(w, dc);
    DeleteObject(palette);
}

// What a device context of the screen says of its colours, by the screen's
// bits per pixel: only a 256-colour screen is a palette device; one of more
// bits has no colour table at all.
struct ScreenColours {
    int bitsPerPixel;
    int numColors;
    bool palette;
    int sizePalette;
};

class ScreenColoursTest : public PaletteTest, public ::testing::WithParamInterface<ScreenColours> {
protected:
    ScreenColoursTest() : PaletteTest({640, 480, GetParam().bitsPerPixel}) {}
};

TEST_P(ScreenColoursTest, TheScreenSaysHowManyColoursItHas)
{
    const ScreenColours& c = GetParam();
    HWND w = shownWindow();
    HDC dc = GetDC(w);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.bitsPerPixel);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), c.numColors);
    EXPECT_EQ((GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0, c.palette);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), c.sizePalette);
    ReleaseDC(w, dc);
}

INSTANTIATE_TEST_SUITE_P(EachDepth, ScreenColoursTest,
                         ::testing::Values(ScreenColours{8, 20, true, 256}, ScreenColours{16, -1, false, 0},
                                           ScreenColours{24, -1, false, 0}, ScreenColours{32, -1, false, 0}),
                         [](const auto& info) { return std::to_string(info.param.bitsPerPixel) + "Bits"; });
