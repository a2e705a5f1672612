// One seat of the compositor (wl_seat): its keyboard, read through
// xkbcommon with the keymap the compositor sends, and its pointer. Keys
// become the same InputEvents as on the X11 screen (xkbkeys.h); a held
// key repeats at the rate and after the delay the compositor asks for,
// made by the program (repeatDue() tells when the next one is due). A
// seat's keyboard and pointer come and go with its capabilities.
#pragma once

#include "base/clock.h"
#include "display/screen.h"
#include "display/xkbkeys.h"

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace lumen::display {

class Seat {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void input(const InputEvent& event) = 0;
        // Where point (x, y) of `surface` (in its own coordinates) lies on
        // the platform's screen; nullopt for no surface of the screen's.
        virtual std::optional<Point> toPlatform(wl_surface* surface, double x, double y) = 0;
        // The pointer came over one of the screen's surfaces: its cursor
        // is to be set with `serial`.
        virtual void pointerEntered(wl_pointer* pointer, std::uint32_t serial) = 0;
    };

    Seat(wl_registry* registry, std::uint32_t global, std::uint32_t version, xkb_context* context, Sink& sink,
         Clock& clock);
    ~Seat();
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;

    std::uint32_t global() const { return global_; }
    wl_pointer* pointer() const { return pointer_; }
    // When the held key is to repeat next, if one is held.
    std::optional<Tick> repeatDue() const;
    // Every repeat due by `now` goes to the sink.
    void repeat(Tick now);

private:
    friend struct SeatEvents;
    void capabilities(std::uint32_t caps);
    void keymap(std::uint32_t format, int fd, std::uint32_t size);
    void key(std::uint32_t key, bool press);
    void motion(wl_fixed_t x, wl_fixed_t y);
    void button(std::uint32_t button, bool press);
    void stopRepeat() { repeatKey_.reset(); }
    InputEvent keyEvent(xkb_keycode_t key, bool press, bool repeat);

    std::uint32_t global_;
    wl_seat* seat_;
    xkb_context* context_;
    Sink& sink_;
    Clock& clock_;
    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    std::unique_ptr<xkb_keymap, XkbFree> keymap_;
    std::unique_ptr<xkb_state, XkbFree> state_;
    wl_surface* pointerSurface_ = nullptr;
    Point pointerAt_;
    // Key repeat as the compositor asks for it: keys a second (0: none),
    // and the delay in milliseconds before the first.
    std::int32_t repeatRate_ = 25;
    std::int32_t repeatDelay_ = 600;
    std::optional<xkb_keycode_t> repeatKey_;
    Tick nextRepeat_ = 0;
};

} // namespace lumen::display
