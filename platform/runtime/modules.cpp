/*
 * Loads the program's optional modules on first use and turns their plain entry functions into
 * calls the rest of the program can make. Each wrapper at the end goes through moduleFunction,
 * which gives the address its type, to moduleEntry, which keeps one table of loaded modules behind
 * a mutex and has load() search the disk for a new one. A module that cannot be had shows up as an
 * empty result or false, with the reason in `error`, not as a failure at program start.
 */
#include "runtime/modules.h"

#include "runtime/fontmodule.h"
#include "runtime/photomodule.h"
#include "runtime/snapshotmodule.h"
#include "runtime/waylandmodule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

namespace lumen::runtime {

namespace {

// readlink adds no terminating null, so the length is used explicitly. A result that fills the
// buffer may have been cut short and counts as a failure.
std::optional<std::filesystem::path> programFolder()
{
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || std::size_t(length) >= sizeof path)
        return std::nullopt;
    return std::filesystem::path(std::string(path, std::size_t(length))).parent_path();
}

// The module's handle, or nothing with why.
void* load(const std::string& product, const std::string& file, std::string* error)
{
    std::optional<std::filesystem::path> folder = programFolder();
    if (!folder) {
        *error = "cannot tell where the program's file is, to find its module " + file;
        return nullptr;
    }
    // For a program at /opt/app/bin/prog these come to /opt/app/lib/PRODUCT/file and then
    // /opt/app/bin/lib/PRODUCT/file.
    const std::filesystem::path candidates[] = {
        *folder / ".." / "lib" / product / file, // installed
        *folder / "lib" / product / file,       // the build tree
    };
    std::string tried;
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec)) {
            tried += (tried.empty() ? "" : " nor ") + candidate.lexically_normal().string();
            continue;
        }
        // The first file that exists settles the matter: if it does not load, the next place is
        // not tried and the loader's reason is returned.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = ::dlerror();
            *error = "cannot load " + candidate.lexically_normal().string() + ": " + (why ? why : "unknown error");
        }
        return module;
    }
    *error = "the program's module " + file + " is missing: there is no " + tried;
    return nullptr;
}

} // namespace

// `error` must not be null, as it is written without a check. The lock is held through the
// loading, so a second thread asking for the same module waits and then finds it in the table.
void* moduleEntry(const ProgramNames& names, const std::string& file, const char* entry, std::string* error)
{
    // What each module's loading came to, once.
    struct Loaded {
        void* handle;
        std::string failure;
    };
    static std::mutex mutex;
    // Keyed by file name alone, and failures are kept as well: a module that did not load gives
    // the same reason on later calls without a new search.
    static std::map<std::string, Loaded> modules;
    std::lock_guard lock(mutex);
    auto found = modules.find(file);
    if (found == modules.end()) {
        Loaded loaded{nullptr, {}};
        loaded.handle = load(names.product, file, &loaded.failure);
        found = modules.emplace(file, std::move(loaded)).first;
    }
    if (!found->second.handle) {
        *error = found->second.failure;
        return nullptr;
    }
    if (void* function = ::dlsym(found->second.handle, entry))
        return function;
    *error = "the program's module " + file + " has no " + entry;
    return nullptr;
}

namespace {

// `file`'s function `entry`, as the type the program calls it by; nothing,
// with why in `error` when one is given, when it cannot be had.
template <class Function>
Function moduleFunction(const ProgramNames& names, const char* file, const char* entry, std::string* error)
{
    // Gives moduleEntry a string to write to even when the caller passed no `error`.
    std::string why;
    auto function = reinterpret_cast<Function>(moduleEntry(names, file, entry, &why));
    if (!function && error)
        *error = why;
    return function;
}

} // namespace

std::unique_ptr<kernel::PhotoSource> openPhotoFolder(const HostConfig& host, display::ScreenFormat screen,
                                                     const ProgramNames& names, Messages& messages, bool makeNow,
                                                     std::string* error)
{
    auto open = moduleFunction<OpenPhotoFolder>(names, photoModuleName, photoModuleEntry, error);
    if (!open)
        return nullptr;
    // The entry returns a bare pointer to an object it has let go of; from here the unique_ptr
    // owns it.
    return std::unique_ptr<kernel::PhotoSource>(open(host, screen, names, messages, makeNow));
}

std::unique_ptr<display::Screen> openWaylandScreen(const display::WaylandScreen::Options& options,
                                                   const ProgramNames& names, Clock& clock, std::string* error)
{
    auto open = moduleFunction<OpenWaylandScreen>(names, waylandModuleName, waylandModuleEntry, error);
    if (!open)
        return nullptr;
    return std::unique_ptr<display::Screen>(open(options, clock, error));
}

// Nothing is loaded until the returned opener is called. It holds `names` by reference, so `names`
// must outlive it.
gdi::FaceOpener fontModuleOpener(const ProgramNames& names)
{
    return [&names](const std::filesystem::path& file, int pixelSize, std::string* error) {
        auto open = moduleFunction<OpenFontFace>(names, fontModuleName, fontModuleEntry, error);
        if (!open)
            return std::unique_ptr<gdi::FontFace>();
        return std::unique_ptr<gdi::FontFace>(open(file, pixelSize, error));
    };
}

// As with the font opener, `names` is held by reference and the module waits for the first
// snapshot; without the module, the write reports false.
display::HeadlessScreen::SnapshotWriter snapshotModuleWriter(const ProgramNames& names)
{
    return [&names](const Surface& surface, const std::filesystem::path& file, std::string* error,
                    const std::array<Pixel, 256>* palette) {
        auto write = moduleFunction<WriteSnapshot>(names, snapshotModuleName, snapshotModuleEntry, error);
        return write && write(surface, file, error, palette);
    };
}

} // namespace lumen::runtime
