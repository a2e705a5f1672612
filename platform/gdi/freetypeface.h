// The font faces FreeType reads: the platform's bitmap fonts (.fon) and
// scalable TrueType fonts. A program that opens its fonts through a module
// of its own (runtime/fontmodule.h) has this code, and FreeType, in the
// module only; the tests and the tools link it directly.
#pragma once

#include "gdi/fontface.h"

#include <filesystem>
#include <memory>
#include <string>

namespace lumen::gdi {

// A FaceOpener: the face of `file` to draw at `pixelSize` (gdi/font.h).
std::unique_ptr<FontFace> openFreeTypeFace(const std::filesystem::path& file, int pixelSize, std::string* error);

} // namespace lumen::gdi
