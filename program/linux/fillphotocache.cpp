// lumenfolio-photos: makes the photos of a photo folder ahead of time and
// keeps them in the photo cache, as the program does at its first start
// with LUMENFOLIO_PHOTOS, so that even that start is quick.
//
//   lumenfolio-photos [--screen WIDTHxHEIGHT] FOLDER
//
// The photos are made for the screen the program would show on (the X
// display in DISPLAY, else the headless screen of LUMENFOLIO_SCREEN) unless
// --screen names another size. The cache directory is the program's:
// $XDG_CACHE_HOME/lumenfolio, else ~/.cache/lumenfolio.
//
// Exit codes: 0 when the folder gave at least one photo, 1 when it gave
// none, 2 for a wrong command line or set-up.
#include "base/clock.h"
#include "display/x11screen.h"
#include "runtime/hostconfig.h"
#include "runtime/messages.h"
#include "program/linux/names.h"
#include "runtime/photofolder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace lumen;

namespace {

const runtime::ProgramNames& names = program::photoToolNames();
const char* const command = names.command.c_str();

int usage()
{
    std::fprintf(stderr, "usage: %s [--screen WIDTHxHEIGHT] FOLDER\n", command);
    return 2;
}

// The size of the screen the program would show on now.
std::optional<display::ScreenFormat> currentScreen(const runtime::HostConfig& host)
{
    if (host.display == runtime::DisplayKind::Headless)
        return host.headlessScreen;
    RealClock clock;
    std::string error;
    auto screen = display::X11Screen::open({nullptr, host.hostWindow, names.command, names.command}, clock, &error);
    if (!screen) {
        std::fprintf(stderr, "%s: cannot tell the screen's size: %s (or give --screen)\n", command, error.c_str());
        return std::nullopt;
    }
    return screen->format();
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<display::ScreenFormat> screen;
    std::optional<std::string> folder;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--screen" && i + 1 < argc) {
            screen = runtime::parseScreenFormat(std::string(argv[++i]) + "x8");
            if (!screen) {
                std::fprintf(stderr, "%s: --screen must be WIDTHxHEIGHT (for example 1920x1080), not \"%s\"\n",
                             command, argv[i]);
                return 2;
            }
        } else if (!folder && !arg.empty() && arg[0] != '-') {
            folder = arg;
        } else {
            return usage();
        }
    }
    if (!folder)
        return usage();

    auto parsed = runtime::readHostConfig([](const char* name) { return std::getenv(name); }, names);
    if (const std::string* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "%s: %s\n", command, error->c_str());
        return 2;
    }
    runtime::HostConfig& host = std::get<runtime::HostConfig>(parsed);
    if (!host.photoCache) {
        std::fprintf(stderr, "%s: there is no photo cache to fill: set XDG_CACHE_HOME or HOME\n", command);
        return 2;
    }
    host.photoFolder = *folder;
    if (!screen)
        screen = currentScreen(host);
    if (!screen)
        return 2;

    // Run by hand, where its lines are seen: standard error only.
    runtime::Messages messages(names.command);
    photos::PhotoAlbum album = runtime::makePhotoAlbum(host, *screen, messages);
    if (album.empty()) {
        std::fprintf(stderr, "%s: %s\n", command, album.whyEmpty().c_str());
        return 1;
    }
    // Every photo checked whole, and made again where it is not.
    album.haveAll();
    std::printf("%s: %zu photos for a %dx%d screen in %s (%zu made now, %zu already there, %zu skipped)\n", command,
                album.size(), screen->width, screen->height, host.photoCache->c_str(), album.converted,
                album.fromCache, album.skipped);
    return 0;
}
