// The photo folder module's one entry (runtime/photomodule.h).
#include "runtime/photofolder.h"
#include "runtime/photomodule.h"

#include <memory>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) lumen::kernel::PhotoSource*
lumen_open_photo_folder(const lumen::runtime::HostConfig& host, lumen::display::ScreenFormat screen,
                        const lumen::runtime::ProgramNames& names, lumen::runtime::Messages& messages, bool makeNow)
{
    auto folder = std::make_unique<lumen::runtime::PhotoFolder>(host, screen, names, messages);
    if (makeNow)
        folder->make();
    return folder.release();
}

// The module's entry has the type the program calls it by.
static_assert(std::is_same_v<decltype(&lumen_open_photo_folder), lumen::runtime::OpenPhotoFolder>);
