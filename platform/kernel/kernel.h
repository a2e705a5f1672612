// The kernel services: the program's module and its resources, procedure
// instances, the local heap and the settings files.
#pragma once

#include "base/handle16.h"
#include "kernel/photosource.h"
#include "kernel/profile.h"
#include "kernel/resfile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lumen::kernel {

// The program's own module: its instance handle and the resources compiled
// into it. Resource handles index the module's resource list; a loaded
// resource is the resource's own bytes, which are writable.
//
// The photos, bitmaps 301 to 320, can come from elsewhere (a photo folder):
// they then stand in for the module's, and answer every call as the
// module's own would. While a source is still making its photos, the ids
// past those it has are not ready yet: they are not found, and say so.
class Module {
public:
    static constexpr Handle16 instanceHandle = 0x1F06;
    static constexpr std::uint16_t firstPhotoId = 301;
    static constexpr std::size_t photoIds = 20;

    explicit Module(ResourceModule resources);

    // Bitmap 301 is the first of `photos`, 302 the next, and so on; the ids
    // up to 320 past the last are then absent, whatever the module holds.
    // `photos` outlives the module; photos past the twentieth are left out.
    // They are counted when the program first looks for a photo, and again
    // when it looks past those counted while more may follow; a photo is
    // had when it is first loaded. A source that has no photos, and will
    // have none, leaves the module's own; one that may still have some
    // leaves none of them until it has.
    void replacePhotos(PhotoSource& photos);

    bool isInstance(Handle16 h) const { return h == instanceHandle; }
    // FindResource: 0 when there is no such resource, `notReady` then set
    // when it is a photo the source may still make.
    Handle16 find(const ResourceId& type, const ResourceId& name, bool* notReady = nullptr) const;
    const Resource* resource(Handle16 hrsrc) const;
    // LoadResource: the handle of the loaded data, 0 for a bad handle.
    Handle16 load(Handle16 hrsrc) const { return resource(hrsrc) ? hrsrc : 0; }
    std::byte* lock(Handle16 hglobal);
    bool unlock(Handle16 hglobal);
    int totalLocks() const;
    const ResourceModule& resources() const { return resources_; }

private:
    // Handles of replaced photos, past any the module's list can have.
    static constexpr Handle16 firstPhotoHandle = 0xFF00;

    bool isPhotoId(const ResourceId& type, const ResourceId& name) const;
    // Whether photos stand in for the module's; counts them the first time,
    // and again when photo `wanted` (from 0) is past those counted while
    // more may follow.
    bool photosReplaced(std::size_t wanted) const;

    ResourceModule resources_;
    PhotoSource* photos_ = nullptr;
    mutable bool photosCounted_ = false;
    mutable bool morePhotos_ = false;
    // The replaced photos by number from 0, each with its data once had.
    mutable std::vector<Resource> photoResources_;
    std::map<Handle16, int> locks_;
};

// The local heap: small fixed or moveable blocks named by 16-bit handles,
// no more than a 16-bit heap holds in all. Every block starts zeroed, so
// LMEM_ZEROINIT changes nothing.
class LocalHeap {
public:
    static constexpr std::size_t defaultLimit = 0xFFF0;

    Handle16 alloc(std::size_t bytes);
    bool free(Handle16 h);
    void* lock(Handle16 h);
    std::size_t used() const { return used_; }
    std::size_t blocks() const { return blocks_.size(); }
    void setLimit(std::size_t bytes) { limit_ = bytes; }

private:
    std::map<Handle16, std::vector<std::byte>> blocks_;
    std::size_t used_ = 0;
    std::size_t limit_ = defaultLimit;
    Handle16 next_ = 0x0100;
};

// Procedure instances in use; the program makes one before handing a
// callback to the platform and frees it afterwards.
class ProcInstances {
public:
    void make() { ++live_; }
    void free()
    {
        if (live_ > 0)
            --live_;
    }
    int live() const { return live_; }

private:
    int live_ = 0;
};

class Kernel {
public:
    Kernel(ResourceModule resources, const std::filesystem::path& settingsDirectory);

    Module& module() { return module_; }
    LocalHeap& localHeap() { return heap_; }
    ProfileStore& profiles() { return profiles_; }
    ProcInstances& procInstances() { return procs_; }
    const std::filesystem::path& settingsDirectory() const { return settingsDirectory_; }

    // The code the last failed call left behind (GetLastError).
    std::uint32_t lastError = 0;
    // Where OutputDebugString's lines go; nowhere when empty.
    std::function<void(std::string_view)> debugOutput;

private:
    std::filesystem::path settingsDirectory_;
    Module module_;
    LocalHeap heap_;
    ProfileStore profiles_;
    ProcInstances procs_;
};

} // namespace lumen::kernel
