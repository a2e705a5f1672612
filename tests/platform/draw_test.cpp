// Lines, polygons and mapping modes as a program draws them through a
// window's device context, checked pixel by pixel on the headless screen.
#include "windows.h"

#include "base/damage.h"
#include "gdi/rowmap.h"
#include "support/platform_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

using namespace lumen;
using namespace lumen::test;

namespace {

constexpr Pixel white = rgb(255, 255, 255);
constexpr Pixel black = rgb(0, 0, 0);
constexpr Pixel red = rgb(255, 0, 0);

// '.' white, '#' black, 'o' red, '?' anything else; one text line a row.
std::string picture(const Surface& s, Rect area)
{
    std::string out;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            Pixel p = s.at(x, y);
            out += p == white ? '.' : p == black ? '#' : p == red ? 'o' : '?';
        }
        out += '\n';
    }
    return out;
}

// The smallest rectangle holding every pixel of `color`, and how many there are.
std::pair<Rect, int> extentOf(const Surface& s, Pixel color)
{
    Rect box;
    int count = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.at(x, y) == color) {
                box = box.unite({x, y, x + 1, y + 1});
                ++count;
            }
    return {box, count};
}

class Draw : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_TRUE(registerClass("Canvas", DefWindowProc, HBRUSH(GetStockObject(WHITE_BRUSH))));
        canvas = CreateWindow("Canvas", "", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, 0, 0, instance, NULL);
        ASSERT_NE(canvas, 0);
        settle();
        dc = GetDC(canvas);
    }

    void TearDown() override
    {
        ReleaseDC(canvas, dc);
        PlatformTest::TearDown();
    }

    void clear()
    {
        SetMapMode(dc, MM_TEXT);
        SetWindowOrg(dc, 0, 0);
        SetViewportOrg(dc, 0, 0);
        RECT all{0, 0, 64, 48};
        FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    }

    std::string shown(int width, int height) { return picture(surfaceOf(canvas), {0, 0, width, height}); }

    HWND canvas = 0;
    HDC dc = 0;
};

