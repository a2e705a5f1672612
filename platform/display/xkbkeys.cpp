/*
 * Builds an input event from one xkbcommon key press or release. keyEventOf drives the rest:
 * keySymsOf collects the key's symbols, virtualKeyOf picks a code from them by ranges and a table,
 * and modifiersOf and ansiOf supply the modifier bits and the character. Nothing is kept between
 * calls. The xkb_state is read but not updated here, so whether a Shift press already counts
 * itself as held depends on when the caller updates that state.
 */
#include "display/xkbkeys.h"

#include "base/codepage.h"
#include "windows.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <iterator>

namespace lumen::display {

namespace {

struct KeyName {
    std::uint32_t keysym;
    std::uint16_t virtualKey;
};

// Keys whose code does not follow from a range of keysyms.
constexpr KeyName namedKeys[] = {
    {XKB_KEY_BackSpace, VK_BACK},
    {XKB_KEY_Tab, VK_TAB},
    {XKB_KEY_ISO_Left_Tab, VK_TAB},
    {XKB_KEY_Clear, VK_CLEAR},
    {XKB_KEY_Return, VK_RETURN},
    {XKB_KEY_Shift_L, VK_SHIFT},
    {XKB_KEY_Shift_R, VK_SHIFT},
    {XKB_KEY_Control_L, VK_CONTROL},
    {XKB_KEY_Control_R, VK_CONTROL},
    {XKB_KEY_Alt_L, VK_MENU},
    {XKB_KEY_Alt_R, VK_MENU},
    {XKB_KEY_Meta_L, VK_MENU},
    {XKB_KEY_Meta_R, VK_MENU},
    {XKB_KEY_ISO_Level3_Shift, VK_MENU},
    {XKB_KEY_Pause, VK_PAUSE},
    {XKB_KEY_Caps_Lock, VK_CAPITAL},
    {XKB_KEY_Escape, VK_ESCAPE},
    {XKB_KEY_space, VK_SPACE},
    {XKB_KEY_Prior, VK_PRIOR},
    {XKB_KEY_Next, VK_NEXT},
    {XKB_KEY_End, VK_END},
    {XKB_KEY_Home, VK_HOME},
    {XKB_KEY_Left, VK_LEFT},
    {XKB_KEY_Up, VK_UP},
    {XKB_KEY_Right, VK_RIGHT},
    {XKB_KEY_Down, VK_DOWN},
    {XKB_KEY_Print, VK_SNAPSHOT},
    {XKB_KEY_Insert, VK_INSERT},
    {XKB_KEY_Delete, VK_DELETE},
    {XKB_KEY_Num_Lock, VK_NUMLOCK},
    {XKB_KEY_Scroll_Lock, VK_SCROLL},
    // The keypad without NumLock, and its keys that never change.
    {XKB_KEY_KP_Enter, VK_RETURN},
    {XKB_KEY_KP_Space, VK_SPACE},
    {XKB_KEY_KP_Tab, VK_TAB},
    {XKB_KEY_KP_Home, VK_HOME},
    {XKB_KEY_KP_Left, VK_LEFT},
    {XKB_KEY_KP_Up, VK_UP},
    {XKB_KEY_KP_Right, VK_RIGHT},
    {XKB_KEY_KP_Down, VK_DOWN},
    {XKB_KEY_KP_Prior, VK_PRIOR},
    {XKB_KEY_KP_Next, VK_NEXT},
    {XKB_KEY_KP_End, VK_END},
    {XKB_KEY_KP_Begin, VK_CLEAR},
    {XKB_KEY_KP_Insert, VK_INSERT},
    {XKB_KEY_KP_Delete, VK_DELETE},
    {XKB_KEY_KP_Multiply, VK_MULTIPLY},
    {XKB_KEY_KP_Add, VK_ADD},
    {XKB_KEY_KP_Subtract, VK_SUBTRACT},
    {XKB_KEY_KP_Divide, VK_DIVIDE},
    // Punctuation, by either of the symbols on a US keyboard's key.
    {XKB_KEY_semicolon, VK_OEM_1},
    {XKB_KEY_colon, VK_OEM_1},
    {XKB_KEY_equal, VK_OEM_PLUS},
    {XKB_KEY_plus, VK_OEM_PLUS},
    {XKB_KEY_comma, VK_OEM_COMMA},
    {XKB_KEY_less, VK_OEM_COMMA},
    {XKB_KEY_minus, VK_OEM_MINUS},
    {XKB_KEY_underscore, VK_OEM_MINUS},
    {XKB_KEY_period, VK_OEM_PERIOD},
    {XKB_KEY_greater, VK_OEM_PERIOD},
    {XKB_KEY_slash, VK_OEM_2},
    {XKB_KEY_question, VK_OEM_2},
    {XKB_KEY_grave, VK_OEM_3},
    {XKB_KEY_asciitilde, VK_OEM_3},
    {XKB_KEY_bracketleft, VK_OEM_4},
    {XKB_KEY_braceleft, VK_OEM_4},
    {XKB_KEY_backslash, VK_OEM_5},
    {XKB_KEY_bar, VK_OEM_5},
    {XKB_KEY_bracketright, VK_OEM_6},
    {XKB_KEY_braceright, VK_OEM_6},
    {XKB_KEY_apostrophe, VK_OEM_7},
    {XKB_KEY_quotedbl, VK_OEM_7},
};

bool inRange(std::uint32_t sym, std::uint32_t first, std::uint32_t last)
{
    return sym >= first && sym <= last;
}

// The code of one keysym, 0 when it names no key of the platform's.
std::uint16_t codeOf(std::uint32_t sym)
{
    // Letter keys have the codes of the capitals, so 'c' (0x63) gives 'A' + 2 = 0x43, the same as
    // 'C'.
    if (inRange(sym, XKB_KEY_a, XKB_KEY_z))
        return std::uint16_t('A' + (sym - XKB_KEY_a));
    // For capitals and digits the keysym, the ASCII character and the virtual-key code are the
    // same number.
    if (inRange(sym, XKB_KEY_A, XKB_KEY_Z) || inRange(sym, XKB_KEY_0, XKB_KEY_9))
        return std::uint16_t(sym);
    // Both sets of function keys are numbered without gaps, so F5 is VK_F1 + 4.
    if (inRange(sym, XKB_KEY_F1, XKB_KEY_F24))
        return std::uint16_t(VK_F1 + (sym - XKB_KEY_F1));
    // A keysym of 0, which keySymsOf gives for an empty level, is in no range above and not in the
    // table, so it ends as 0 here.
    auto found = std::find_if(std::begin(namedKeys), std::end(namedKeys),
                              [sym](const KeyName& k) { return k.keysym == sym; });
    return found == std::end(namedKeys) ? 0 : found->virtualKey;
}

// The keypad's digits and decimal point count only while they type them.
std::uint16_t numberPadCodeOf(std::uint32_t typed)
{
    if (inRange(typed, XKB_KEY_KP_0, XKB_KEY_KP_9))
        return std::uint16_t(VK_NUMPAD0 + (typed - XKB_KEY_KP_0));
    if (typed == XKB_KEY_KP_Decimal || typed == XKB_KEY_KP_Separator)
        return VK_DECIMAL;
    return 0;
}

} // namespace

std::uint16_t virtualKeyOf(const KeySyms& key)
{
    // The first code that is not 0 wins, so the order matters. With NumLock on, the keypad's 7
    // types KP_7 while its first level is KP_Home; looking at the typed keysym first gives
    // VK_NUMPAD7, where level 1 would give VK_HOME. The typed keysym comes last again for keys
    // whose known symbol lies on neither of the first two levels.
    for (std::uint16_t code : {numberPadCodeOf(key.typed), codeOf(key.level1), codeOf(key.level2), codeOf(key.typed)})
        if (code != 0)
            return code;
    return 0;
}

KeySyms keySymsOf(xkb_keymap* keymap, xkb_state* state, xkb_keycode_t key)
{
    // The layout in effect for this key, so that levels 0 and 1 come from the layout the user is
    // typing in.
    xkb_layout_index_t layout = xkb_state_key_get_layout(state, key);
    auto level = [&](xkb_level_index_t index) -> std::uint32_t {
        const xkb_keysym_t* syms = nullptr;
        int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, index, &syms);
        // A level may hold several keysyms, of which the first is taken, or none, which becomes 0.
        return count > 0 ? syms[0] : 0;
    };
    return {xkb_state_key_get_one_sym(state, key), level(0), level(1)};
}

