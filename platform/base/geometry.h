// Geometry shared by every part of the platform layer: points, sizes and
// rectangles in whole pixels. Right and bottom lie outside a rectangle.
#pragma once

#include <algorithm>

namespace lumen {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static Rect fromSize(Point origin, Size size)
    {
        return {origin.x, origin.y, origin.x + size.width, origin.y + size.height};
    }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Point origin() const { return {left, top}; }
    Size size() const { return {width(), height()}; }
    Rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Rect intersect(const Rect& o) const
    {
        Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
        return r.empty() ? Rect{} : r;
    }
    // What of this rectangle is left, as one rectangle, when `cut` is taken
    // away: a band across it that takes one of its edges trims it, a cut
    // that covers it leaves nothing, any other cut (a hole, a corner) leaves
    // it whole, the smallest rectangle holding what is left.
    Rect remainderWithout(const Rect& cut) const
    {
        Rect r = *this;
        if (cut.intersect(r) == r)
            return {};
        if (cut.left <= left && cut.right >= right) {
            if (cut.top <= top && cut.bottom > top)
                r.top = cut.bottom;
            else if (cut.bottom >= bottom && cut.top < bottom)
                r.bottom = cut.top;
        } else if (cut.top <= top && cut.bottom >= bottom) {
            if (cut.left <= left && cut.right > left)
                r.left = cut.right;
            else if (cut.right >= right && cut.left < right)
                r.right = cut.left;
        }
        return r;
    }
    // The smallest rectangle holding both; an empty rectangle adds nothing.
    Rect unite(const Rect& o) const
    {
        if (empty())
            return o;
        if (o.empty())
            return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace lumen