TEST_F(Draw, MappingModesTurnLogicalIntoDevicePixels)
{
    struct Case {
        const char* name;
        int mode;
        POINT windowOrg, windowExt, viewportOrg, viewportExt;
        RECT logical;
        Rect device;
    };
    const Case cases[] = {
        // Extents mean nothing in MM_TEXT: only the origins move.
        {"text", MM_TEXT, {5, 3}, {1, 2}, {10, 10}, {3, 4}, {5, 3, 9, 6}, {10, 10, 14, 13}},
        {"anisotropic", MM_ANISOTROPIC, {0, 0}, {10, 10}, {4, 2}, {30, 20}, {1, 1, 3, 2}, {7, 4, 13, 6}},
        {"anisotropic, y upwards", MM_ANISOTROPIC, {10, 20}, {10, -10}, {0, 30}, {20, 20}, {10, 20, 12, 15},
         {0, 30, 4, 40}},
        // The wider viewport axis is cut down to keep the units square.
        {"isotropic", MM_ISOTROPIC, {0, 0}, {10, 10}, {0, 0}, {40, 20}, {0, 0, 5, 5}, {0, 0, 10, 10}},
        // 100 units an inch on 96 pixels an inch, y upwards; extents fixed.
        {"low english", MM_LOENGLISH, {0, 0}, {7, 7}, {0, 0}, {7, 7}, {0, 0, 50, -25}, {0, 0, 48, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        SetMapMode(dc, c.mode);
        SetWindowOrg(dc, c.windowOrg.x, c.windowOrg.y);
        SetWindowExt(dc, c.windowExt.x, c.windowExt.y);
        SetViewportOrg(dc, c.viewportOrg.x, c.viewportOrg.y);
        SetViewportExt(dc, c.viewportExt.x, c.viewportExt.y);
        FillRect(dc, &c.logical, HBRUSH(GetStockObject(BLACK_BRUSH)));
        auto [box, count] = extentOf(surfaceOf(canvas), black);
        EXPECT_EQ(box, c.device);
        EXPECT_EQ(count, c.device.width() * c.device.height());
    }
}

TEST_F(Draw, MappingCallsReturnWhatTheyReplace)
{
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(SetMapMode(dc, MM_ANISOTROPIC), MM_TEXT);
    EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
    EXPECT_EQ(SetWindowExt(dc, 15, 30), DWORD(MAKELONG(1, 1)));
    EXPECT_EQ(SetWindowExt(dc, 0, 30), 0u) << "a zero extent is refused";
    EXPECT_EQ(SetWindowExt(dc, 1, 1), DWORD(MAKELONG(15, 30)));
    EXPECT_EQ(SetViewportExt(dc, -4, 9), DWORD(MAKELONG(1, 1)));
    EXPECT_EQ(SetViewportExt(dc, 1, 1), DWORD(MAKELONG(-4, 9)));
    EXPECT_EQ(SetViewportOrg(dc, -3, 7), DWORD(MAKELONG(0, 0)));
    EXPECT_EQ(SetViewportOrg(dc, 0, 0), DWORD(MAKELONG(-3, 7)));
    EXPECT_EQ(SetWindowOrg(dc, 2, -5), DWORD(MAKELONG(0, 0)));
    EXPECT_EQ(SetWindowOrg(dc, 0, 0), DWORD(MAKELONG(2, -5)));
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_ANISOTROPIC);
    SetWindowExt(dc, 9, 9);
    EXPECT_EQ(SetWindowExt(dc, 1, 1), DWORD(MAKELONG(1, 1))) << "MM_TEXT keeps its own extents";
    EXPECT_EQ(SetMapMode(dc, 99), 0);
    EXPECT_EQ(SetMapMode(0, MM_TEXT), 0);
}

TEST_F(Draw, LinesLeaveTheirEndPointOut)
{
    struct Case {
        const char* name;
        POINT from, to;
        int penWidth; // 0: the default pen
        const char* expected;
    };
    const Case cases[] = {
        {"rightwards", {1, 1}, {6, 1}, 0,
         "........\n"
         ".#####..\n"
         "........\n"
         "........\n"
         "........\n"},
        {"leftwards", {6, 1}, {1, 1}, 0,
         "........\n"
         "..#####.\n"
         "........\n"
         "........\n"
         "........\n"},
        {"downwards", {2, 0}, {2, 4}, 0,
         "..#.....\n"
         "..#.....\n"
         "..#.....\n"
         "..#.....\n"
         "........\n"},
        {"upwards", {2, 4}, {2, 1}, 0,
         "........\n"
         "........\n"
         "..#.....\n"
         "..#.....\n"
         "..#.....\n"},
        {"diagonal", {0, 0}, {4, 4}, 0,
         "#.......\n"
         ".#......\n"
         "..#.....\n"
         "...#....\n"
         "........\n"},
        {"shallow, nearest pixels", {0, 0}, {6, 2}, 0,
         "##......\n"
         "..###...\n"
         ".....#..\n"
         "........\n"
         "........\n"},
        {"no length", {3, 3}, {3, 3}, 0,
         "........\n"
         "........\n"
         "........\n"
         "........\n"
         "........\n"},
        {"three pixels wide", {2, 2}, {6, 2}, 3,
         "........\n"
         ".oooooo.\n"
         ".oooooo.\n"
         ".oooooo.\n"
         "........\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        HPEN pen = c.penWidth ? CreatePen(PS_SOLID, c.penWidth, RGB(255, 0, 0)) : 0;
        HPEN old = pen ? SelectObject(dc, pen) : 0;
        MoveTo(dc, c.from.x, c.from.y);
        EXPECT_TRUE(LineTo(dc, c.to.x, c.to.y));
        EXPECT_EQ(MoveTo(dc, 0, 0), DWORD(MAKELONG(c.to.x, c.to.y))) << "the position moves to the end";
        if (pen) {
            SelectObject(dc, old);
            DeleteObject(pen);
        }
        EXPECT_EQ(shown(8, 5), c.expected);
    }
}

TEST_F(Draw, TheDefaultPenIsOneBlackPixelAndTheSelectedPenIsUsed)
{
    HGDIOBJ blackPen = GetStockObject(BLACK_PEN);
    HPEN wide = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    ASSERT_NE(wide, 0);

    // One logical unit is three pixels across here: the default pen stays
    // one pixel thick, a pen one unit wide becomes three.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, 1, 1);
    SetViewportExt(dc, 3, 1);
    MoveTo(dc, 0, 1);
    LineTo(dc, 2, 1);
    EXPECT_EQ(SelectObject(dc, wide), blackPen) << "a new context starts with the stock black pen";
    MoveTo(dc, 0, 4);
    LineTo(dc, 2, 4);
    HGDIOBJ nullPen = GetStockObject(NULL_PEN);
    EXPECT_EQ(SelectObject(dc, nullPen), wide);
    MoveTo(dc, 0, 0);
    LineTo(dc, 2, 0);
    EXPECT_EQ(MoveTo(dc, 0, 0), DWORD(MAKELONG(2, 0))) << "a null pen still moves the position";
    SelectObject(dc, blackPen);
    EXPECT_TRUE(DeleteObject(wide));
    EXPECT_EQ(shown(8, 7),
              "........\n"
              "######..\n"
              "........\n"
              "ooooooo.\n"
              "ooooooo.\n"
              "ooooooo.\n"
              "........\n");
}

TEST_F(Draw, APolygonIsFilledWithTheBrushAndOutlinedWithThePen)
{
    const POINT triangle[] = {{1, 1}, {7, 1}, {1, 7}};
    // The inside alone stops short of the right and bottom edges...
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    EXPECT_TRUE(Polygon(dc, triangle, 3));
    EXPECT_EQ(shown(9, 9),
              ".........\n"
              ".######..\n"
              ".#####...\n"
              ".####....\n"
              ".###.....\n"
              ".##......\n"
              ".#.......\n"
              ".........\n"
              ".........\n");

    // ...which the outline, drawn over the inside and closed, covers.
    clear();
    HBRUSH redBrush = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(dc, redBrush);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(Polygon(dc, triangle, 3));
    EXPECT_EQ(shown(9, 9),
              ".........\n"
              ".#######.\n"
              ".#oooo#..\n"
              ".#ooo#...\n"
              ".#oo#....\n"
              ".#o#.....\n"
              ".##......\n"
              ".#.......\n"
              ".........\n");

    // A hollow brush leaves the inside alone.
    clear();
    SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    EXPECT_TRUE(Polygon(dc, triangle, 3));
    EXPECT_EQ(surfaceOf(canvas).at(2, 2), white);
    EXPECT_EQ(surfaceOf(canvas).at(6, 2), black);
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), GetStockObject(HOLLOW_BRUSH));
    EXPECT_TRUE(DeleteObject(redBrush));
    EXPECT_FALSE(Polygon(dc, triangle, 1));
}

