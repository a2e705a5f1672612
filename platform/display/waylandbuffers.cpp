/*
 * Keeps a surface's pixels in memory shared with the compositor and hands out a buffer the
 * compositor is not reading. The caller takes one from BufferPair::free(), copies its stale parts
 * in, attaches it, then calls attached() and markFresh(); the release event clears the busy flag.
 * A change is marked in both buffers, so the one not drawn now catches up on its next turn.
 */
#include "display/waylandbuffers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace lumen::display {

namespace {

// More parts than this are drawn as the one rectangle around them all.
constexpr std::size_t maxStaleParts = 16;

Rect around(const Rect& a, const Rect& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

} // namespace

const wl_buffer_listener ShmBuffer::listener = {&ShmBuffer::released};

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, Size size)
{
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    const int stride = size.width * 4;
    // A 1920 x 1080 buffer has a stride of 7680 bytes and takes 8294400.
    const std::size_t bytes = std::size_t(stride) * std::size_t(size.height);
    int fd = memfd_create("wl_shm buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return nullptr;
    if (ftruncate(fd, off_t(bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // The compositor may count on the file's size: nobody shrinks it.
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int(bytes));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, size.width, size.height, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory in use, and the mapping outlives the descriptor, so pool
    // and descriptor can both go here.
    wl_shm_pool_destroy(pool);
    close(fd);
    std::unique_ptr<ShmBuffer> made(new ShmBuffer(buffer, static_cast<std::uint32_t*>(map), bytes, size));
    // The listener holds this address; it stays valid when the unique_ptr is moved, as the object
    // itself does not move.
    wl_buffer_add_listener(buffer, &listener, made.get());
    return made;
}

ShmBuffer::ShmBuffer(wl_buffer* buffer, std::uint32_t* pixels, std::size_t bytes, Size size)
    : buffer_(buffer), pixels_(pixels), bytes_(bytes), size_(size)
{
    stale_.push_back({0, 0, size.width, size.height});
}

ShmBuffer::~ShmBuffer()
{
    wl_buffer_destroy(buffer_);
    munmap(pixels_, bytes_);
}

void ShmBuffer::released(void* data, wl_buffer*)
{
    static_cast<ShmBuffer*>(data)->busy_ = false;
}

void ShmBuffer::markStale(const Rect& area)
{
    Rect r = area.intersect({0, 0, size_.width, size_.height});
    if (r.empty())
        return;
    if (stale_.size() < maxStaleParts) {
        stale_.push_back(r);
        return;
    }
    // The 17th part folds the list into one rectangle. That may take in fresh pixels, which costs
    // no more than copying them again.
    Rect all = r;
    for (const Rect& s : stale_)
        all = around(all, s);
    stale_.assign(1, all);
}

ShmBuffer* BufferPair::free(wl_shm* shm, Size size)
{
    // Idle buffers of another size go first, to free their slots; a busy one keeps its slot until
    // it is released.
    for (auto& b : buffers_)
        if (b && b->size() != size && !b->busy())
            b.reset();
    for (auto& b : buffers_)
        if (b && !b->busy() && b->size() == size)
            return b.get();
    for (auto& b : buffers_)
        if (!b) {
            b = ShmBuffer::create(shm, size);
            return b.get();
        }
    return nullptr;
}

void BufferPair::markStale(const Rect& area)
{
    for (auto& b : buffers_)
        if (b)
            b->markStale(area);
}

} // namespace lumen::display
