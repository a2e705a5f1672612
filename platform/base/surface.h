// A block of pixels that a window draws into and a screen shows.
// Pixels are 0x00RRGGBB words on a true-colour screen, and entries of the
// system palette (0 to 255) on a screen of 8 bits per pixel; rows top to
// bottom, no padding.
//
// A surface costs memory and time only where something other than pixel
// value 0 (black, on every screen) has been drawn: a new surface is zero
// pages the kernel has not yet handed out, and it keeps the rectangle
// around everything written since, so that filling with 0 clears only
// that. So a screen-covering window that shows a photo on black holds
// little more than the photo, and clearing it costs what the photo did.
#pragma once

#include "base/geometry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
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

// Memory that starts as zeros without being written: calloc leaves a large
// block as fresh zero pages, and elements are not written when made.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    // Out of memory, it asks the new-handler for more, as operator new does.
    T* allocate(std::size_t n)
    {
        for (;;) {
            if (void* p = std::calloc(n, sizeof(T)))
                return static_cast<T*>(p);
            std::new_handler handler = std::get_new_handler();
            if (!handler)
                throw std::bad_alloc();
            handler();
        }
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    template <class U>
    void construct(U* p)
    {
        ::new (static_cast<void*>(p)) U; // left as calloc made it: zero
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const ZeroedAllocator<U>&) const { return true; }
};

using PixelBuffer = std::vector<Pixel, ZeroedAllocator<Pixel>>;

// Sets `count` pixels to `value` as fast as memory takes them.
void fillPixels(Pixel* to, std::size_t count, Pixel value);

class Surface {
public:
    Surface() = default;
    Surface(int width, int height, Pixel fill = 0)
        : width_(width), height_(height), pixels_(std::size_t(width) * std::size_t(height))
    {
        if (fill != 0) {
            fillPixels(pixels_.data(), pixels_.size(), fill);
            written_ = bounds();
        }
    }

    int width() const { return width_; }
    int height() const { return height_; }
    Size size() const { return {width_, height_}; }
    Rect bounds() const { return {0, 0, width_, height_}; }

    // Row y, to write anywhere in it.
    Pixel* row(int y) { return span(y, 0, width_); }
    // Row y, to write only pixels left to right - 1 of it.
    Pixel* span(int y, int left, int right)
    {
        written_ = written_.unite({left, y, right, y + 1});
        return pixels_.data() + std::size_t(y) * std::size_t(width_);
    }
    const Pixel* row(int y) const { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    Pixel at(int x, int y) const { return row(y)[x]; }
    void set(int x, int y, Pixel p) { span(y, x, x + 1)[x] = p; }
    const PixelBuffer& pixels() const { return pixels_; }

    // Fills the part of `area` that lies inside the surface.
    void fill(const Rect& area, Pixel p);
    // Has the kernel hand out at once the pages that drawing the whole of
    // `area` writes, unless they were handed out for drawing there before:
    // each run of several pages takes one call, which costs less than the
    // fault each of its pages would take as it is first written (a photo
    // on a new surface writes hundreds). The pixels stay as they are.
    void prefault(const Rect& area);

private:
    int width_ = 0;
    int height_ = 0;
    PixelBuffer pixels_;
    Rect written_; // outside it every pixel is 0
    Rect faulted_; // inside it the pages have been handed out
};

} // namespace lumen
