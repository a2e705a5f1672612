// The photo folder the host names (the product's PHOTOS variable): its
// photos, made for the screen the program shows on, or the module's own
// photos with one line saying why.
#pragma once

#include "display/screen.h"
#include "kernel/photosource.h"
#include "photos/album.h"
#include "runtime/hostconfig.h"
#include "runtime/messages.h"
#include "runtime/programnames.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace lumen::runtime {

// What to make of `host`'s photo folder for `screen`, which must be named;
// every line it has to say goes to `messages` after "photos:".
photos::AlbumRequest photoAlbumRequest(const HostConfig& host, display::ScreenFormat screen, Messages& messages);

// The album of that folder, every photo made before it returns.
photos::PhotoAlbum makePhotoAlbum(const HostConfig& host, display::ScreenFormat screen, Messages& messages);

// The photo folder's photos as the program's. Nothing of the folder is read
// until make() starts the making, or the program first counts the photos.
// The photos are then made on worker threads while the program runs, and
// each joins the program's photos when the program counts them once it is
// made; the program is never kept waiting for one. When the folder turns
// out to give none, one line says so, and from then on there are none, and
// the module's own photos are shown.
class PhotoFolder : public kernel::PhotoSource {
public:
    PhotoFolder(HostConfig host, display::ScreenFormat screen, const ProgramNames& names, Messages& messages);

    // Starts making the photos, unless started.
    void make() const;
    std::size_t count() const override;
    bool more() const override;
    std::span<std::byte> photo(std::size_t i) override;

private:
    HostConfig host_;
    display::ScreenFormat screen_;
    const ProgramNames& names_;
    Messages& messages_;
    // Started once, on the first call that needs them, const ones included;
    // none once the folder has given none.
    mutable bool started_ = false;
    mutable std::optional<photos::PhotoAlbum> album_;
};

} // namespace lumen::runtime
