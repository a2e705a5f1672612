/*
 * Turns the X server's key events into the platform's input events, using a keymap and a state
 * object that xkbcommon builds from the server's core keyboard. Creation checks the extension and
 * the device and subscribes to XKB events, but leaves the keymap unread until readKeymap. From
 * then on state events update the modifiers and groups, map events rebuild keymap and state
 * together, and translate reads both, so it must not run before readKeymap has succeeded.
 */
#include "display/x11keyboard.h"

#include "display/x11reply.h"

// The XKB protocol header names a structure member after a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>

namespace lumen::display {

namespace {

// The fields every XKB event starts with.
struct XkbEventHeader {
    std::uint8_t responseType;
    std::uint8_t xkbType;
    std::uint16_t sequence;
    xcb_timestamp_t time;
    std::uint8_t deviceId;
};

} // namespace

// Bits with no platform counterpart, such as Lock, Mod2 and the pointer buttons, are dropped:
// Control with Mod2 (0x14) gives ModControl alone.
std::uint8_t modifiersOf(std::uint16_t state)
{
    std::uint8_t modifiers = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        modifiers |= ModShift;
    if (state & XCB_MOD_MASK_CONTROL)
        modifiers |= ModControl;
    if (state & XCB_MOD_MASK_1)
        modifiers |= ModAlt;
    return modifiers;
}

std::unique_ptr<Keyboard> Keyboard::create(xcb_connection_t* c, std::string* error)
{
    // The extension's version and the core keyboard's device are asked
    // together, as xkb_x11_setup_xkb_extension and
    // xkb_x11_get_core_keyboard_device_id would ask one after the other.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!extension || !extension->present) {
        *error = "the X server has no usable XKB extension";
        return nullptr;
    }
    xcb_xkb_use_extension_cookie_t use =
        xcb_xkb_use_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION);
    xcb_xkb_get_device_info_cookie_t info =
        xcb_xkb_get_device_info(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0, 0);
    // Both answers are collected before either is judged, so an early return leaves no reply
    // waiting in the connection.
    Reply<xcb_xkb_use_extension_reply_t> used(xcb_xkb_use_extension_reply(c, use, nullptr));
    xcb_generic_error_t* failure = nullptr;
    Reply<xcb_xkb_get_device_info_reply_t> deviceInfo(xcb_xkb_get_device_info_reply(c, info, &failure));
    std::free(failure);
    if (!used || !used->supported) {
        *error = "the X server has no usable XKB extension";
        return nullptr;
    }
    // A missing answer becomes -1, which the test below tells apart from real device ids, as those
    // are not negative.
    std::int32_t device = deviceInfo ? deviceInfo->deviceID : -1;
    if (device < 0) {
        *error = "the X server has no core keyboard";
        return nullptr;
    }
    std::unique_ptr<Keyboard> keyboard(new Keyboard(c, device, extension->first_event));
    if (!keyboard->context_) {
        *error = "cannot start xkbcommon";
        return nullptr;
    }
    // Selected before the keymap is read: a change of keymap meanwhile reads
    // it again, and each state event carries the whole state, so those that
    // wait in the connection leave the keyboard as the server last saw it.
    keyboard->selectEvents();
    keyboard->detectRepeats();
    return keyboard;
}

// A failed read leaves keymap_ empty, so the next call tries again; a map event handled earlier
// may already have filled it.
bool Keyboard::readKeymap() { return keymap_ || reload(); }

void Keyboard::handle(const xcb_generic_event_t& event)
{
    // XKB events share one response type, the one owns() compares, so the kind has to be read from
    // xkbType.
    const auto& header = reinterpret_cast<const XkbEventHeader&>(event);
    if (header.deviceId != device_)
        return;
    switch (header.xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
        reload();
        break;
    case XCB_XKB_STATE_NOTIFY: {
        // Before the first keymap there is nothing to update, and the event can be dropped because
        // reload() fetches the whole state from the server.
        if (!state_)
            break;
        const auto& s = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
        // The server's masks replace the old ones outright, so key presses are not fed into state_
        // as well.
        xkb_state_update_mask(state_.get(), s.baseMods, s.latchedMods, s.lockedMods, xkb_layout_index_t(s.baseGroup),
                              xkb_layout_index_t(s.latchedGroup), xkb_layout_index_t(s.lockedGroup));
        break;
    }
    default:
        break;
    }
}

InputEvent Keyboard::translate(const xcb_key_press_event_t& e, bool press, Tick now)
{
    xkb_keycode_t key = e.detail;
    InputEvent event;
    event.kind = press ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
    // In root coordinates; the screen overwrites this with the platform's own.
    event.position = {e.root_x, e.root_y};
    // X keycodes start at 8, so keycode 38 gives scan code 30; anything lower gives 0 instead of
    // wrapping round.
    event.scanCode = std::uint8_t(key >= 8 ? key - 8 : 0);
    event.virtualKey = virtualKeyOf(keySymsOf(keymap_.get(), state_.get(), key));
    event.modifiers = modifiersOf(e.state);
    if (press)
        event.ansi = ansiOf(xkb_state_key_get_utf32(state_.get(), key));
    // Tested before the key is marked: press, press, release gives repeat false, true, false. The
    // key's range of 0 to 255 fits the 256 bits.
    event.repeat = press && down_.test(key);
    down_.set(key, press);
    event.time = now;
    return event;
}

Keyboard::Keyboard(xcb_connection_t* c, std::int32_t device, std::uint8_t firstEvent)
    : c_(c), device_(device), firstEvent_(firstEvent), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS))
{
}

// Builds both objects in locals and stores them only when both exist, so a failure keeps the
// previous matching pair in use.
bool Keyboard::reload()
{
    std::unique_ptr<xkb_keymap, XkbFree> keymap(
        xkb_x11_keymap_new_from_device(context_.get(), c_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return false;
    std::unique_ptr<xkb_state, XkbFree> state(xkb_x11_state_new_from_device(keymap.get(), c_, device_));
    if (!state)
        return false;
    keymap_ = std::move(keymap);
    state_ = std::move(state);
    return true;
}

void Keyboard::selectEvents()
{
    constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
        | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
        | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS
        | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    // The same six parts that handle() passes to xkb_state_update_mask; without one of them, a
    // change in that part alone would send no event.
    constexpr std::uint16_t stateParts = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH
        | XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH
        | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = stateParts;
    details.stateDetails = stateParts;
    xcb_xkb_select_events_aux(c_, xcb_xkb_device_spec_t(device_), events, 0, 0, mapParts, mapParts, &details);
}

// Asked without waiting for the answer, which says nothing the keyboard needs.
void Keyboard::detectRepeats()
{
    constexpr std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_discard_reply(c_, xcb_xkb_per_client_flags(c_, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0).sequence);
}

} // namespace lumen::display
