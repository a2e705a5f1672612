// The key a test types a character with.
#pragma once

#include "windows.h"

#include "display/screen.h"

namespace lumen::test {

struct Keystroke {
    WORD virtualKey = 0;
    std::uint8_t modifiers = 0;
};

// Letters and digits on their own keys (capitals with Shift), the space
// bar, and for any other character a key that types it.
inline Keystroke keystrokeFor(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z')
        return {WORD(u - 'a' + 'A'), 0};
    if (u >= 'A' && u <= 'Z')
        return {u, display::ModShift};
    if (u >= '0' && u <= '9')
        return {u, 0};
    if (u == ' ')
        return {VK_SPACE, 0};
    return {VK_OEM_2, 0};
}

} // namespace lumen::test
