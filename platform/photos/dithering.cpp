#include "photos/dithering.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace lumen::photos {

namespace {

// The squared distance of `value` from the nearest and the farthest point
// of the range `low` to `low + width - 1`.
int nearSquared(int value, int low, int width)
{
    const int d = value < low ? low - value : std::max(value - (low + width - 1), 0);
    return d * d;
}

int farSquared(int value, int low, int width)
{
    const int d = std::max(std::abs(value - low), std::abs(value - (low + width - 1)));
    return d * d;
}

// The shares of a pixel's error, in 256ths, that go to the next pixel in
// its row and to the three beneath it (behind, under, ahead): 7/16, 3/16,
// 5/16 and 1/16 of 15/16 of the error, so that small errors die away
// instead of adding up into streaks across flat parts.
constexpr int passedOn[4] = {7 * 15, 3 * 15, 5 * 15, 1 * 15};

// A pixel whose colour the table holds nothing near (its error, summed
// over the channels' squares, above this) passes on only 3/4 of it, so
// that it does not throw a speck of some far colour into what follows.
constexpr int largeError = 35 * 35;

} // namespace

NearestEntry::NearestEntry(const std::array<PaletteColor, 256>& table, std::span<const std::uint8_t> usable)
    : cells_(std::size_t(1) << (3 * cellBits))
{
    entries_.reserve(usable.size());
    for (std::uint8_t i : usable)
        entries_.push_back({table[i].red, table[i].green, table[i].blue, i, 0});
}

void NearestEntry::fill(unsigned cell)
{
    constexpr int width = 1 << cellShift;
    constexpr unsigned mask = (1u << cellBits) - 1;
    const int red = int(cell >> (2 * cellBits) & mask) << cellShift;
    const int green = int(cell >> cellBits & mask) << cellShift;
    const int blue = int(cell & mask) << cellShift;
    // No colour in the cell lies farther than `limit` from its nearest
    // entry; an entry no part of the cell comes within `limit` of is never
    // the nearest there.
    int limit = std::numeric_limits<int>::max();
    for (const Candidate& e : entries_)
        limit = std::min(limit, farSquared(e.red, red, width) + farSquared(e.green, green, width) +
                                    farSquared(e.blue, blue, width));
    Cell& c = cells_[cell];
    c.first = std::uint32_t(candidates_.size());
    for (Candidate e : entries_) {
        e.fromCell = nearSquared(e.red, red, width) + nearSquared(e.green, green, width) +
                     nearSquared(e.blue, blue, width);
        if (e.fromCell <= limit)
            candidates_.push_back(e);
    }
    c.count = std::uint32_t(candidates_.size() - c.first);
    // Nearest to the cell first; equals keep the table's order, so that a
    // colour always gets the same entry.
    std::stable_sort(candidates_.begin() + c.first, candidates_.end(),
                     [](const Candidate& a, const Candidate& b) { return a.fromCell < b.fromCell; });
}

std::vector<std::uint8_t> diffuseOnto(const Picture& picture, const std::array<PaletteColor, 256>& table,
                                      std::span<const std::uint8_t> usable)
{
    NearestEntry nearest(table, usable);
    const int width = picture.width;
    std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(picture.height));
    // The errors carried into this row and the next, in 256ths, three for
    // each pixel and one pixel to spare at either end.
    std::vector<int> here(std::size_t(width + 2) * 3), below(here.size());
    for (int y = 0; y < picture.height; ++y) {
        std::swap(here, below);
        std::fill(below.begin(), below.end(), 0);
        const int step = y % 2 == 0 ? 1 : -1;
        const std::uint8_t* from = picture.pixel(0, y);
        std::uint8_t* to = out.data() + std::size_t(y) * std::size_t(width);
        int carried[3] = {};
        for (int n = 0, x = step > 0 ? 0 : width - 1; n < width; ++n, x += step) {
            const int* in = here.data() + std::size_t(x + 1) * 3;
            int* next = below.data() + std::size_t(x + 1) * 3;
            int value[3];
            for (int c = 0; c < 3; ++c)
                value[c] = std::clamp(from[std::size_t(x) * 4 + std::size_t(c)] + ((in[c] + carried[c] + 128) >> 8), 0, 255);
            const std::uint8_t index = nearest(value[0], value[1], value[2]);
            to[x] = index;
            const PaletteColor& chosen = table[index];
            int error[3] = {value[0] - chosen.red, value[1] - chosen.green, value[2] - chosen.blue};
            if (error[0] * error[0] + error[1] * error[1] + error[2] * error[2] > largeError)
                for (int& e : error)
                    e = e * 3 / 4;
            for (int c = 0; c < 3; ++c) {
                carried[c] = passedOn[0] * error[c];
                next[c - 3 * step] += passedOn[1] * error[c];
                next[c] += passedOn[2] * error[c];
                next[c + 3 * step] += passedOn[3] * error[c];
            }
        }
    }
    return out;
}

} // namespace lumen::photos
