// Lines, polygons and rectangles drawn with a device context's pen and
// brush, and the mapping modes through which their logical coordinates
// become device coordinates.
//
// A device point names the pixel whose centre it is. A line covers the
// pixels of the Bresenham walk from its start up to, not including, its
// end. The inside of a polygon is sampled at pixel centres under the
// alternate (even-odd) rule, with the right and bottom boundary left out,
// so that shapes sharing an edge do not overlap; the outline then goes over
// the boundary with the pen.
#include "windows.h"

#include "base/services.h"
#include "gdi/gdi.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <utility>
#include <vector>

using lumen::Pixel;
using lumen::Point;
using lumen::Rect;
using lumen::Size;
using lumen::services::gdi;
using namespace lumen::gdi;

namespace {

DWORD packed(int x, int y) { return DWORD(MAKELONG(x, y)); }

// ------------------------------------------------------------- mapping

struct Extents {
    Size window;
    Size viewport;
};

// The modes whose scale the platform fixes: logical units per inch against
// the screen's 96 pixels per inch, y growing upwards.
std::optional<Extents> fixedExtents(int mode)
{
    auto perInch = [](int units) { return Extents{{units, units}, {96, -96}}; };
    switch (mode) {
    case MM_TEXT: return Extents{{1, 1}, {1, 1}};
    case MM_LOMETRIC: return perInch(254);
    case MM_HIMETRIC: return perInch(2540);
    case MM_LOENGLISH: return perInch(100);
    case MM_HIENGLISH: return perInch(1000);
    case MM_TWIPS: return perInch(1440);
    default: return std::nullopt;
    }
}

int signOf(int v) { return v < 0 ? -1 : 1; }

// In MM_ISOTROPIC a logical unit is as many pixels wide as it is high: the
// viewport extent of the axis that would stretch more is cut down to match
// the other, keeping its direction.
void keepUnitsSquare(Mapping& m)
{
    if (m.mode != MM_ISOTROPIC)
        return;
    long long wx = std::abs(m.windowExt.width), wy = std::abs(m.windowExt.height);
    long long vx = std::abs(m.viewportExt.width), vy = std::abs(m.viewportExt.height);
    if (wx == 0 || wy == 0)
        return;
    if (vx * wy > vy * wx)
        m.viewportExt.width = signOf(m.viewportExt.width) * int(vy * wx / wy);
    else if (vy * wx > vx * wy)
        m.viewportExt.height = signOf(m.viewportExt.height) * int(vx * wy / wx);
}

bool extentsFree(const Mapping& m) { return m.mode == MM_ISOTROPIC || m.mode == MM_ANISOTROPIC; }

// Sets one of the mapping's extents where the mode lets the program choose
// them; elsewhere the call changes nothing. Returns the previous extent,
// or 0 for a missing context or an extent of zero.
DWORD setExtent(HDC hdc, Size Mapping::*which, int x, int y)
{
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc || x == 0 || y == 0)
        return 0;
    Size& ext = dc->mapping.*which;
    DWORD previous = packed(ext.width, ext.height);
    if (extentsFree(dc->mapping)) {
        ext = {x, y};
        keepUnitsSquare(dc->mapping);
    }
    return previous;
}

DWORD setOrigin(HDC hdc, Point Mapping::*which, int x, int y)
{
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc)
        return 0;
    Point previous = std::exchange(dc->mapping.*which, Point{x, y});
    return packed(previous.x, previous.y);
}

// ------------------------------------------------------------ rasterising

struct Stroke {
    Pixel color;
    int width; // pixels
};

// The selected pen in device terms. The stock pens, and a pen of width 0,
// are one pixel wide whatever the mapping; any other pen's width is a
// horizontal distance in logical units, scaled like one and never under a
// pixel. A null pen, or a pen deleted while selected, draws nothing;
// dashed styles draw solid.
std::optional<Stroke> strokeOf(const DeviceContext& dc)
{
    const Pen* pen = gdi().getAs<Pen>(dc.pen);
    if (!pen || pen->style == PS_NULL)
        return std::nullopt;
    if (gdi().isStock(dc.pen) || pen->width <= 0)
        return Stroke{pen->color, 1};
    int width = std::abs(dc.mapping.toDeviceX(pen->width) - dc.mapping.toDeviceX(0));
    return Stroke{pen->color, std::max(width, 1)};
}

// The pixels a pen `width` pixels wide covers when it stands on `p`.
Rect penSquare(Point p, int width)
{
    return Rect::fromSize({p.x - width / 2, p.y - width / 2}, {width, width});
}

