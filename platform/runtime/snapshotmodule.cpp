// The snapshot module's one entry (runtime/snapshotmodule.h).
#include "display/pngwriter.h"
#include "runtime/snapshotmodule.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) bool
lumen_write_snapshot(const lumen::Surface& surface, const std::filesystem::path& file, std::string* error,
                     const std::array<lumen::Pixel, 256>* palette)
{
    return lumen::display::writePng(surface, file, error, palette);
}

// The module's entry has the type the program calls it by.
static_assert(std::is_same_v<decltype(&lumen_write_snapshot), lumen::runtime::WriteSnapshot>);
