// The pixels a Wayland surface shows: wl_shm buffers of XRGB8888 pixels,
// each in a shared-memory file of its own mapped into the program. A
// surface has two, so that one is drawn while the compositor may still
// read the other; they are made once for a size and reused for every frame.
//
// Each buffer keeps the parts whose pixels are older than what the surface
// is to show (the frames drawn into the other buffer meanwhile), so that
// drawing into it again copies only those.
#pragma once

#include "base/geometry.h"

#include <wayland-client.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumen::display {

class ShmBuffer {
public:
    // nullptr when the shared memory cannot be had.
    static std::unique_ptr<ShmBuffer> create(wl_shm* shm, Size size);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* buffer() const { return buffer_; }
    Size size() const { return size_; }
    std::uint32_t* row(int y) { return pixels_ + std::size_t(y) * std::size_t(size_.width); }
    // From an attach until the compositor releases it, the buffer is read.
    bool busy() const { return busy_; }
    void attached() { busy_ = true; }

    // The parts to draw again before the buffer is shown.
    const std::vector<Rect>& stale() const { return stale_; }
    void markStale(const Rect& area);
    void markFresh() { stale_.clear(); }

private:
    ShmBuffer(wl_buffer* buffer, std::uint32_t* pixels, std::size_t bytes, Size size);
    static void released(void* data, wl_buffer* buffer);
    static const wl_buffer_listener listener;

    wl_buffer* buffer_;
    std::uint32_t* pixels_;
    std::size_t bytes_;
    Size size_;
    bool busy_ = false;
    std::vector<Rect> stale_;
};

class BufferPair {
public:
    // A buffer of `size` that the compositor does not read now; one is made
    // (stale all over) when none has this size. nullptr while both are read,
    // or when memory cannot be had.
    ShmBuffer* free(wl_shm* shm, Size size);
    // Every buffer has to show `area` anew.
    void markStale(const Rect& area);

private:
    std::array<std::unique_ptr<ShmBuffer>, 2> buffers_;
};

} // namespace lumen::display
