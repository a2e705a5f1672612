// Turning rows of 8-bit colour indices into pixels through a table of 256:
// the inner loop of drawing a 256-colour bitmap. The processor's widest way
// of doing it is chosen once, at run time, so that one program runs on any
// x86-64 processor and as fast as it can on the newest.
#pragma once

#include "base/surface.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumen::gdi {

class RowMapper {
public:
    // The ways of mapping, plainest first.
    enum class Instructions : std::uint8_t { Plain, Avx2, Avx512 };
    // The widest this processor has.
    static Instructions best();
    static bool supported(Instructions which);

    explicit RowMapper(const std::array<Pixel, 256>& table, Instructions which = best());

    // to[i] = table[from[i]] for i < count.
    void map(Pixel* to, const std::uint8_t* from, std::size_t count) const;
    // The way it maps: the one it was asked for where the processor has
    // it, else the plain loop.
    Instructions instructions() const;

private:
    alignas(64) std::array<Pixel, 256> table_;
    // The table's bytes, least significant first: planes_[k][i] is byte k of
    // table entry i, for the byte-lookup instructions.
    alignas(64) std::array<std::array<std::uint8_t, 256>, 4> planes_;
    void (*map_)(Pixel*, const std::uint8_t*, std::size_t, const Pixel*,
                 const std::array<std::array<std::uint8_t, 256>, 4>&);
};

} // namespace lumen::gdi
