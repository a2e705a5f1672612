/*
 * Presents the host's photo folder as a photo source that starts its album late and drops it if it
 * proves empty. make() starts the album at most once, and count() and photo() call it first. After
 * an empty result `started_` stays set while `album_` is cleared, so the folder is not tried
 * again.
 */
#include "runtime/photofolder.h"

#include <utility>

namespace lumen::runtime {

photos::AlbumRequest photoAlbumRequest(const HostConfig& host, display::ScreenFormat screen, Messages& messages)
{
    photos::AlbumRequest request;
    request.folder = host.photoFolder.value_or(std::filesystem::path());
    request.screen = {screen.width, screen.height};
    request.cacheDirectory = host.photoCache;
    // Holds `messages` by reference, so it must outlive the request and whatever keeps this
    // function.
    request.say = [&messages](const std::string& line) { messages.say("photos: " + line); };
    return request;
}

photos::PhotoAlbum makePhotoAlbum(const HostConfig& host, display::ScreenFormat screen, Messages& messages)
{
    return photos::PhotoAlbum::make(photoAlbumRequest(host, screen, messages));
}

PhotoFolder::PhotoFolder(HostConfig host, display::ScreenFormat screen, const ProgramNames& names,
                         Messages& messages)
    : host_(std::move(host)), screen_(screen), names_(names), messages_(messages)
{
}

void PhotoFolder::make() const
{
    if (started_)
        return;
    started_ = true;
    if (host_.photoFolder)
        album_.emplace(photos::PhotoAlbum::start(photoAlbumRequest(host_, screen_, messages_)));
}

std::size_t PhotoFolder::count() const
{
    make();
    if (!album_)
        return 0;
    const std::size_t n = album_->count();
    // Zero alone is not the end, since photos may still be in the making; only with none to come
    // is the album given up.
    if (n == 0 && !album_->more()) {
        messages_.say(names_.variable("PHOTOS") + ": " + album_->whyEmpty() + "; showing the built-in photos");
        album_.reset();
    }
    return n;
}

// Does not start the making, so it is false until make(), count() or photo() has been called.
bool PhotoFolder::more() const { return album_ && album_->more(); }

std::span<std::byte> PhotoFolder::photo(std::size_t i)
{
    make();
    return album_ ? album_->photo(i) : std::span<std::byte>();
}

} // namespace lumen::runtime
