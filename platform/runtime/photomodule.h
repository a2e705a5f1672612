// The photo folder's code (its picture readers, the colour quantiser and
// the threads they run on) is a module of the program's (runtime/modules.h),
// loaded only when the host names a photo folder, so that a start with the
// built-in photos maps none of its libraries.
#pragma once

#include "display/screen.h"
#include "kernel/photosource.h"
#include "runtime/hostconfig.h"
#include "runtime/messages.h"
#include "runtime/programnames.h"

#include <memory>
#include <string>

namespace lumen::runtime {

// The module's file name, and the one function it gives: a new
// PhotoFolder (runtime/photofolder.h) for `host`'s folder and `screen`,
// its photos made at once when `makeNow`.
inline constexpr const char* photoModuleName = "photos.so";
inline constexpr const char* photoModuleEntry = "lumen_open_photo_folder";
using OpenPhotoFolder = kernel::PhotoSource* (*)(const HostConfig& host, display::ScreenFormat screen,
                                                 const ProgramNames& names, Messages& messages, bool makeNow);

// The photo folder through the module, loaded on the first call; nothing
// when the module cannot be loaded, with why in `error`.
std::unique_ptr<kernel::PhotoSource> openPhotoFolder(const HostConfig& host, display::ScreenFormat screen,
                                                     const ProgramNames& names, Messages& messages, bool makeNow,
                                                     std::string* error);

} // namespace lumen::runtime
