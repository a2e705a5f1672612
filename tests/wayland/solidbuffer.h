// A shared-memory buffer of one colour, for the tests' own Wayland
// clients.
#pragma once

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace lumen::test {

// A new XRGB8888 buffer of `width` × `height` pixels, all of `colour`;
// nullptr when its memory cannot be had.
inline wl_buffer* solidBuffer(wl_shm* shm, int width, int height, std::uint32_t colour)
{
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    const std::size_t size = pixels * 4;
    const int fd = memfd_create("lumen-test-buffer", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void* data = ftruncate(fd, off_t(size)) == 0 ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                                                 : MAP_FAILED;
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    std::fill_n(static_cast<std::uint32_t*>(data), pixels, colour);
    munmap(data, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

} // namespace lumen::test
