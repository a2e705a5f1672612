// The headless screen's snapshot writer (display/pngwriter.h), with libpng,
// is a module of the program's (runtime/modules.h), loaded at the first
// snapshot, so that a start that writes none maps no libpng.
#pragma once

#include "base/surface.h"
#include "display/headless.h"
#include "runtime/programnames.h"

#include <array>
#include <filesystem>
#include <string>

namespace lumen::runtime {

// The module's file name, and the one function it gives: display::writePng.
inline constexpr const char* snapshotModuleName = "snapshots.so";
inline constexpr const char* snapshotModuleEntry = "lumen_write_snapshot";
using WriteSnapshot = bool (*)(const Surface& surface, const std::filesystem::path& file, std::string* error,
                               const std::array<Pixel, 256>* palette);

// A snapshot writer through `names`' module, loaded on its first call; it
// writes nothing, with why, when the module cannot be loaded. `names` must
// outlive the writer.
display::HeadlessScreen::SnapshotWriter snapshotModuleWriter(const ProgramNames& names);

} // namespace lumen::runtime
