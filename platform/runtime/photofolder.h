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

// The album of `host`'s photo folder for `screen`, which must be named;
// every line it has to say goes to `messages` after "photos:".
photos::PhotoAlbum makePhotoAlbum(const HostConfig& host, display::ScreenFormat screen, Messages& messages);

// The same for the program: nullopt when no folder is named or it gives no
// photo, the built-in photos then being shown, as a line says.
std::optional<photos::PhotoAlbum> loadPhotoFolder(const HostConfig& host, display::ScreenFormat screen,
                                                  const ProgramNames& names, Messages& messages);

// The photo folder's photos as the program's, made by loadPhotoFolder when
// they are first counted, or at once by make(): until then nothing of the
// folder is read. When the folder gives none, there are none, and the
// module's own photos are shown.
class PhotoFolder : public kernel::PhotoSource {
public:
    PhotoFolder(HostConfig host, display::ScreenFormat screen, const ProgramNames& names, Messages& messages);

    // Makes the photos now, unless they are made.
    void make() const;
    std::size_t count() const override;
    std::span<std::byte> photo(std::size_t i) override;

private:
    HostConfig host_;
    display::ScreenFormat screen_;
    const ProgramNames& names_;
    Messages& messages_;
    // Made once, on the first call that needs them, const ones included.
    mutable bool made_ = false;
    mutable std::optional<photos::PhotoAlbum> album_;
};

} // namespace lumen::runtime
