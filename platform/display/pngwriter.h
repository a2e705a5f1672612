// PNG files of surfaces: the headless screen's snapshots and the tests'
// pictures. The one file of the display that needs libpng: a program
// reaches it through a module (runtime/snapshotmodule.h), loaded only when
// it writes snapshots.
#pragma once

#include "base/surface.h"

#include <array>
#include <filesystem>
#include <string>

namespace lumen::display {

// Writes a surface as a PNG: 8-bit RGB, or with `palette`, a surface of
// palette entries as an indexed PNG with those colours. False and a reason
// when it cannot.
bool writePng(const Surface& surface, const std::filesystem::path& file, std::string* error = nullptr,
              const std::array<Pixel, 256>* palette = nullptr);

} // namespace lumen::display
