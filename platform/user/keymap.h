// The characters the keys type on the platform's own keyboard layout (the
// United States one): what TranslateMessage makes of a key-down that no
// keyboard typed, such as one a program posts, from its virtual key and the
// keyboard state the program sees (GetKeyState). A key that a keyboard did
// type keeps the character the screen's layout gave it.
#pragma once

#include "windows.h"

namespace lumen::user {

struct KeyModifiers {
    bool shift = false;
    bool capsLock = false; // toggled on
    bool control = false;
    bool alt = false;
};

// The character `virtualKey` types with `modifiers`, 0 when it types none.
// Caps Lock turns letters only; Ctrl makes the control characters (Ctrl+A
// is 1, Ctrl+[ is Escape, Ctrl+Enter a line feed); Ctrl and Alt together
// type nothing.
char characterOfKey(UINT virtualKey, KeyModifiers modifiers);

} // namespace lumen::user
