// The program's process entry: reads the host's set-up from the
// environment, opens the screen, and runs the program on it.
#include "base/clock.h"
#include "display/headless.h"
#include "display/x11screen.h"
#include "morvanteResources.h"
#include "runtime/hostconfig.h"
#include "runtime/startup.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

using namespace lumen;

// The failures main reports itself (host settings that cannot be read, an X11 screen that does not
// open, an exception out of the run) each print one line to standard error and return 2; otherwise
// the exit status is what runWinMain returns.
int main(int argc, char** argv)
{
    auto parsed = runtime::readHostConfig([](const char* name) { return std::getenv(name); });
    if (const std::string* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "morvante: %s\n", error->c_str());
        return 2;
    }
    // Refers into `parsed`, which therefore has to stay alive and unchanged for the rest of main.
    const runtime::HostConfig& host = std::get<runtime::HostConfig>(parsed);

    // Declared before the screen, which is built with it, so that the clock is destroyed after the
    // screen.
    RealClock clock;
    std::unique_ptr<display::Screen> screen;
    if (host.display == runtime::DisplayKind::X11) {
        std::string error;
        screen = display::X11Screen::open(nullptr, clock, &error);
        if (!screen) {
            std::fprintf(stderr, "morvante: cannot use the X11 display: %s\n", error.c_str());
            return 2;
        }
    } else {
        auto headless = std::make_unique<display::HeadlessScreen>(host.headlessScreen, clock);
        if (host.snapshots)
            headless->setSnapshotDirectory(*host.snapshots);
        screen = std::move(headless);
    }

    SystemConfig config;
    // A borrowed pointer: `screen` keeps the ownership and, as a local of main, outlives the run.
    config.screen = screen.get();
    config.clock = &clock;
    config.resources = {reinterpret_cast<std::byte*>(morvanteResources), std::size_t(morvanteResourcesSize)};
    config.settingsDirectory = host.settingsDirectory;
    config.helpAvailable = host.helpAvailable;

    runtime::InstanceLock instance;
    try {
        return runtime::runWinMain(config, runtime::joinCommandLine(argc, argv), instance.anotherCopyRunning());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvante: %s\n", e.what());
        return 2;
    }
}
