#include "photos/dithering.h"

#include <algorithm>
#include <limits>

namespace lumen::photos {

namespace {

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
    constexpr int nowhere = 10000; // its squares still add up within an int
    fours_.resize((entries_.size() + 3) / 4, Four{{nowhere, nowhere, nowhere, nowhere},
                                                  {nowhere, nowhere, nowhere, nowhere},
                                                  {nowhere, nowhere, nowhere, nowhere}});
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        fours_[i / 4].red[i % 4] = entries_[i].red;
        fours_[i / 4].green[i % 4] = entries_[i].green;
        fours_[i / 4].blue[i % 4] = entries_[i].blue;
    }
    fromCell_.resize(fours_.size() * 4);
}

void NearestEntry::fill(unsigned cell)
{
    constexpr int width = 1 << cellShift;
    constexpr unsigned mask = (1u << cellBits) - 1;
    const Lanes low[3] = {Lanes{} + (int(cell >> (2 * cellBits) & mask) << cellShift),
                          Lanes{} + (int(cell >> cellBits & mask) << cellShift),
                          Lanes{} + (int(cell & mask) << cellShift)};
    // For each entry, the squared distances from the nearest and the
    // farthest colour of the cell. No colour in the cell lies farther than
    // `limit` from its nearest entry; an entry no part of the cell comes
    // within `limit` of is never the nearest there.
    Lanes limits = Lanes{} + std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < fours_.size(); ++i) {
        const Lanes* channels[3] = {&fours_[i].red, &fours_[i].green, &fours_[i].blue};
        Lanes nearest{}, farthest{};
        for (int c = 0; c < 3; ++c) {
            const Lanes below = low[c] - *channels[c];                 // > 0: the entry lies below the cell
            const Lanes above = *channels[c] - (low[c] + (width - 1)); // > 0: above it
            const Lanes outside = below > 0 ? below : (above > 0 ? above : Lanes{});
            nearest += outside * outside;
            farthest += below * below > above * above ? below * below : above * above;
        }
        limits = farthest < limits ? farthest : limits;
        for (int k = 0; k < 4; ++k)
            fromCell_[i * 4 + std::size_t(k)] = nearest[k];
    }
    const int limit = std::min(std::min(limits[0], limits[1]), std::min(limits[2], limits[3]));
    // The entries kept, nearest to the cell first.
    Cell& c = cells_[cell];
    c.first = std::uint32_t(candidates_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (fromCell_[i] <= limit) {
            Candidate kept = entries_[i];
            kept.fromCell = fromCell_[i];
            candidates_.push_back(kept);
            auto at = candidates_.end() - 1;
            for (; at != candidates_.begin() + c.first && (at - 1)->fromCell > kept.fromCell; --at)
                *at = *(at - 1);
            *at = kept;
        }
    c.count = std::uint32_t(candidates_.size() - c.first);
}

std::vector<std::uint8_t> diffuseOnto(const Picture& picture, const std::array<PaletteColor, 256>& table,
                                      std::span<const std::uint8_t> usable)
{
    // Red, green, blue and one unused channel, taken in one step.
    typedef int Channels __attribute__((vector_size(16)));
    NearestEntry nearest(table, usable);
    std::array<Channels, 256> colours;
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = Channels{table[i].red, table[i].green, table[i].blue, 0};
    const int width = picture.width;
    std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(picture.height));
    // The errors carried into this row and the next, in 256ths, with one
    // pixel to spare at either end.
    std::vector<Channels> here(std::size_t(width) + 2), below(here.size());
    for (int y = 0; y < picture.height; ++y) {
        std::swap(here, below);
        std::fill(below.begin(), below.end(), Channels{});
        const int step = y % 2 == 0 ? 1 : -1;
        const std::uint8_t* from = picture.pixel(0, y);
        std::uint8_t* to = out.data() + std::size_t(y) * std::size_t(width);
        Channels carried{};
        for (int n = 0, x = step > 0 ? 0 : width - 1; n < width; ++n, x += step) {
            const std::uint8_t* px = from + std::size_t(x) * 4;
            Channels value = Channels{px[0], px[1], px[2], 0} + ((here[std::size_t(x + 1)] + carried + 128) >> 8);
            value = value < 0 ? Channels{} : value;
            value = value > 255 ? Channels{} + 255 : value;
            const std::uint8_t index = nearest(value[0], value[1], value[2]);
            to[x] = index;
            Channels error = value - colours[index];
            const Channels squares = error * error;
            if (squares[0] + squares[1] + squares[2] > largeError)
                error = error * 3 / 4;
            carried = passedOn[0] * error;
            Channels* next = below.data() + std::size_t(x + 1);
            next[-step] += passedOn[1] * error;
            next[0] += passedOn[2] * error;
            next[step] += passedOn[3] * error;
        }
    }
    return out;
}

} // namespace lumen::photos