InputEvent keyEventOf(xkb_keymap* keymap, xkb_state* state, xkb_keycode_t key, bool press)
{
    InputEvent event;
    event.kind = press ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
    // XKB keycodes are the kernel's key codes plus 8: the A key is 38 here and gives scan code 30
    // (0x1E). Below 8 the unsigned subtraction would wrap round, hence the 0.
    event.scanCode = std::uint8_t(key >= 8 ? key - 8 : 0);
    event.modifiers = modifiersOf(state);
    event.virtualKey = virtualKeyOf(keySymsOf(keymap, state, key));
    // Only a press types a character. xkbcommon applies Control to it, so Ctrl+C arrives as 0x03
    // and ansiOf turns it into 0, while Ctrl+H arrives as 0x08 and is kept like Backspace.
    if (press)
        event.ansi = ansiOf(xkb_state_key_get_utf32(state, key));
    return event;
}

std::uint8_t modifiersOf(xkb_state* state)
{
    auto active = [state](const char* name) {
        // The answer is -1 when the keymap has no modifier of that name, which a plain truth test
        // would take as active. Effective covers modifiers held, latched and locked.
        return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    std::uint8_t modifiers = 0;
    if (active(XKB_MOD_NAME_SHIFT))
        modifiers |= ModShift;
    if (active(XKB_MOD_NAME_CTRL))
        modifiers |= ModControl;
    if (active(XKB_MOD_NAME_ALT))
        modifiers |= ModAlt;
    return modifiers;
}

char ansiOf(char32_t typed)
{
    // Tested on the Unicode value, before conversion: code page 1252 has printable characters
    // between 0x80 and 0x9F, such as the euro sign at 0x80, which the same test on the result
    // would throw away.
    bool control = typed < 0x20 || (typed >= 0x7F && typed < 0xA0);
    bool keptControl = typed == 0x08 || typed == 0x09 || typed == 0x0D || typed == 0x1B;
    if (typed == 0 || (control && !keptControl))
        return 0;
    return static_cast<char>(unicodeToAnsi(typed, 0));
}

} // namespace lumen::display
