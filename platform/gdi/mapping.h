// How a device context's logical coordinates become device coordinates:
// the mapping mode, the window and viewport origins and extents.
#pragma once

#include "base/geometry.h"

namespace lumen::gdi {

struct Mapping {
    int mode = 1; // MM_TEXT
    Point windowOrg;
    Point viewportOrg;
    Size windowExt{1, 1};
    Size viewportExt{1, 1};

    Point toDevice(Point p) const;
    int toDeviceX(int x) const;
    int toDeviceY(int y) const;
};

} // namespace lumen::gdi
