// The running platform: one object that owns every service the program
// calls, created by the start-up code (or a test) before the program runs
// and destroyed after it returns; there is exactly one while the program
// runs. The rest of the platform reaches its services through
// base/services.h.
#pragma once

#include "base/clock.h"
#include "gdi/fontface.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace lumen::display {
class Screen;
}
namespace lumen::kernel {
class Kernel;
class PhotoSource;
}
namespace lumen::user {
class User;
}
namespace lumen::gdi {
class Gdi;
}

namespace lumen {

struct SystemConfig {
    display::Screen* screen = nullptr;   // not owned
    Clock* clock = nullptr;              // not owned
    std::span<std::byte> resources;      // the module's compiled resources, writable
    std::filesystem::path settingsDirectory;
    bool helpAvailable = true;           // whether WinHelp can start the help viewer
    std::filesystem::path helpTopics;    // the program's help topics; none when empty
    // Photos that stand in for the module's (bitmaps 301 on), not owned;
    // the module's own photos when there are none.
    kernel::PhotoSource* photos = nullptr;
    // Where the program's debug output (OutputDebugString) goes, one line a
    // call; nowhere when empty.
    std::function<void(std::string_view)> debugOutput;
    // Opens the faces of the platform's fonts: gdi::openFreeTypeFace, or
    // the program's font module (runtime/fontmodule.h). Required.
    gdi::FaceOpener openFontFace;
};

class System {
public:
    explicit System(const SystemConfig& config);
    ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    Clock& clock() { return *clock_; }
    display::Screen& screen() { return *screen_; }
    kernel::Kernel& kernel() { return *kernel_; }
    user::User& user() { return *user_; }
    gdi::Gdi& gdi() { return *gdi_; }

private:
    Clock* clock_;
    display::Screen* screen_;
    std::unique_ptr<kernel::Kernel> kernel_;
    std::unique_ptr<gdi::Gdi> gdi_;
    std::unique_ptr<user::User> user_;
};

} // namespace lumen
