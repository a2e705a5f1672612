/*
 * Gives the character a virtual key types under a set of modifiers, or 0 when it types none.
 * Letters and number pad digits are computed from their code ranges, and the other keys are looked
 * up in a constant table. The result depends on the arguments alone, so the caller decides which
 * moment's key state applies.
 */
#include "user/keymap.h"

#include <algorithm>
#include <iterator>

namespace lumen::user {

namespace {

struct KeyCharacters {
    UINT virtualKey;
    char plain;
    char shifted;
    char control; // with Ctrl, Shift or not
};

// The keys besides the letters, with what they type.
constexpr KeyCharacters keys[] = {
    {'0', '0', ')', 0},             {'1', '1', '!', 0},             {'2', '2', '@', 0},
    {'3', '3', '#', 0},             {'4', '4', '$', 0},             {'5', '5', '%', 0},
    {'6', '6', '^', 0},             {'7', '7', '&', 0},             {'8', '8', '*', 0},
    {'9', '9', '(', 0},             {VK_SPACE, ' ', ' ', ' '},      {VK_RETURN, '\r', '\r', '\n'},
    {VK_BACK, '\b', '\b', 0x7F},    {VK_TAB, '\t', '\t', 0},        {VK_ESCAPE, 0x1B, 0x1B, 0x1B},
    {VK_OEM_1, ';', ':', 0},        {VK_OEM_PLUS, '=', '+', 0},     {VK_OEM_COMMA, ',', '<', 0},
    {VK_OEM_MINUS, '-', '_', 0},    {VK_OEM_PERIOD, '.', '>', 0},   {VK_OEM_2, '/', '?', 0},
    {VK_OEM_3, '`', '~', 0},        {VK_OEM_4, '[', '{', 0x1B},     {VK_OEM_5, '\\', '|', 0x1C},
    {VK_OEM_6, ']', '}', 0x1D},     {VK_OEM_7, '\'', '"', 0},       {VK_MULTIPLY, '*', '*', 0},
    {VK_ADD, '+', '+', 0},          {VK_SUBTRACT, '-', '-', 0},     {VK_DECIMAL, '.', '.', 0},
    {VK_DIVIDE, '/', '/', 0},
};

} // namespace

char characterOfKey(UINT virtualKey, KeyModifiers modifiers)
{
    // Tested first, so Ctrl+Alt types nothing for any key, while Alt alone changes nothing.
    if (modifiers.control && modifiers.alt)
        return 0;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // Ctrl with a letter gives its place in the alphabet: Ctrl+C is 'C' - 'A' + 1 = 3,
        // whatever Shift and Caps Lock say.
        if (modifiers.control)
            return char(virtualKey - 'A' + 1);
        // Shift and Caps Lock together cancel out, giving a small letter.
        bool capital = modifiers.shift != modifiers.capsLock;
        return char(capital ? virtualKey : virtualKey - 'A' + 'a');
    }
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9)
        return modifiers.control ? 0 : char('0' + (virtualKey - VK_NUMPAD0));
    auto key = std::find_if(std::begin(keys), std::end(keys),
                            [virtualKey](const KeyCharacters& k) { return k.virtualKey == virtualKey; });
    if (key == std::end(keys))
        return 0;
    // Ctrl wins over Shift, and Caps Lock has no effect on these keys.
    return modifiers.control ? key->control : modifiers.shift ? key->shifted : key->plain;
}

} // namespace lumen::user