TEST_F(Draw, ASelfCrossingPolygonIsFilledByTheAlternateRule)
{
    // A five-pointed star drawn in one stroke: its points are inside, the
    // pentagon in its middle, crossed twice, is not.
    const POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Polygon(dc, star, 5);
    const Surface& s = surfaceOf(canvas);
    struct Probe {
        int x, y;
        Pixel expected;
    };
    for (Probe p : {Probe{10, 3, black}, Probe{4, 8, black}, Probe{16, 8, black}, Probe{5, 16, black},
                    Probe{15, 16, black}, Probe{10, 10, white}, Probe{10, 12, white}, Probe{1, 2, white},
                    Probe{10, 18, white}}) {
        EXPECT_EQ(s.at(p.x, p.y), p.expected) << "at " << p.x << "," << p.y;
    }
    // Row 10 crosses the edges at 4, 6.8, 13.2 and 16: the pixels whose
    // centres lie in the first and third stretch.
    EXPECT_EQ(picture(s, {0, 10, 20, 11}), "....###.......##....\n");
}

TEST_F(Draw, ARectangleCoversItsLeftAndTopEdgesButNotItsRightAndBottom)
{
    HBRUSH redBrush = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, redBrush);
    EXPECT_EQ(oldBrush, GetStockObject(WHITE_BRUSH)) << "a new context starts with the stock white brush";
    EXPECT_TRUE(Rectangle(dc, 1, 1, 6, 5));
    SelectObject(dc, GetStockObject(NULL_PEN));
    EXPECT_TRUE(Rectangle(dc, 7, 1, 10, 4));
    SelectObject(dc, oldBrush);
    DeleteObject(redBrush);
    EXPECT_EQ(shown(11, 6),
              "...........\n"
              ".#####.oo..\n"
              ".#ooo#.oo..\n"
              ".#ooo#.....\n"
              ".#####.....\n"
              "...........\n");
}

