// The font module's one entry (runtime/fontmodule.h).
#include "gdi/freetypeface.h"
#include "runtime/fontmodule.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) lumen::gdi::FontFace*
lumen_open_font_face(const std::filesystem::path& file, int pixelSize, std::string* error)
{
    return lumen::gdi::openFreeTypeFace(file, pixelSize, error).release();
}

// The module's entry has the type the program calls it by.
static_assert(std::is_same_v<decltype(&lumen_open_font_face), lumen::runtime::OpenFontFace>);
