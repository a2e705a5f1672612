// The photo folder the host names (the product's PHOTOS variable): its
// photos, made for the screen the program shows on, or the module's own
// photos with one line on standard error saying why.
#pragma once

#include "display/screen.h"
#include "photos/album.h"
#include "runtime/hostconfig.h"
#include "runtime/programnames.h"

#include <optional>
#include <string>

namespace lumen::runtime {

// The album of `host`'s photo folder for `screen`, which must be named;
// every line it has to say goes to standard error after the command's name
// and "photos:".
photos::PhotoAlbum makePhotoAlbum(const HostConfig& host, display::ScreenFormat screen, const ProgramNames& names);

// The same for the program: nullopt when no folder is named or it gives no
// photo, the built-in photos then being shown, as a line says.
std::optional<photos::PhotoAlbum> loadPhotoFolder(const HostConfig& host, display::ScreenFormat screen,
                                                  const ProgramNames& names);

} // namespace lumen::runtime
