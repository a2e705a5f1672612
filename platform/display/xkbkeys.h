// How keys become the platform's key codes and characters.
//
// The desktop screens (X11's and Wayland's) ask xkbcommon what a key means;
// these functions turn the answers (keysyms and Unicode characters) into
// what the platform's keyboard messages carry. They touch no connection to
// a display, so both screens share them.
#pragma once

#include "display/screen.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>

namespace lumen::display {

// What xkbcommon says about one key in the current keyboard state.
struct KeySyms {
    std::uint32_t typed = 0;  // the keysym the key gives with the modifiers held now
    std::uint32_t level1 = 0; // the keysym on the key's first (unshifted) level
    std::uint32_t level2 = 0; // the keysym on its second (shifted) level
};

// The platform's virtual-key code of a key, 0 when it has none. Keys are
// named by their unshifted symbol, so Shift+1 is still the '1' key and both
// 'a' and 'A' are 'A'; a layout whose unshifted symbol means nothing here
// (the digit row of some layouts) falls back to the shifted one. Keypad
// keys give VK_NUMPAD0..9 and VK_DECIMAL while NumLock makes them type
// digits, and the cursor keys they carry otherwise.
std::uint16_t virtualKeyOf(const KeySyms& key);

// What xkbcommon says about key `key` in `state` of `keymap`.
KeySyms keySymsOf(xkb_keymap* keymap, xkb_state* state, xkb_keycode_t key);

// The key press or release of `key` (an XKB keycode) in `state`: its
// virtual key, scan code, modifiers and, for a press, its ANSI character.
InputEvent keyEventOf(xkb_keymap* keymap, xkb_state* state, xkb_keycode_t key, bool press);

// The platform's Modifier bits of what `state` has in effect.
std::uint8_t modifiersOf(xkb_state* state);

struct XkbFree {
    void operator()(xkb_context* p) const { xkb_context_unref(p); }
    void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
    void operator()(xkb_state* p) const { xkb_state_unref(p); }
};

// The ANSI (code page 1252) character of the Unicode character a key types,
// 0 when there is none. Control characters other than Backspace, Tab,
// Enter and Escape count as none.
char ansiOf(char32_t typed);

} // namespace lumen::display
