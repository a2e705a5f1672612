/*
 * Finds, loads and locks resources by 16-bit handle, and hands out the blocks of the local heap.
 * find goes from type and name to a handle, and resource from the handle to the data, which lock
 * relies on. Photos take their own branch in both, once photosReplaced has counted what the source
 * holds.
 */
#include "kernel/kernel.h"

#include <algorithm>

namespace lumen::kernel {

Module::Module(ResourceModule resources) : resources_(std::move(resources)) {}

void Module::replacePhotos(PhotoSource& photos)
{
    photos_ = &photos;
    photosCounted_ = false;
    morePhotos_ = false;
    photoResources_.clear();
    // Never moved as more are counted: a resource's place stays.
    photoResources_.reserve(photoIds);
}

bool Module::photosReplaced(std::size_t wanted) const
{
    if (!photos_)
        return false;
    // The list only grows: a recount adds entries from its present size up. With 3 photos counted
    // and more to come, asking for index 3 counts again, while index 2 does not.
    if (!photosCounted_ || (morePhotos_ && wanted >= photoResources_.size())) {
        photosCounted_ = true;
        const std::size_t counted = std::min(photos_->count(), photoIds);
        morePhotos_ = counted < photoIds && photos_->more();
        for (std::size_t i = photoResources_.size(); i < counted; ++i) {
            Resource& photo = photoResources_.emplace_back();
            photo.type = ResourceId::number(resource_type::bitmap);
            photo.name = ResourceId::number(std::uint16_t(firstPhotoId + i));
        }
    }
    return !photoResources_.empty() || morePhotos_;
}

bool Module::isPhotoId(const ResourceId& type, const ResourceId& name) const
{
    return type == ResourceId::number(resource_type::bitmap) && name.isNumber() && name.number() >= firstPhotoId &&
           name.number() < firstPhotoId + photoIds;
}

Handle16 Module::find(const ResourceId& type, const ResourceId& name, bool* notReady) const
{
    if (notReady)
        *notReady = false;
    if (isPhotoId(type, name)) {
        const std::size_t index = name.number() - firstPhotoId;
        // With 3 photos and no more to come, 303 gives handle 0xFF02 and 304 gives 0, even if the
        // module has its own 304.
        if (photosReplaced(index)) {
            if (index < photoResources_.size())
                return Handle16(firstPhotoHandle + index);
            if (notReady)
                *notReady = morePhotos_;
            return 0;
        }
    }
    const Resource* found = resources_.find(type, name);
    if (!found)
        return 0;
    std::size_t index = std::size_t(found - resources_.resources().data());
    // Handles are the list index plus one, since 0 means not found; one that would reach the photo
    // handles is refused.
    return index + 1 < firstPhotoHandle ? Handle16(index + 1) : 0;
}

const Resource* Module::resource(Handle16 hrsrc) const
{
    if (hrsrc >= firstPhotoHandle && photosReplaced(hrsrc - firstPhotoHandle)) {
        const std::size_t index = hrsrc - firstPhotoHandle;
        if (index >= photoResources_.size())
            return nullptr;
        Resource& photo = photoResources_[index];
        // find never fetches the photo, so a found handle can still fail here. An empty result is
        // not remembered: the next call asks the source again.
        if (photo.data.empty())
            photo.data = photos_->photo(index);
        return photo.data.empty() ? nullptr : &photo;
    }
    const auto& list = resources_.resources();
    if (hrsrc == 0 || hrsrc > list.size())
        return nullptr;
    return &list[hrsrc - 1];
}

std::byte* Module::lock(Handle16 hglobal)
{
    const Resource* r = resource(hglobal);
    if (!r)
        return nullptr;
    ++locks_[hglobal];
    return r->data.data();
}

bool Module::unlock(Handle16 hglobal)
{
    auto it = locks_.find(hglobal);
    if (it == locks_.end() || it->second == 0)
        return false;
    --it->second;
    // After two locks, the first unlock answers true and the second false.
    return it->second > 0;
}

int Module::totalLocks() const
{
    int n = 0;
    for (const auto& [h, count] : locks_)
        n += count;
    return n;
}

Handle16 LocalHeap::alloc(std::size_t bytes)
{
    // Testing bytes alone first keeps a huge size from wrapping the sum round to a small one.
    if (bytes == 0 || bytes > limit_ || used_ + bytes > limit_)
        return 0;
    for (int tries = 0; tries < 0x10000; ++tries) {
        Handle16 h = next_;
        // Handles go up in steps of 4; after 0xFFFC the sum wraps to 0 and is set back to 0x0100.
        next_ = Handle16(next_ + 4);
        if (next_ < 0x0100)
            next_ = 0x0100;
        if (h != 0 && !blocks_.contains(h)) {
            blocks_.emplace(h, std::vector<std::byte>(bytes));
            used_ += bytes;
            return h;
        }
    }
    return 0;
}

bool LocalHeap::free(Handle16 h)
{
    auto it = blocks_.find(h);
    if (it == blocks_.end())
        return false;
    used_ -= it->second.size();
    blocks_.erase(it);
    return true;
}

void* LocalHeap::lock(Handle16 h)
{
    auto it = blocks_.find(h);
    // No lock is counted; the address holds until free, as blocks are never resized.
    return it == blocks_.end() ? nullptr : it->second.data();
}

Kernel::Kernel(ResourceModule resources, const std::filesystem::path& settingsDirectory)
    : settingsDirectory_(settingsDirectory), module_(std::move(resources)), profiles_(settingsDirectory)
{
    // Temporary files of writers that died mid-write go at start.
    profiles_.removeStaleTemporaries();
}

} // namespace lumen::kernel
