// The system colours of the platform's standard colour scheme.
#pragma once

#include "base/surface.h"

#include <array>

namespace lumen::gdi {

// The system colours, indexed by COLOR_*.
class SystemColors {
public:
    SystemColors();
    Pixel get(int index) const;

private:
    std::array<Pixel, 21> colors_{};
};

} // namespace lumen::gdi
