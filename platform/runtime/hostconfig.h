// How the host sets the program up: the command line belongs to the
// program, so everything else comes from the environment.
#pragma once

#include "display/screen.h"
#include "runtime/programnames.h"

#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace lumen::runtime {

enum class DisplayKind { X11, Wayland, Headless };

struct HostConfig {
    DisplayKind display = DisplayKind::Headless;
    display::ScreenFormat headlessScreen{1024, 768, 8};
    // The colour depth the Wayland screen shows: 8 (the system palette) or
    // true colour, from the depth of the SCREEN variable where it is set.
    int waylandBits = 24;
    // The Wayland output that is the platform's screen (the OUTPUT
    // variable); none for the first the compositor names.
    std::optional<std::string> waylandOutput;
    std::optional<std::filesystem::path> snapshots;
    std::filesystem::path settingsDirectory;
    bool helpAvailable = true;
    // The X window another program shows its display modules in
    // (XSCREENSAVER_WINDOW): on the X11 display the program shows only
    // inside it.
    std::optional<std::uint32_t> hostWindow;
    // A folder of pictures to show instead of the module's own photos
    // (the product's PHOTOS variable), and where the photos made from them
    // are kept ($XDG_CACHE_HOME, else ~/.cache, and the product's folder
    // there; none when neither can be told, and they are then made at every
    // start).
    std::optional<std::filesystem::path> photoFolder;
    std::optional<std::filesystem::path> photoCache;
    // The session is a Wayland one (WAYLAND_DISPLAY is set, or
    // XDG_SESSION_TYPE is "wayland"), where an X11 grab locks nothing
    // outside Xwayland; and whether the product's DISPLAY variable chose the
    // display, rather than the environment.
    bool waylandSession = false;
    bool displayChosen = false;
};

using Environment = std::function<const char*(const char*)>;

// The configuration, or the one-line reason it cannot be had. The
// product's own variables are named after `names`, and so are its folders.
// `commandLine` (as joinCommandLine makes it) chooses the display where no
// variable does: the saver's command line in a Wayland session shows on
// the Wayland screen, as only the compositor can lock the session; every
// other one on X11 where there is a DISPLAY, else on the headless screen.
std::variant<HostConfig, std::string> readHostConfig(const Environment& env, const ProgramNames& names,
                                                     const std::string& commandLine = {});

// Whether `commandLine` starts the saver: "/s", "-s" or "s" in any case,
// the switches the saver itself knows.
bool startsSaver(const std::string& commandLine);

// "WIDTHxHEIGHTxBITS", each a whole positive number within the platform's
// range; nullopt when malformed.
std::optional<display::ScreenFormat> parseScreenFormat(const std::string& text);

// An X window id as screen-saver hosts write it: decimal, or 0x (or 0X)
// and hexadecimal; nullopt when malformed or past 32 bits.
std::optional<std::uint32_t> parseWindowId(const std::string& text);

// The program's arguments joined by single spaces, otherwise unchanged.
std::string joinCommandLine(int argc, char** argv);

} // namespace lumen::runtime
