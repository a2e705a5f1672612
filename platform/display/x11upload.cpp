#include "display/x11upload.h"

#include "display/x11reply.h"

#include <xcb/xcbext.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace lumen::display {

// ---------------------------------------------------------- shared memory

std::unique_ptr<SharedSegment> SharedSegment::create(xcb_connection_t* c, std::size_t bytes)
{
    int shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmid < 0)
        return nullptr;
    void* address = shmat(shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(shmid, IPC_RMID, nullptr);
        return nullptr;
    }
    xcb_shm_seg_t id = xcb_generate_id(c);
    // The check waits for the server's answer, so the server has attached, or refused, before the
    // segment is marked for removal.
    Reply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_checked(c, id, shmid, 0)));
    // Marked for removal now, the segment goes once both sides detach,
    // however the program ends.
    shmctl(shmid, IPC_RMID, nullptr);
    // On a broken connection the check can return no error, hence the second test.
    if (error || xcb_connection_has_error(c)) {
        shmdt(address);
        return nullptr;
    }
    return std::unique_ptr<SharedSegment>(new SharedSegment(c, id, static_cast<std::uint8_t*>(address), bytes));
}

SharedSegment::~SharedSegment()
{
    // The server handles requests in order, so copies sent earlier are read before it detaches.
    xcb_shm_detach(c_, id_);
    shmdt(data_);
}

// ------------------------------------------------------------- uploading

PixelUploader::PixelUploader(xcb_connection_t* c, xcb_gcontext_t gc, std::uint8_t depth, Size screen,
                             std::optional<PackedPixelFormat> packed)
    : c_(c), gc_(gc), depth_(depth), bytePixels_(depth == 8), packed_(packed)
{
    // The request length counts 4-byte units; keep room for the header.
    maxRequestBytes_ = std::size_t(xcb_get_maximum_request_length(c)) * 4 - 32;
    // A quarter of a megabyte: every page of the segment that an area has
    // gone through stays in the program's memory from then on, so a photo
    // (a megabyte and more in 32-bit pixels) goes through it in a few
    // bands, each waiting only until the server has read the one before,
    // rather than keeping a photo's worth of pages for the one copy each
    // photo change makes.
    constexpr std::size_t largest = std::size_t(256) << 10;
    segmentBytes_ = std::min(rowBytes(screen.width) * std::size_t(screen.height), largest);
    // Asked now, answered with the set-up's other questions, read when a
    // segment is first wanted.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
    if (extension && extension->present)
        versionAsked_ = xcb_shm_query_version(c);
}

PixelUploader::~PixelUploader()
{
    if (versionAsked_)
        xcb_discard_reply(c_, versionAsked_->sequence);
}

bool PixelUploader::offered()
{
    if (versionAsked_) {
        Reply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(c_, *std::exchange(versionAsked_, std::nullopt), nullptr));
        offered_ = version != nullptr;
    }
    return offered_;
}

bool PixelUploader::sharedMemory() { return segment_ || (offered() && !segmentRefused_); }

SharedSegment* PixelUploader::segment()
{
    if (!segment_ && firstRunOver_ && !segmentRefused_ && offered()) {
        segment_ = SharedSegment::create(c_, segmentBytes_);
        segmentRefused_ = segment_ == nullptr;
    }
    return segment_.get();
}

std::size_t PixelUploader::rowBytes(int width) const
{
    if (packed_)
        return PackedPixelFormat::rowBytes(width);
    return bytePixels_ ? (std::size_t(width) + 3) & ~std::size_t(3) : std::size_t(width) * sizeof(Pixel);
}

void PixelUploader::packRow(std::uint8_t* to, const Pixel* from, int width) const
{
    if (packed_) {
        packed_->packRow(to, from, width);
        return;
    }
    if (!bytePixels_) {
        std::memcpy(to, from, std::size_t(width) * sizeof(Pixel));
        return;
    }
    for (int x = 0; x < width; ++x)
        to[x] = std::uint8_t(from[x]);
}

void PixelUploader::copy(xcb_window_t window, const Surface& surface, Rect area)
{
    if (area.empty())
        return;
    copiedInFirstRun_ = copiedInFirstRun_ || !firstRunOver_;
    if (segment()) {
        int rows = int(std::max<std::size_t>(1, segment_->size() / rowBytes(area.width())));
        bool copied = true;
        for (int top = area.top; copied && top < area.bottom; top += rows)
            copied = copyShared(window, surface, {area.left, top, area.right, std::min(top + rows, area.bottom)});
        if (copied)
            return;
    }
    copyPlain(window, surface, area);
}

bool PixelUploader::serverCaughtUp()
{
    // A fence older than the latest copies says nothing about them, so its answer would not be
    // enough.
    if (unfenced_)
        return false;
    if (!fence_)
        return true;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Zero means the answer has not arrived yet. Once it has, it can be fetched only once, so the
    // fence is dropped.
    if (!xcb_poll_for_reply(c_, fence_->sequence, &reply, &error))
        return false;
    std::free(reply);
    std::free(error);
    fence_.reset();
    return true;
}

