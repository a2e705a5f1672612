/*
 * Turns the events of one wl_seat into InputEvents for a Sink. The capabilities event decides when
 * the keyboard and pointer objects are made and released, and their listeners call back into the
 * Seat passed as user data. key() reports nothing until a keymap has given a state_, while pointer
 * events pass without one, with no modifiers. Repeat has no timer of its own: key() arms it,
 * repeatDue() tells when to wake, and repeat() must then be called. Key and button events carry
 * the position last stored by motion().
 */
#include "display/waylandseat.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace lumen::display {

namespace {

// The version whose events every listener below handles.
constexpr std::uint32_t seatVersion = 7;

} // namespace

// The listeners carry every event of the versions bound, even those the
// screen needs nothing of: a compositor may send any of them.
struct SeatEvents {
    static Seat& of(void* data) { return *static_cast<Seat*>(data); }

    static constexpr wl_seat_listener seat = {
        .capabilities = [](void* data, wl_seat*, std::uint32_t caps) { of(data).capabilities(caps); },
        .name = [](void*, wl_seat*, const char*) {},
    };

    static constexpr wl_keyboard_listener keyboard = {
        .keymap = [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                     std::uint32_t size) { of(data).keymap(format, fd, size); },
        .enter = [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
        .leave = [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) { of(data).stopRepeat(); },
        .key = [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                  std::uint32_t state) { of(data).key(key, state == WL_KEYBOARD_KEY_STATE_PRESSED); },
        .modifiers =
            [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
               std::uint32_t locked, std::uint32_t group) {
                // Modifiers that arrive before a usable keymap are dropped. The compositor sends
                // one effective group, passed as the locked layout with the depressed and latched
                // layouts at 0.
                Seat& s = of(data);
                if (s.state_)
                    xkb_state_update_mask(s.state_.get(), depressed, latched, locked, 0, 0, group);
            },
        .repeat_info =
            [](void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
                of(data).repeatRate_ = std::max(0, rate);
                of(data).repeatDelay_ = std::max(0, delay);
            },
    };

    static constexpr wl_pointer_listener pointer = {
        .enter =
            [](void* data, wl_pointer* p, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
                Seat& s = of(data);
                // The surface is stored first because motion() ignores positions without one.
                // Entering brings a position of its own, reported as a Motion after the sink has
                // the serial.
                s.pointerSurface_ = surface;
                s.sink_.pointerEntered(p, serial);
                s.motion(x, y);
            },
        .leave = [](void* data, wl_pointer*, std::uint32_t, wl_surface*) { of(data).pointerSurface_ = nullptr; },
        .motion = [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) { of(data).motion(x, y); },
        .button = [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                     std::uint32_t state) { of(data).button(button, state == WL_POINTER_BUTTON_STATE_PRESSED); },
        .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
        .frame = [](void*, wl_pointer*) {},
        .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
        .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
        .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
        .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    };
};

Seat::Seat(wl_registry* registry, std::uint32_t global, std::uint32_t version, xkb_context* context, Sink& sink,
           Clock& clock)
    : global_(global),
      seat_(static_cast<wl_seat*>(wl_registry_bind(registry, global, &wl_seat_interface, std::min(version, seatVersion)))),
      context_(context), sink_(sink), clock_(clock)
{
    wl_seat_add_listener(seat_, &SeatEvents::seat, this);
}

Seat::~Seat()
{
    // The keyboard and pointer go first, by the same path as a lost capability, while seat_ can
    // still be asked its version.
    capabilities(0);
    if (wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION)
        wl_seat_release(seat_);
    else
        wl_seat_destroy(seat_);
}

void Seat::capabilities(std::uint32_t caps)
{
    // Keyboard and pointer gained their release requests in the same version, 3, so one test
    // serves both; on an older seat the proxy is only destroyed locally.
    const bool release = wl_seat_get_version(seat_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION;
    // The event carries the full set each time, so an object is made only when there is none yet
    // and released only when its bit is gone.
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &SeatEvents::keyboard, this);
    } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard_) {
        release ? wl_keyboard_release(keyboard_) : wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
        stopRepeat();
    }
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &SeatEvents::pointer, this);
    } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && pointer_) {
        release ? wl_pointer_release(pointer_) : wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
        // No leave event comes through a released pointer, so the surface is forgotten here.
        pointerSurface_ = nullptr;
    }
}

