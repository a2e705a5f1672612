// What an edit field keeps in memory, for the tests that check what it
// leaves there.
#pragma once

#include "windows.h"

#include <span>

namespace lumen::test {

// An edit field's whole text buffer, the bytes past the text included;
// empty for a window that is no edit field.
std::span<const char> editBuffer(HWND hwnd);

} // namespace lumen::test