TEST_F(Draw, DrawingStaysInsideTheWindowAndReachesTheScreen)
{
    HWND child = CreateWindow("Canvas", "", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, canvas, 0, instance, NULL);
    ASSERT_NE(child, 0);
    settle();
    HDC childDc = GetDC(child);
    MoveTo(childDc, -5, 5);
    LineTo(childDc, 40, 5);
    MoveTo(childDc, 5, -5);
    LineTo(childDc, 5, 40);
    const POINT wedge[] = {{-10, 12}, {30, 12}, {30, 40}};
    SelectObject(childDc, GetStockObject(BLACK_BRUSH));
    Polygon(childDc, wedge, 3);
    ReleaseDC(child, childDc);
    settle();

    // The parent's pixels around the child are left as they were; what the
    // child drew is on the screen too, so it was marked as changed.
    const Surface frame = screen.picture();
    const Surface window = surfaceOf(canvas);
    const std::string across = "..####################..\n";
    std::string down;
    for (char c : across.substr(0, across.size() - 1))
        down += std::string(1, c) + "\n";
    for (const Surface* s : {&window, &frame}) {
        EXPECT_EQ(picture(*s, {8, 15, 32, 16}), across) << "the line across";
        EXPECT_EQ(picture(*s, {15, 8, 16, 32}), down) << "the line down";
        EXPECT_EQ(picture(*s, {8, 29, 32, 30}), across) << "the polygon's last row in the window";
        EXPECT_EQ(picture(*s, {8, 30, 32, 31}), std::string(24, '.') + "\n") << "below the window";
    }
}

} // namespace

namespace lumen::gdi {

// How a test names a way of mapping rows.
void PrintTo(RowMapper::Instructions which, std::ostream* out)
{
    using I = RowMapper::Instructions;
    *out << (which == I::Avx512 ? "AVX-512" : which == I::Avx2 ? "AVX2" : "plain");
}

} // namespace lumen::gdi

// Every way of mapping rows of indices that this processor has gives what
// the table says, for rows of every length around the widths they take at
// once and at every alignment, and writes nothing past the row.
TEST(RowMapping, EveryInstructionSetMapsEveryIndexAndStopsAtTheRowsEnd)
{
    std::array<Pixel, 256> table;
    for (std::size_t i = 0; i < 256; ++i)
        table[i] = Pixel(0x01000193u * std::uint32_t(i + 1)) ^ 0x5A5A5A5Au;
    std::vector<std::uint8_t> indices(300);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = std::uint8_t(i * 151 + 7);
    using I = gdi::RowMapper::Instructions;
    for (I which : {I::Plain, I::Avx2, I::Avx512}) {
        if (!gdi::RowMapper::supported(which))
            continue;
        SCOPED_TRACE(::testing::PrintToString(which));
        gdi::RowMapper mapper(table, which);
        ASSERT_EQ(mapper.instructions(), which);
        for (std::size_t start : {0u, 1u, 3u})
            for (std::size_t count : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 63u, 64u, 65u, 129u, 256u}) {
                std::vector<Pixel> out(count + 1, 0xDEADBEEF);
                mapper.map(out.data(), indices.data() + start, count);
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_EQ(out[i], table[indices[start + i]]) << "pixel " << i << " of " << count;
                EXPECT_EQ(out[count], 0xDEADBEEFu) << "written past the row";
            }
    }
}