void Seat::keymap(std::uint32_t format, int fd, std::uint32_t size)
{
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        // From version 7 on a shared mapping may fail, hence the private one.
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            // The keymap is text ending in a NUL.
            std::unique_ptr<xkb_keymap, XkbFree> keymap(xkb_keymap_new_from_buffer(
                context_, static_cast<const char*>(map), size - 1, XKB_KEYMAP_FORMAT_TEXT_V1,
                XKB_KEYMAP_COMPILE_NO_FLAGS));
            munmap(map, size);
            if (keymap) {
                std::unique_ptr<xkb_state, XkbFree> state(xkb_state_new(keymap.get()));
                if (state) {
                    // The pair is replaced only once both exist, so a keymap that does not compile
                    // leaves the old keymap and state in use.
                    keymap_ = std::move(keymap);
                    state_ = std::move(state);
                }
            }
        }
    }
    // The descriptor is ours to close whatever the format. The repeat ends too, since the held
    // keycode may mean another key under a new keymap.
    close(fd);
    stopRepeat();
}

InputEvent Seat::keyEvent(xkb_keycode_t key, bool press, bool repeat)
{
    InputEvent event = keyEventOf(keymap_.get(), state_.get(), key, press);
    event.repeat = repeat;
    event.position = pointerAt_;
    event.time = clock_.now();
    return event;
}

void Seat::key(std::uint32_t evdevKey, bool press)
{
    if (!state_)
        return;
    // XKB keycodes are the kernel's plus 8.
    xkb_keycode_t key = evdevKey + 8;
    sink_.input(keyEvent(key, press, false));
    // The newest repeating key takes over the repeat. Pressing a key that does not repeat leaves
    // it running, and so does releasing a key other than repeatKey_.
    if (press && repeatRate_ > 0 && xkb_keymap_key_repeats(keymap_.get(), key)) {
        repeatKey_ = key;
        nextRepeat_ = clock_.now() + Tick(repeatDelay_);
    } else if (!press && repeatKey_ == key) {
        stopRepeat();
    }
}

std::optional<Tick> Seat::repeatDue() const
{
    return repeatKey_ ? std::optional<Tick>(nextRepeat_) : std::nullopt;
}

void Seat::repeat(Tick now)
{
    if (!repeatKey_ || !state_ || repeatRate_ <= 0)
        return;
    // At 25 keys a second the interval is 1000 / 25 = 40 ms; a rate above 1000 divides to 0 and is
    // raised to 1.
    const Tick interval = std::max<Tick>(1, Tick(1000 / repeatRate_));
    // A program that slept through several repeats hears one: the key
    // is still held, not typed many times at once.
    if (now >= nextRepeat_) {
        sink_.input(keyEvent(*repeatKey_, true, true));
        // Due at 1000 and called at 1010 with an interval of 40, the next is 1040, which keeps the
        // beat; called at 1500 it is 1501, so the next is always later than now.
        nextRepeat_ = std::max(nextRepeat_ + interval, now + 1);
    }
}

void Seat::motion(wl_fixed_t x, wl_fixed_t y)
{
    if (!pointerSurface_)
        return;
    std::optional<Point> at = sink_.toPlatform(pointerSurface_, wl_fixed_to_double(x), wl_fixed_to_double(y));
    if (!at)
        return;
    // A position the sink cannot place returns above and leaves the old one for later key and
    // button events.
    pointerAt_ = *at;
    InputEvent event;
    event.kind = InputEvent::Kind::Motion;
    event.position = pointerAt_;
    event.modifiers = state_ ? modifiersOf(state_.get()) : 0;
    event.time = clock_.now();
    sink_.input(event);
}

void Seat::button(std::uint32_t code, bool press)
{
    std::optional<MouseButton> button;
    switch (code) {
    case BTN_LEFT: button = MouseButton::Left; break;
    case BTN_RIGHT: button = MouseButton::Right; break;
    case BTN_MIDDLE: button = MouseButton::Middle; break;
    // Other buttons, such as the side ones, produce no event.
    default: return;
    }
    InputEvent event;
    event.kind = press ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
    event.button = *button;
    event.position = pointerAt_;
    event.modifiers = state_ ? modifiersOf(state_.get()) : 0;
    event.time = clock_.now();
    sink_.input(event);
}

} // namespace lumen::display
