// The program's modules: the parts of it that only some starts need, each
// in a file of its own with one entry, loaded when first needed so that a
// start that does not need one maps none of its libraries:
//   photos.so    the photo folder (runtime/photomodule.h);
//   wayland.so   the Wayland screen (runtime/waylandmodule.h);
//   fonts.so     the font faces (runtime/fontmodule.h);
//   snapshots.so the headless screen's snapshots (runtime/snapshotmodule.h).
// A module is found relative to the program's own file, which
// /proc/self/exe names, never through a path the environment or the
// working directory could change: in the product's folder of the library
// directory beside the program's bin directory when installed
// (../lib/PRODUCT), else in lib/PRODUCT beside it (the build tree), PRODUCT
// being the product's name the program hands down (runtime/programnames.h).
#pragma once

#include "runtime/programnames.h"

#include <string>

namespace lumen::runtime {

// Loads `names`' module `file` (once; it stays loaded while the program
// runs) and finds its function `entry`: nothing, with why in `error`, when
// either cannot be had.
void* moduleEntry(const ProgramNames& names, const std::string& file, const char* entry, std::string* error);

} // namespace lumen::runtime
