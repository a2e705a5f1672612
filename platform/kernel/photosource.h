// Photos that stand in for the module's own (bitmaps 301 to 320), as a
// photo folder gives them: how many there are, asked only when the program
// first looks for a photo (a source may make its photos then), and each
// one's packed bitmap, had only when the program first loads it.
#pragma once

#include <cstddef>
#include <span>

namespace lumen::kernel {

class PhotoSource {
public:
    virtual ~PhotoSource() = default;

    virtual std::size_t count() const = 0;
    // Photo `i`'s packed bitmap, writable, kept where it is while the
    // source lives; empty when it cannot be had after all.
    virtual std::span<std::byte> photo(std::size_t i) = 0;
};

} // namespace lumen::kernel
