// Loads the photo folder module (runtime/photomodule.h) from beside the
// program's own file, which /proc/self/exe names, never from a path the
// environment or the working directory could change.
#include "runtime/photomodule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <vector>

namespace lumen::runtime {

namespace {

std::optional<std::filesystem::path> programFolder()
{
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || std::size_t(length) >= sizeof path)
        return std::nullopt;
    return std::filesystem::path(std::string(path, std::size_t(length))).parent_path();
}

// The module's entry, or nothing with why.
OpenPhotoFolder loadModule(std::string* error)
{
    std::optional<std::filesystem::path> folder = programFolder();
    if (!folder) {
        *error = "cannot tell where the program's file is, to find " + std::string(photoModuleName);
        return nullptr;
    }
    const std::filesystem::path candidates[] = {
        *folder / ".." / "lib" / "lumenfolio" / photoModuleName, // installed
        *folder / "lib" / "lumenfolio" / photoModuleName,       // the build tree
    };
    std::string tried;
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec)) {
            tried += (tried.empty() ? "" : " nor ") + candidate.lexically_normal().string();
            continue;
        }
        // Kept loaded for as long as the program runs: the photos live in it.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = ::dlerror();
            *error = "cannot load " + candidate.lexically_normal().string() + ": " + (why ? why : "unknown error");
            return nullptr;
        }
        if (auto entry = reinterpret_cast<OpenPhotoFolder>(::dlsym(module, photoModuleEntry)))
            return entry;
        *error = candidate.lexically_normal().string() + " is not the program's photo module";
        return nullptr;
    }
    *error = "the program's photo module is missing: there is no " + tried;
    return nullptr;
}

} // namespace

std::unique_ptr<kernel::PhotoSource> openPhotoFolder(const HostConfig& host, display::ScreenFormat screen,
                                                     const ProgramNames& names, Messages& messages, bool makeNow,
                                                     std::string* error)
{
    static std::string failure;
    static const OpenPhotoFolder open = loadModule(&failure);
    if (!open) {
        *error = failure;
        return nullptr;
    }
    return std::unique_ptr<kernel::PhotoSource>(open(host, screen, names, messages, makeNow));
}

} // namespace lumen::runtime