void PixelUploader::fill(xcb_window_t window, Rect area, Pixel value)
{
    if (area.empty())
        return;
    if (packed_)
        value = packed_->pixel(value);
    xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &value);
    const xcb_rectangle_t r{std::int16_t(area.left), std::int16_t(area.top), std::uint16_t(area.width()),
                            std::uint16_t(area.height())};
    xcb_poly_fill_rectangle(c_, window, gc_, 1, &r);
}

void PixelUploader::finish()
{
    firstRunOver_ = firstRunOver_ || copiedInFirstRun_;
    if (!unfenced_)
        return;
    if (fence_)
        xcb_discard_reply(c_, fence_->sequence);
    fence_ = xcb_get_input_focus(c_);
    unfenced_ = false;
}

bool PixelUploader::copyShared(xcb_window_t window, const Surface& surface, Rect area)
{
    std::size_t stride = rowBytes(area.width());
    std::size_t bytes = stride * std::size_t(area.height());
    // Once the server has read everything, the segment is used from its
    // start again: the same few pages serve every copy.
    if (used_ > 0 && serverCaughtUp())
        used_ = 0;
    // After the wait the segment is empty, so growing is needed only when this area alone exceeds
    // it. As copy() cuts bands to fit, that means a single row too long.
    if (used_ + bytes > segment_->size()) {
        waitForServer();
        if (bytes > segment_->size() && !grow(bytes))
            return false;
    }
    // Computed only now, because waiting resets the offset and growing replaces the memory.
    std::uint8_t* to = segment_->data() + used_;
    for (int y = area.top; y < area.bottom; ++y, to += stride)
        packRow(to, surface.row(y) + area.left, area.width());
    xcb_shm_put_image(c_, window, gc_, std::uint16_t(area.width()), std::uint16_t(area.height()), 0, 0,
                      std::uint16_t(area.width()), std::uint16_t(area.height()), std::int16_t(area.left),
                      std::int16_t(area.top), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_->id(),
                      std::uint32_t(used_));
    used_ += bytes;
    unfenced_ = true;
    return true;
}

void PixelUploader::waitForServer()
{
    if (unfenced_)
        finish();
    if (fence_)
        Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c_, *fence_, nullptr));
    fence_.reset();
    used_ = 0;
}

bool PixelUploader::grow(std::size_t bytes)
{
    std::size_t size = std::max(bytes, segment_->size() * 2);
    segment_.reset();
    segment_ = SharedSegment::create(c_, size);
    segmentRefused_ = segment_ == nullptr;
    return segment_ != nullptr;
}

void PixelUploader::copyPlain(xcb_window_t window, const Surface& surface, Rect area)
{
    // Columns are counted at four bytes a pixel even for byte pixels. With a limit of 262,108
    // bytes, an area 1,920 pixels wide at 32 bits goes in bands of 34 rows.
    int columns = int(std::min<std::size_t>(std::size_t(area.width()), maxRequestBytes_ / sizeof(Pixel)));
    int rows = int(std::max<std::size_t>(1, maxRequestBytes_ / rowBytes(columns)));
    for (int top = area.top; top < area.bottom; top += rows)
        for (int left = area.left; left < area.right; left += columns) {
            Rect band{left, top, std::min(left + columns, area.right), std::min(top + rows, area.bottom)};
            putBand(window, surface, band);
        }
}

void PixelUploader::putBand(xcb_window_t window, const Surface& surface, Rect band)
{
    std::size_t stride = rowBytes(band.width());
    std::size_t bytes = stride * std::size_t(band.height());
    const auto* data = reinterpret_cast<const std::uint8_t*>(surface.row(band.top) + band.left);
    if (band.width() != surface.width() && !bytePixels_ && !packed_ && stride >= straightRowBytes) {
        // Long rows of a narrower band go one request each, straight from
        // the surface, without being gathered anywhere first.
        for (int y = band.top; y < band.bottom; ++y)
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc_, std::uint16_t(band.width()), 1,
                          std::int16_t(band.left), std::int16_t(y), 0, depth_, std::uint32_t(stride),
                          reinterpret_cast<const std::uint8_t*>(surface.row(y) + band.left));
        return;
    }
    if (band.width() != surface.width() || bytePixels_ || packed_) {
        // Rows of a narrower band are not contiguous in the surface, and
        // byte and 16-bit pixels are packed from the surface's words.
        if (gathered_.size() < bytes)
            gathered_.resize(bytes);
        for (int y = band.top; y < band.bottom; ++y)
            packRow(&gathered_[std::size_t(y - band.top) * stride], surface.row(y) + band.left, band.width());
        data = gathered_.data();
    }
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc_, std::uint16_t(band.width()),
                  std::uint16_t(band.height()), std::int16_t(band.left), std::int16_t(band.top), 0, depth_,
                  std::uint32_t(bytes), data);
}

} // namespace lumen::display
