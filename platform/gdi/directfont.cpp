// Font::open with FreeType's faces linked into the program, in a file of
// its own so that a program that opens its fonts through another opener
// never links FreeType (gdi/font.h).
#include "gdi/font.h"

#include "gdi/freetypeface.h"

namespace lumen::gdi {

std::unique_ptr<Font> Font::open(const std::filesystem::path& file, int pixelSize, std::string* error)
{
    return open(openFreeTypeFace, file, pixelSize, error);
}

} // namespace lumen::gdi
