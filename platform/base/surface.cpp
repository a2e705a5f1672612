#include "base/surface.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace lumen {

void fillPixels(Pixel* to, std::size_t count, Pixel value)
{
    if (count == 0)
        return;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    if (bytes[0] == bytes[1] && bytes[1] == bytes[2] && bytes[2] == bytes[3]) {
        std::memset(to, bytes[0], count * sizeof(Pixel));
        return;
    }
    // A block that stays in the cache by hand, then copies of it.
    constexpr std::size_t block = 1024;
    std::size_t first = std::min(count, block);
    std::fill_n(to, first, value);
    for (std::size_t done = first; done < count; done += block)
        std::memcpy(to + done, to, std::min(block, count - done) * sizeof(Pixel));
}

namespace {

std::uintptr_t pageSize()
{
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    return page;
}

// Zeros `count` pixels, giving whole pages back to the kernel, which hands
// out zero pages again when they are next touched; tells whether it gave
// any back.
bool zeroPixels(Pixel* to, std::size_t count)
{
    const std::uintptr_t page = pageSize();
    auto begin = reinterpret_cast<std::uintptr_t>(to), end = begin + count * sizeof(Pixel);
    std::uintptr_t first = (begin + page - 1) & ~(page - 1), last = end & ~(page - 1);
    // Pages are given back only when there are many: a page given back
    // costs a fault when it is next drawn into.
    if (last <= first || last - first < (std::uintptr_t(4) << 20)) {
        std::memset(to, 0, count * sizeof(Pixel));
        return false;
    }
    std::memset(to, 0, first - begin);
    bool given = madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0;
    if (!given)
        std::memset(reinterpret_cast<void*>(first), 0, last - first);
    std::memset(reinterpret_cast<void*>(last), 0, end - last);
    return given;
}

} // namespace

void Surface::fill(const Rect& area, Pixel p)
{
    Rect r = area.intersect(bounds());
    if (r.empty())
        return;
    if (p == 0) {
        // Only what was written can be other than 0.
        Rect dirty = r.intersect(written_);
        if (r.intersect(written_) == written_)
            written_ = {};
        if (dirty.empty())
            return;
        r = dirty;
    } else {
        written_ = written_.unite(r);
    }
    if (r.left == 0 && r.right == width_) {
        // Whole rows lie one after another: one run.
        std::size_t count = std::size_t(width_) * std::size_t(r.height());
        Pixel* first = pixels_.data() + std::size_t(r.top) * std::size_t(width_);
        if (p == 0) {
            if (zeroPixels(first, count))
                faulted_ = {};
        } else
            fillPixels(first, count, p);
        return;
    }
    Pixel* first = pixels_.data() + std::size_t(r.top) * std::size_t(width_) + std::size_t(r.left);
    fillPixels(first, std::size_t(r.width()), p);
    for (int y = r.top + 1; y < r.bottom; ++y)
        std::memcpy(first + std::size_t(y - r.top) * std::size_t(width_), first, std::size_t(r.width()) * sizeof(Pixel));
}

void Surface::prefault(const Rect& area)
{
    Rect r = area.intersect(bounds());
    if (r.empty() || faulted_.intersect(r) == r)
        return;
    faulted_ = faulted_.unite(r);
    // A run of fewer pages is left to fault: one call for a page or two
    // costs about what their faults do.
    constexpr std::uintptr_t fewestPages = 4;
    const std::uintptr_t page = pageSize();
    std::uintptr_t runStart = 0, runEnd = 0;
    auto populate = [&] {
        if (runEnd - runStart >= fewestPages * page)
            madvise(reinterpret_cast<void*>(runStart), runEnd - runStart, MADV_POPULATE_WRITE);
    };
    for (int y = r.top; y < r.bottom; ++y) {
        const Pixel* row = pixels_.data() + std::size_t(y) * std::size_t(width_);
        auto first = reinterpret_cast<std::uintptr_t>(row + r.left) & ~(page - 1);
        auto last = (reinterpret_cast<std::uintptr_t>(row + r.right) + page - 1) & ~(page - 1);
        // The pages of rows that meet or overlap make one run.
        if (runEnd != 0 && first <= runEnd) {
            runEnd = last;
            continue;
        }
        populate();
        runStart = first;
        runEnd = last;
    }
    populate();
}

} // namespace lumen
