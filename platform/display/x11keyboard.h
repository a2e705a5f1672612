// The core keyboard of the X display, as the platform's key messages need it.
//
// xkbcommon reads the keymap from the server and keeps the keyboard's state
// (modifiers, groups) from the server's XKB events, so that a key press
// becomes the virtual key, scan code and ANSI character the platform
// expects, whatever layout the desktop uses. Auto-repeat is made detectable,
// so that a held key gives repeated presses marked as repeats.
#pragma once

#include "display/screen.h"
#include "display/xkbkeys.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

namespace lumen::display {

// The platform's Modifier bits of the modifier state in an X event.
std::uint8_t modifiersOf(std::uint16_t state);

// The core keyboard as xkbcommon sees it, kept up to date from the
// server's XKB events.
class Keyboard {
public:
    // nullptr, and the reason in `error`, when the server has no usable XKB
    // extension or no core keyboard. The keymap is not read yet: that takes
    // several round trips, which the program's first picture need not wait
    // for, since no key is translated before the screen is next asked for
    // input (keys pressed meanwhile wait in the connection).
    static std::unique_ptr<Keyboard> create(xcb_connection_t* c, std::string* error);

    // Reads the keymap and the keyboard's state when they have not been read
    // yet; false when the server does not give them.
    bool readKeymap();

    // Whether `event` is one of the XKB extension's events.
    bool owns(const xcb_generic_event_t& event) const { return (event.response_type & 0x7F) == firstEvent_; }
    // An XKB event: a new keymap or a new keyboard state.
    void handle(const xcb_generic_event_t& event);

    // A key press or release, after readKeymap; `now` is the event's time.
    InputEvent translate(const xcb_key_press_event_t& e, bool press, Tick now);

private:
    Keyboard(xcb_connection_t* c, std::int32_t device, std::uint8_t firstEvent);

    bool reload();
    void selectEvents();
    // Holding a key then gives repeated presses without releases between.
    void detectRepeats();

    xcb_connection_t* c_;
    std::int32_t device_;
    std::uint8_t firstEvent_;
    std::unique_ptr<xkb_context, XkbFree> context_;
    std::unique_ptr<xkb_keymap, XkbFree> keymap_;
    std::unique_ptr<xkb_state, XkbFree> state_;
    std::bitset<256> down_;
};

} // namespace lumen::display