void strokeLine(DeviceContext& dc, Point from, Point to, const Stroke& pen)
{
    // A line wholly outside the clip rectangle is not walked at all.
    int w = pen.width;
    Rect reach{std::min(from.x, to.x) - w, std::min(from.y, to.y) - w, std::max(from.x, to.x) + w + 1,
               std::max(from.y, to.y) + w + 1};
    if (reach.intersect(dc.clientClip()).empty())
        return;
    long long dx = std::abs((long long)to.x - from.x), dy = -std::abs((long long)to.y - from.y);
    int sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
    long long error = dx + dy;
    for (Point p = from; p != to;) {
        dc.fill(penSquare(p, pen.width), pen.color);
        long long twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            p.x += sx;
        }
        if (twice <= dx) {
            error += dx;
            p.y += sy;
        }
    }
}

// ceil(n / d) for d > 0.
long long ceilDiv(long long n, long long d) { return n >= 0 ? (n + d - 1) / d : -(-n / d); }

void fillPolygon(DeviceContext& dc, std::span<const Point> points, Pixel color)
{
    auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                           [](const Point& a, const Point& b) { return a.y < b.y; });
    Rect clip = dc.clientClip();
    int top = std::max(low->y, clip.top), bottom = std::min(high->y, clip.bottom);
    std::vector<int> crossings;
    for (int y = top; y < bottom; ++y) {
        crossings.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            Point a = points[i], b = points[(i + 1) % points.size()];
            if (a.y > b.y)
                std::swap(a, b);
            if (y < a.y || y >= b.y)
                continue; // horizontal edges never cross a row
            long long rise = b.y - a.y;
            long long run = (long long)a.x * rise + (long long)(y - a.y) * (b.x - a.x);
            crossings.push_back(int(ceilDiv(run, rise)));
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t j = 0; j + 1 < crossings.size(); j += 2)
            dc.fill({crossings[j], y, crossings[j + 1], y + 1}, color);
    }
}

// A closed figure through `points` (device coordinates): the inside with
// the brush, then the outline with the pen.
void drawPolygon(DeviceContext& dc, std::span<const Point> points)
{
    if (std::optional<Pixel> fill = gdi().brushColor(dc.brush))
        fillPolygon(dc, points, *fill);
    if (std::optional<Stroke> pen = strokeOf(dc))
        for (std::size_t i = 0; i < points.size(); ++i)
            strokeLine(dc, points[i], points[(i + 1) % points.size()], *pen);
}

} // namespace

int SetMapMode(HDC hdc, int mode)
{
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    int previous = std::exchange(dc->mapping.mode, mode);
    if (std::optional<Extents> fixed = fixedExtents(mode)) {
        dc->mapping.windowExt = fixed->window;
        dc->mapping.viewportExt = fixed->viewport;
    }
    keepUnitsSquare(dc->mapping);
    return previous;
}

int GetMapMode(HDC hdc)
{
    DeviceContext* dc = gdi().dc(hdc);
    return dc ? dc->mapping.mode : 0;
}

DWORD SetViewportOrg(HDC hdc, int x, int y) { return setOrigin(hdc, &Mapping::viewportOrg, x, y); }
DWORD SetWindowOrg(HDC hdc, int x, int y) { return setOrigin(hdc, &Mapping::windowOrg, x, y); }
DWORD SetViewportExt(HDC hdc, int x, int y) { return setExtent(hdc, &Mapping::viewportExt, x, y); }
DWORD SetWindowExt(HDC hdc, int x, int y) { return setExtent(hdc, &Mapping::windowExt, x, y); }

DWORD MoveTo(HDC hdc, int x, int y)
{
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc)
        return 0;
    Point previous = std::exchange(dc->penPosition, Point{x, y});
    return packed(previous.x, previous.y);
}

BOOL LineTo(HDC hdc, int x, int y)
{
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc)
        return FALSE;
    Point from = dc->mapping.toDevice(dc->penPosition);
    dc->penPosition = {x, y};
    if (std::optional<Stroke> pen = strokeOf(*dc))
        strokeLine(*dc, from, dc->mapping.toDevice(dc->penPosition), *pen);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* lppt, int count)
{
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc || !lppt || count < 2)
        return FALSE;
    std::vector<Point> device;
    device.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        device.push_back(dc->mapping.toDevice({lppt[i].x, lppt[i].y}));
    drawPolygon(*dc, device);
    return TRUE;
}

// The rectangle covers its left and top edges and stops short of its right
// and bottom ones; the outline runs along its outermost pixels. With a null
// pen the inside alone is left, one pixel narrower and lower.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    DeviceContext* dc = gdi().dc(hdc);
    if (!dc)
        return FALSE;
    Point a = dc->mapping.toDevice({left, top});
    Point b = dc->mapping.toDevice({right, bottom});
    int l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    int r = std::max(a.x, b.x) - 1, btm = std::max(a.y, b.y) - 1;
    if (r < l || btm < t)
        return TRUE;
    const Point corners[] = {{l, t}, {r, t}, {r, btm}, {l, btm}};
    drawPolygon(*dc, corners);
    return TRUE;
}
