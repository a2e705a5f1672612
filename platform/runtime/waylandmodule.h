// The Wayland screen (display/waylandscreen.h), with libwayland-client and
// the protocols' code, is a module of the program's (runtime/modules.h),
// loaded only when the program shows on a Wayland display.
#pragma once

#include "base/clock.h"
#include "display/screen.h"
#include "display/waylandscreen.h"
#include "runtime/programnames.h"

#include <memory>
#include <string>

namespace lumen::runtime {

// The module's file name, and the one function it gives: a new
// WaylandScreen, as WaylandScreen::open makes it.
inline constexpr const char* waylandModuleName = "wayland.so";
inline constexpr const char* waylandModuleEntry = "lumen_open_wayland_screen";
using OpenWaylandScreen = display::Screen* (*)(const display::WaylandScreen::Options& options, Clock& clock,
                                               std::string* error);

// WaylandScreen::open through `names`' module, loaded on the first call;
// nothing, with why in `error`, when the module cannot be loaded or there
// is no such screen.
std::unique_ptr<display::Screen> openWaylandScreen(const display::WaylandScreen::Options& options,
                                                   const ProgramNames& names, Clock& clock, std::string* error);

} // namespace lumen::runtime
