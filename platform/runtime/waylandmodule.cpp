// The Wayland screen module's one entry (runtime/waylandmodule.h).
#include "runtime/waylandmodule.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) lumen::display::Screen*
lumen_open_wayland_screen(const lumen::display::WaylandScreen::Options& options, lumen::Clock& clock,
                          std::string* error)
{
    return lumen::display::WaylandScreen::open(options, clock, error).release();
}

// The module's entry has the type the program calls it by.
static_assert(std::is_same_v<decltype(&lumen_open_wayland_screen), lumen::runtime::OpenWaylandScreen>);
