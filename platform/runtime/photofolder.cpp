#include "runtime/photofolder.h"

#include <cstdio>
#include <utility>

namespace lumen::runtime {

photos::PhotoAlbum makePhotoAlbum(const HostConfig& host, display::ScreenFormat screen, const ProgramNames& names)
{
    photos::AlbumRequest request;
    request.folder = host.photoFolder.value_or(std::filesystem::path());
    request.screen = {screen.width, screen.height};
    request.cacheDirectory = host.photoCache;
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

PhotoFolder::PhotoFolder(HostConfig host, display::ScreenFormat screen, const ProgramNames& names)
    : host_(std::move(host)), screen_(screen), names_(names)
{
}

void PhotoFolder::make() const
{
    if (made_)
        return;
    made_ = true;
    album_ = loadPhotoFolder(host_, screen_, names_);
}

std::size_t PhotoFolder::count() const
{
    make();
    return album_ ? album_->count() : 0;
}

std::span<std::byte> PhotoFolder::photo(std::size_t i)
{
    make();
    return album_ ? album_->photo(i) : std::span<std::byte>();
}

} // namespace lumen::runtime
