// Colour reduction: a table of 256 colours made for one picture by
// libimagequant, and the picture dithered onto it by error diffusion
// (dithering.h). The 20 static colours of a
// 256-colour screen are fixed entries of the table, each at its own place in
// the system palette (0 to 9 and 246 to 255), and the 236 entries between
// them are the picture's own, so that an 8-bit screen can show every one of
// them at once. Entries the picture does not need are black.
#pragma once

#include "photos/picture.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lumen::photos {

struct PaletteColor {
    std::uint8_t red = 0, green = 0, blue = 0;

    friend bool operator==(const PaletteColor&, const PaletteColor&) = default;
};

struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::array<PaletteColor, 256> palette{};
    std::vector<std::uint8_t> indices; // width * height, rows top to bottom
};

// Every pixel of `picture` must be opaque.
OrRefusal<IndexedPicture> quantize(const Picture& picture);

// libimagequant spreads its work over OpenMP threads, as many as there are
// cores unless told otherwise. A thread that quantises beside others sets
// its share here (at least one), so that all of them together keep to the
// cores; it holds for the quantising this thread does from then on.
void limitQuantizerThreads(unsigned threads);

} // namespace lumen::photos
