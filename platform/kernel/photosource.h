// Photos that stand in for the module's own (bitmaps 301 to 320), as a
// photo folder gives them: how many there are, asked only when the program
// first looks for a photo (a source may start making its photos then), and
// each one's packed bitmap, had only when the program first loads it. A
// source may still be making photos: it then has the first few, in order,
// and more may follow, each counted when the program looks past the last.
#pragma once

#include <cstddef>
#include <span>

namespace lumen::kernel {

class PhotoSource {
public:
    virtual ~PhotoSource() = default;

    // How many photos there are now: the first ones, in order.
    virtual std::size_t count() const = 0;
    // Whether more may follow those counted; a source that has all its
    // photos at once has no more.
    virtual bool more() const { return false; }
    // Photo `i`'s packed bitmap, writable, kept where it is while the
    // source lives; empty when it cannot be had after all.
    virtual std::span<std::byte> photo(std::size_t i) = 0;
};

} // namespace lumen::kernel
