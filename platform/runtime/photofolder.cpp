#include "runtime/photofolder.h"

#include <utility>

namespace lumen::runtime {

photos::PhotoAlbum makePhotoAlbum(const HostConfig& host, display::ScreenFormat screen, Messages& messages)
{
    photos::AlbumRequest request;
    request.folder = host.photoFolder.value_or(std::filesystem::path());
    request.screen = {screen.width, screen.height};
    request.cacheDirectory = host.photoCache;
    request.say = [&messages](const std::string& line) { messages.say("photos: " + line); };
    return photos::PhotoAlbum::make(request);
}

std::optional<photos::PhotoAlbum> loadPhotoFolder(const HostConfig& host, display::ScreenFormat screen,
                                                  const ProgramNames& names, Messages& messages)
{
    if (!host.photoFolder)
        return std::nullopt;
    photos::PhotoAlbum album = makePhotoAlbum(host, screen, messages);
    if (album.empty()) {
        messages.say(names.variable("PHOTOS") + ": " + album.whyEmpty() + "; showing the built-in photos");
        return std::nullopt;
    }
    return album;
}

PhotoFolder::PhotoFolder(HostConfig host, display::ScreenFormat screen, const ProgramNames& names,
                         Messages& messages)
    : host_(std::move(host)), screen_(screen), names_(names), messages_(messages)
{
}

void PhotoFolder::make() const
{
    if (made_)
        return;
    made_ = true;
    album_ = loadPhotoFolder(host_, screen_, names_, messages_);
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
