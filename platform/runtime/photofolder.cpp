/*
 * Turns the host's set-up and a screen size into a request for a photo album. The program's own
 * path adds the fallback: no folder, or an album without photos, gives nullopt, and just the
 * second case is reported.
 */
#include "runtime/photofolder.h"

#include <cstdio>

namespace lumen::runtime {

photos::PhotoAlbum makePhotoAlbum(const HostConfig& host, display::ScreenFormat screen, const ProgramNames& names)
{
    photos::AlbumRequest request;
    request.folder = host.photoFolder.value_or(std::filesystem::path());
    request.screen = {screen.width, screen.height};
    request.cacheDirectory = host.photoCache;
    // The command's name is copied into the callback, which therefore does not depend on `names`
    // staying alive.
    request.say = [command = names.command](const std::string& line) {
        std::fprintf(stderr, "%s: photos: %s\n", command.c_str(), line.c_str());
    };
    return photos::PhotoAlbum::make(request);
}

std::optional<photos::PhotoAlbum> loadPhotoFolder(const HostConfig& host, display::ScreenFormat screen,
                                                  const ProgramNames& names)
{
    if (!host.photoFolder)
        return std::nullopt;
    photos::PhotoAlbum album = makePhotoAlbum(host, screen, names);
    if (album.empty()) {
        std::fprintf(stderr, "%s: %s: %s; showing the built-in photos\n", names.command.c_str(),
                     names.variable("PHOTOS").c_str(), album.whyEmpty().c_str());
        return std::nullopt;
    }
    return album;
}

} // namespace lumen::runtime
