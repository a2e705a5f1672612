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
#include <type_traits>
#include <utility>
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

// Memory for the pixels of surfaces that a screen can show without copying
// them (memory it shares with its display server), which it hands out for
// the surfaces of top-level windows. Like the heap's, it starts as zero
// pages the kernel has not handed out yet. It outlives every surface made
// from it.
class PixelMemory {
public:
    virtual ~PixelMemory() = default;
    // `count` pixels of zeros; nullptr when there are none to be had here,
    // and the heap's are taken instead.
    virtual Pixel* allocate(std::size_t count) = 0;
    // Whether `pixels` came from here and are given back; those that did not
    // go back to the heap.
    virtual bool deallocate(Pixel* pixels, std::size_t count) = 0;
    // Gives the whole pages of `bytes` from `from` back so that they read as
    // zeros; false when they cannot be, and must be written.
    virtual bool zeroPages(void* from, std::size_t bytes) = 0;
};

// Memory that starts as zeros without being written: calloc leaves a large
// block as fresh zero pages, and elements are not written when made. Pixels
// come from `memory` where it has them. A copy of a container is made on
// the heap.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    ZeroedAllocator() = default;
    explicit ZeroedAllocator(PixelMemory* from) : memory(from) {}
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>& other) : memory(other.memory)
    {
    }
    ZeroedAllocator select_on_container_copy_construction() const { return {}; }
    // Out of memory, it asks the new-handler for more, as operator new does.
    T* allocate(std::size_t n)
    {
        if constexpr (std::is_same_v<T, Pixel>)
            if (memory)
                if (Pixel* p = memory->allocate(n))
                    return p;
        for (;;) {
            if (void* p = std::calloc(n, sizeof(T)))
                return static_cast<T*>(p);
            std::new_handler handler = std::get_new_handler();
            if (!handler)
                throw std::bad_alloc();
            handler();
        }
    }
    void deallocate(T* p, std::size_t n)
    {
        if constexpr (std::is_same_v<T, Pixel>)
            if (memory && memory->deallocate(p, n))
                return;
        std::free(p);
    }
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
    bool operator==(const ZeroedAllocator<U>& other) const
    {
        return memory == other.memory;
    }

    PixelMemory* memory = nullptr; // nullptr: the heap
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
    // All black, its pixels in `memory` where it has them (nullptr: the
    // heap).
    Surface(Size size, PixelMemory* memory)
        : width_(size.width), height_(size.height),
          pixels_(std::size_t(size.width) * std::size_t(size.height), ZeroedAllocator<Pixel>(memory))
    {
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

private:
    int width_ = 0;
    int height_ = 0;
    PixelBuffer pixels_;
    Rect written_; // outside it every pixel is 0
};

} // namespace lumen
