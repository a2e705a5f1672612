// The photo folder the host names (LUMENFOLIO_PHOTOS): its photos, made
// for the screen the program shows on, or the module's own photos with one
// line on standard error saying why.
#pragma once

#include "display/screen.h"
#include "photos/album.h"
#include "runtime/hostconfig.h"

#include <optional>
#include <string>

namespace lumen::runtime {

// The album of `host`'s photo folder for `screen`, which must be named;
// every line it has to say goes to standard error after `program` and
// "photos:".
photos::PhotoAlbum makePhotoAlbum(const HostConfig& host, display::ScreenFormat screen, const std::string& program);

// The same for the program: nullopt when no folder is named or it gives no
// photo, the built-in photos then being shown, as a line says.
std::optional<photos::PhotoAlbum> loadPhotoFolder(const HostConfig& host, display::ScreenFormat screen,
                                                  const std::string& program);

} // namespace lumen::runtime
