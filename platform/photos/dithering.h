// A picture mapped onto a colour table by Floyd-Steinberg error diffusion:
// each pixel takes the table's nearest colour (by the sum of the squared
// differences of red, green and blue) to the pixel plus the error carried
// to it, and passes most of its own error on to the pixels after it, 7/16
// to the next in its row and 3/16, 5/16, 1/16 to the three beneath; the
// rows are taken in turn left to right and right to left, so that the
// error leaves no drift to one side.
#pragma once

#include "photos/picture.h"
#include "photos/quantizer.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace lumen::photos {

// The entry of a colour table nearest to a colour, found exactly (of
// entries equally near, the first in the table). The colour cube is cut
// into cells; the first time a colour falls into a cell, the cell is given
// the few entries that can be nearest to any colour in it (no entry lies
// nearer to all of the cell than the ones kept), and later colours there
// look at those alone.
class NearestEntry {
public:
    // Only the entries listed in `usable` are chosen (at least one).
    NearestEntry(const std::array<PaletteColor, 256>& table, std::span<const std::uint8_t> usable);

    std::uint8_t operator()(int red, int green, int blue)
    {
        const unsigned cell = unsigned(red >> cellShift) << (2 * cellBits) | unsigned(green >> cellShift) << cellBits |
                              unsigned(blue >> cellShift);
        if (cells_[cell].count == 0)
            fill(cell);
        const Cell& c = cells_[cell];
        const Candidate* candidate = candidates_.data() + c.first;
        int best = distance(candidate[0], red, green, blue);
        std::uint8_t index = candidate[0].index;
        // The candidates come nearest to the cell first: once one cannot
        // come nearer than the best so far, none after it can. Of entries
        // equally near, the first in the table is taken.
        for (unsigned i = 1; i < c.count && candidate[i].fromCell <= best; ++i)
            if (const int d = distance(candidate[i], red, green, blue);
                d < best || (d == best && candidate[i].index < index))
                best = d, index = candidate[i].index;
        return index;
    }

private:
    static constexpr int cellBits = 6;
    static constexpr int cellShift = 8 - cellBits;

    struct Candidate {
        std::uint8_t red, green, blue, index;
        int fromCell; // the squared distance to the nearest colour of the cell
    };
    struct Cell {
        std::uint32_t first = 0;
        std::uint32_t count = 0; // 0 until filled
    };

    static int distance(const Candidate& c, int red, int green, int blue)
    {
        const int r = red - c.red, g = green - c.green, b = blue - c.blue;
        return r * r + g * g + b * b;
    }
    void fill(unsigned cell);

    // The usable entries again, four at a time, one vector for each
    // channel, so that a cell is filled four entries a step; the last is
    // made up with entries too far off to count.
    typedef int Lanes __attribute__((vector_size(16)));
    struct Four {
        Lanes red, green, blue;
    };

    std::vector<Candidate> entries_;
    std::vector<Four> fours_;
    std::vector<int> fromCell_; // for each entry, while a cell is filled
    std::vector<Cell> cells_;
    std::vector<Candidate> candidates_;
};

// The index into `table` of each pixel of `picture` (opaque), row by row.
std::vector<std::uint8_t> diffuseOnto(const Picture& picture, const std::array<PaletteColor, 256>& table,
                                      std::span<const std::uint8_t> usable);

} // namespace lumen::photos
