#include "runtime/photofolder.h"

#include <cstdio>

namespace lumen::runtime {

photos::PhotoAlbum makePhotoAlbum(const HostConfig& host, display::ScreenFormat screen, const std::string& program)
{
    photos::AlbumRequest request;
    request.folder = host.photoFolder.value_or(std::filesystem::path());
    request.screen = {screen.width, screen.height};
    request.cacheDirectory = host.photoCache;
    request.say = [program](const std::string& line) {
        std::fprintf(stderr, "%s: photos: %s\n", program.c_str(), line.c_str());
    };
    return photos::PhotoAlbum::make(request);
}

std::optional<photos::PhotoAlbum> loadPhotoFolder(const HostConfig& host, display::ScreenFormat screen,
                                                  const std::string& program)
{
    if (!host.photoFolder)
        return std::nullopt;
    photos::PhotoAlbum album = makePhotoAlbum(host, screen, program);
    if (album.empty()) {
        std::fprintf(stderr, "%s: LUMENFOLIO_PHOTOS: %s; showing the built-in photos\n", program.c_str(),
                     album.whyEmpty().c_str());
        return std::nullopt;
    }
    return album;
}

} // namespace lumen::runtime
