// The running platform's services, as the period API functions reach them:
// the window system, the graphics, the kernel, the screen beneath and the
// clock. There is one of each while the program runs (the runtime's System
// owns them); a call with none running is a logic error.
//
// Only names are declared here, so that any part of the platform can reach
// another part's service without including the runtime that puts them
// together.
#pragma once

namespace lumen {
class Clock;
}
namespace lumen::display {
class Screen;
}
namespace lumen::kernel {
class Kernel;
}
namespace lumen::gdi {
class Gdi;
}
namespace lumen::user {
class User;
class WindowManager;
}

namespace lumen::services {

Clock& clock();
display::Screen& screen();
kernel::Kernel& kernel();
gdi::Gdi& gdi();
user::User& user();
user::WindowManager& windows(); // the window system's windows

} // namespace lumen::services
