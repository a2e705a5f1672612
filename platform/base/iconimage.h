// An icon decoded to 32-bit pixels, as the resources hold it and the
// desktop is shown it.
#pragma once

#include <cstdint>
#include <vector>

namespace lumen {

struct IconImage {
    int width = 0;
    int height = 0;
    // Rows top to bottom, 0xAARRGGBB. Alpha is 0 where the icon's AND mask
    // is set (the colour there is kept as the XOR image has it), 0xFF
    // elsewhere; a 32-bit icon that carries any alpha uses its own instead.
    std::vector<std::uint32_t> argb;
};

// Every size one icon resource holds, largest first.
using IconImages = std::vector<IconImage>;

} // namespace lumen
