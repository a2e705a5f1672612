// A block of pixels that a window draws into and a screen shows.
// Pixels are 0x00RRGGBB words on a true-colour screen, and entries of the
// system palette (0 to 255) on a screen of 8 bits per pixel; rows top to
// bottom, no padding.
#pragma once

#include "base/geometry.h"

#include <cstdint>
#include <vector>

namespace lumen {

using Pixel = std::uint32_t;

constexpr Pixel rgb(unsigned r, unsigned g, unsigned b)
{
    return (Pixel(r & 0xFF) << 16) | (Pixel(g & 0xFF) << 8) | Pixel(b & 0xFF);
}
constexpr unsigned redOf(Pixel p) { return (p >> 16) & 0xFF; }
constexpr unsigned greenOf(Pixel p) { return (p >> 8) & 0xFF; }
constexpr unsigned blueOf(Pixel p) { return p & 0xFF; }

class Surface {
public:
    Surface() = default;
    Surface(int width, int height, Pixel fill = 0)
        : width_(width), height_(height), pixels_(std::size_t(width) * std::size_t(height), fill)
    {
    }

    int width() const { return width_; }
    int height() const { return height_; }
    Size size() const { return {width_, height_}; }
    Rect bounds() const { return {0, 0, width_, height_}; }

    Pixel* row(int y) { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    const Pixel* row(int y) const { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    Pixel at(int x, int y) const { return row(y)[x]; }
    void set(int x, int y, Pixel p) { row(y)[x] = p; }
    const std::vector<Pixel>& pixels() const { return pixels_; }

    // Fills the part of `area` that lies inside the surface.
    void fill(const Rect& area, Pixel p)
    {
        Rect r = area.intersect(bounds());
        for (int y = r.top; y < r.bottom; ++y)
            std::fill(row(y) + r.left, row(y) + r.right, p);
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Pixel> pixels_;
};

} // namespace lumen