// A mapper made without naming a way, as drawing makes it, maps the widest
// way this processor has, as the processor itself tells.
TEST(RowMapping, AMapperTakesTheWidestWayTheProcessorHas)
{
    using I = gdi::RowMapper::Instructions;
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("avx512vbmi");
    const I widest = avx512 ? I::Avx512 : __builtin_cpu_supports("avx2") ? I::Avx2 : I::Plain;
    EXPECT_EQ(gdi::RowMapper(std::array<Pixel, 256>{}).instructions(), widest);
}

// What changed in a window reaches the screen as the parts it was drawn in,
// in order, few of them: a fill over everything before it replaces it,
// drawings one after another are one rectangle, and a long list becomes
// one drawn rectangle around it all.
TEST(Damage, PartsKeepTheirOrderAndStayFew)
{
    DamageList d;
    d.drawn({0, 0, 10, 10});
    d.filled({0, 0, 100, 100}, 7);
    d.drawn({20, 20, 30, 30});
    d.drawn({25, 25, 40, 35});
    d.filled({50, 50, 60, 60}, 9);
    ASSERT_EQ(d.parts().size(), 3u);
    EXPECT_EQ(d.parts()[0].area, (Rect{0, 0, 100, 100}));
    EXPECT_EQ(d.parts()[0].solid, 7u);
    EXPECT_EQ(d.parts()[1].area, (Rect{20, 20, 40, 35}));
    EXPECT_FALSE(d.parts()[1].solid);
    EXPECT_EQ(d.parts()[2].solid, 9u);

    for (int i = 0; i < 20; ++i)
        d.filled({i, 0, i + 1, 1}, Pixel(i));
    EXPECT_LE(d.parts().size(), 8u);
    EXPECT_EQ(d.parts()[0].area, (Rect{0, 0, 100, 100}));
    EXPECT_FALSE(d.parts()[0].solid) << "what a long list held is copied, not filled";
    EXPECT_EQ(d.bounds(), (Rect{0, 0, 100, 100}));
}

// A surface clears to black only what was drawn since it was last black:
// whatever way a pixel was written (a fill, a pixel, a row, part of a row),
// a clear over it leaves it black, and a clear over part of the drawing
// leaves the rest as it was.
TEST(SurfaceClear, ClearsEverythingDrawnHoweverItWasDrawn)
{
    Surface s(64, 40);
    s.fill({2, 2, 10, 10}, 0x111111);
    s.set(50, 30, 0x222222);
    s.row(20)[63] = 0x333333;
    s.span(35, 5, 6)[5] = 0x444444;
    s.fill({0, 0, 64, 12}, 0); // part of it
    EXPECT_EQ(s.at(5, 5), 0u);
    EXPECT_EQ(s.at(50, 30), 0x222222u);
    EXPECT_EQ(s.at(63, 20), 0x333333u);
    EXPECT_EQ(s.at(5, 35), 0x444444u);
    s.fill(s.bounds(), 0);
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            ASSERT_EQ(s.at(x, y), 0u) << x << "," << y;
    s.set(1, 1, 0x555555); // drawn again after a whole clear
    s.fill({0, 0, 2, 2}, 0);
    EXPECT_EQ(s.at(1, 1), 0u);
}

// Making ready the pages beneath a picture about to be drawn writes
// nothing: pixels drawn before, inside the area and around it, stay, and
// the rest stays black; an area outside the surface is cut to it.
TEST(SurfacePrefault, LeavesEveryPixelAsItWas)
{
    Surface s(1024, 768);
    s.fill({0, 0, 1024, 10}, 0x111111);
    s.set(500, 400, 0x222222);
    s.set(1023, 767, 0x333333);
    s.prefault({192, 156, 832, 612});
    s.prefault({-50, 700, 2000, 900});
    std::uint64_t sum = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            sum += s.at(x, y);
    EXPECT_EQ(s.at(0, 9), 0x111111u);
    EXPECT_EQ(s.at(500, 400), 0x222222u);
    EXPECT_EQ(s.at(1023, 767), 0x333333u);
    EXPECT_EQ(sum, 1024ull * 10 * 0x111111 + 0x222222 + 0x333333);
}
