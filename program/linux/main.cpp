// The program's process entry: keeps secrets out of core files, reads the
// host's set-up from the environment, opens the screen, takes the lock that
// tells whether another copy runs, makes the photo folder's photos for the
// screen, runs the program on it, and tells apart how the run ended. Every
// line it says goes through runtime::Messages: to standard error, and to the
// user's journal or the program's log file. The platform is handed the
// program's names (names.cpp) and its compiled resources (morvanteResources).
//
// Exit codes: what WinMain returned (0 after the saver, 1 after the
// configuration dialog); 2 when the host set-up is wrong, the fonts cannot
// be opened or the display went away; 3 when the screen could not be locked
// for the saver.
#include "base/clock.h"
#include "display/headless.h"
#include "display/x11screen.h"
#include "morvanteResources.h"
#include "runtime/helptopics.h"
#include "runtime/hostconfig.h"
#include "runtime/instancelock.h"
#include "runtime/memoryreserve.h"
#include "runtime/messages.h"
#include "program/linux/names.h"
#include "runtime/fontmodule.h"
#include "runtime/photomodule.h"
#include "runtime/runwinmain.h"
#include "runtime/snapshotmodule.h"
#include "runtime/waylandmodule.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>

#include <sys/prctl.h>
#include <sys/resource.h>

using namespace lumen;

namespace {

constexpr int hostErrorExitCode = 2;
constexpr int lockRefusedExitCode = 3;

// A typed password and the stored form pass through this process's memory:
// a crash must not write them to a core file, and no other process of the
// user may read them through ptrace or /proc.
void forbidCoreDumps()
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

const runtime::ProgramNames& names = program::saverNames();

int endedBy(const display::ScreenFailure& failure, runtime::Messages& messages)
{
    messages.say(failure.reason);
    return failure.kind == display::ScreenFailure::Kind::LockRefused ? lockRefusedExitCode : hostErrorExitCode;
}

} // namespace

int main(int argc, char** argv)
{
    forbidCoreDumps();
    // An X server that ends while the program writes to it is a display that
    // went away (exit code 2, said so), not a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Enough for the password prompt and the check, should the system run
    // out of memory while the saver locks.
    runtime::MemoryReserve reserve(8 << 20);
    const runtime::Environment environment = [](const char* name) { return std::getenv(name); };
    runtime::Messages messages(runtime::Messages::forDesktop(environment, names));
    const std::string commandLine = runtime::joinCommandLine(argc, argv);
    auto parsed = runtime::readHostConfig(environment, names, commandLine);
    if (const std::string* error = std::get_if<std::string>(&parsed)) {
        messages.say(*error);
        return hostErrorExitCode;
    }
    const runtime::HostConfig& host = std::get<runtime::HostConfig>(parsed);

    RealClock clock;
    std::unique_ptr<display::Screen> screen;
    std::string displayName = "headless";
    std::string shownName = "the headless screen";
    if (host.display == runtime::DisplayKind::Wayland) {
        std::string error;
        display::WaylandScreen::Options options;
        options.output = host.waylandOutput;
        options.bitsPerPixel = host.waylandBits;
        options.name = names.product;
        screen = runtime::openWaylandScreen(options, names, clock, &error);
        if (!screen) {
            messages.say("cannot use the Wayland display: " + error);
            return hostErrorExitCode;
        }
        const char* name = std::getenv("WAYLAND_DISPLAY");
        displayName = "wayland_" + runtime::displayKey(name ? name : "wayland-0");
        shownName = std::string("the Wayland display ") + (name ? name : "wayland-0");
    } else if (host.display == runtime::DisplayKind::X11) {
        std::string error;
        display::X11Screen::Options options{nullptr, host.hostWindow, names.command, names.command};
        options.waylandSession = host.waylandSession;
        options.lockInWaylandSession = host.displayChosen;
        options.warn = [&messages](const std::string& line) { messages.say(line); };
        screen = display::X11Screen::open(options, clock, &error);
        if (!screen) {
            messages.say("cannot use the X11 display: " + error + (host.hostWindow ? " (XSCREENSAVER_WINDOW)" : ""));
            return hostErrorExitCode;
        }
        const char* name = std::getenv("DISPLAY");
        displayName = runtime::displayKey(name ? name : "");
        // Copies in host windows of their own (one for each monitor, say)
        // do not stop each other.
        if (host.hostWindow)
            displayName += "_window_" + std::to_string(*host.hostWindow);
        shownName = "the X display " + displayName;
    } else {
        auto headless = std::make_unique<display::HeadlessScreen>(host.headlessScreen, clock);
        if (host.snapshots)
            headless->setSnapshotDirectory(*host.snapshots, names.command, runtime::snapshotModuleWriter(names));
        screen = std::move(headless);
    }

    SystemConfig config;
    config.screen = screen.get();
    config.clock = &clock;
    config.resources = {reinterpret_cast<std::byte*>(morvanteResources), std::size_t(morvanteResourcesSize)};
    config.settingsDirectory = host.settingsDirectory;
    config.helpAvailable = host.helpAvailable;
    config.helpTopics = runtime::findOwnHelpTopics(names);
    config.debugOutput = [&messages](std::string_view line) { messages.say(line); };
    // The fonts' code comes from the font module, loaded when the platform
    // first opens a font, after the first picture shows; fonts that cannot
    // be opened, or a module that cannot be loaded, end the program with
    // why (runWinMain throws).
    config.openFontFace = runtime::fontModuleOpener(names);

    // The photos are made for the screen as it is now: a later change of its
    // size does not make them again. The copy that holds the lock starts
    // making them before any window shows, on worker threads, and each joins
    // the program's photos once it is made. Another copy makes them only if
    // the program counts them, as the configuration dialog does: its saver
    // ends before it looks for a photo, so a second saver makes none.
    // The folder's code comes from the photo module, loaded only now; a
    // module that cannot be loaded leaves the built-in photos, said so.
    runtime::InstanceLock instance(names, displayName);
    std::unique_ptr<kernel::PhotoSource> folder;
    if (host.photoFolder) {
        std::string error;
        folder = runtime::openPhotoFolder(host, screen->format(), names, messages, !instance.anotherCopyRunning(),
                                          &error);
        if (!folder)
            messages.say(names.variable("PHOTOS") + ": " + error + "; showing the built-in photos");
        config.photos = folder.get();
    }

    int result;
    try {
        result = runtime::runWinMain(config, commandLine, instance.anotherCopyRunning());
    } catch (const std::exception& e) {
        messages.say(e.what());
        return hostErrorExitCode;
    }
    if (std::optional<display::ScreenFailure> failure = screen->failure())
        return endedBy(*failure, messages);
    // With another copy running, the saver ends at once with 0; the
    // configuration dialog runs as usual and ends with 1.
    if (instance.anotherCopyRunning() && result == 0)
        messages.say("another copy of the program runs for this user on " + shownName + " (" +
                     instance.path() + "), so the saver does not start");
    return result;
}
