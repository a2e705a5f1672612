// The text of a dialog's control, as a string.
#pragma once

#include "windows.h"

#include <string>

namespace lumen::test {

inline std::string dialogItemText(HWND dialog, int id)
{
    char text[256] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

} // namespace lumen::test
