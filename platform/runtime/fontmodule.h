// The font faces' code (gdi/freetypeface.h), with FreeType and the
// libraries it brings, is a module of the program's (runtime/modules.h),
// loaded when the program first opens a font: after its first present, so
// that nothing of it is mapped before the first picture shows.
#pragma once

#include "gdi/fontface.h"
#include "runtime/programnames.h"

#include <filesystem>
#include <memory>
#include <string>

namespace lumen::runtime {

// The module's file name, and the one function it gives: a new face, as
// gdi::openFreeTypeFace opens it.
inline constexpr const char* fontModuleName = "fonts.so";
inline constexpr const char* fontModuleEntry = "lumen_open_font_face";
using OpenFontFace = gdi::FontFace* (*)(const std::filesystem::path& file, int pixelSize, std::string* error);

// A FaceOpener through `names`' module, loaded on its first call; it opens
// nothing, with why, when the module cannot be loaded. `names` must outlive
// the opener.
gdi::FaceOpener fontModuleOpener(const ProgramNames& names);

} // namespace lumen::runtime
