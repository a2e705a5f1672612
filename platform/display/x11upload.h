// How surfaces reach the X server.
//
// Every window's pixels live in a surface on this side of the connection;
// showing them means copying areas of those surfaces into the server's
// windows. A local server that offers shared memory reads the pixels from a
// segment both sides have attached, which saves pushing every row through
// the socket; any other server gets them in put-image requests on the
// connection itself, cut to the longest request it takes.
//
// The first run of copies (the first present) goes through the connection
// all the same, each row straight from its surface: the pages of a new
// segment cost both sides a fault each, which for one photo is more than
// the connection costs. The segment is made for the copies after it.
//
// On a true-colour screen of 24 or 32 bits the server keeps pixels as the
// surfaces do, in 32-bit words; on one of 15 or 16 bits each pixel is
// converted to the screen's 16-bit form (x11pixelformat.h), and on a screen
// of 8 bits per pixel each pixel (an entry of the colormap) goes as a byte;
// rows of the narrower pixels are padded to whole words.
#pragma once

#include "base/geometry.h"
#include "base/surface.h"
#include "display/x11pixelformat.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lumen::display {

// A System V shared memory segment that the X server has attached too.
class SharedSegment {
public:
    // nullptr when there is no memory to share with the server (a remote
    // server, or one that refuses the segment).
    static std::unique_ptr<SharedSegment> create(xcb_connection_t* c, std::size_t bytes);

    ~SharedSegment();
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    xcb_shm_seg_t id() const { return id_; }
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    SharedSegment(xcb_connection_t* c, xcb_shm_seg_t id, std::uint8_t* data, std::size_t size)
        : c_(c), id_(id), data_(data), size_(size)
    {
    }

    xcb_connection_t* c_;
    xcb_shm_seg_t id_;
    std::uint8_t* data_;
    std::size_t size_;
};

// Copies areas of surfaces to windows. Through shared memory the rows of
// each area are gathered into one segment that is used as a ring: an area
// goes after the previous one, and only when the ring is full does the
// copier wait until the server has read what it was given.
class PixelUploader {
public:
    // `depth`: 24 or 32 (pixels as 32-bit words), 8 (pixels as bytes), or
    // 15 or 16 with `packed`, the screen's 16-bit pixels.
    PixelUploader(xcb_connection_t* c, xcb_gcontext_t gc, std::uint8_t depth, Size screen,
                  std::optional<PackedPixelFormat> packed = std::nullopt);
    ~PixelUploader();
    PixelUploader(const PixelUploader&) = delete;
    PixelUploader& operator=(const PixelUploader&) = delete;

    // Whether the copies go through shared memory: the server offers it,
    // and it has not refused the segment.
    bool sharedMemory();

    // `area` lies inside the surface.
    void copy(xcb_window_t window, const Surface& surface, Rect area);
    // Has the server fill `area` of `window` with pixel value `value`.
    void fill(xcb_window_t window, Rect area, Pixel value);

    // Ends a run of copies: the reply to a request sent after them tells
    // when the server has read them all.
    void finish();

private:
    // Whether the server offers shared memory (waiting for its answer the
    // first time).
    bool offered();
    // The segment, made at the first copy after the first run; nullptr when
    // there is none to be had.
    SharedSegment* segment();
    bool copyShared(xcb_window_t window, const Surface& surface, Rect area);
    // Whether the server has read every copy it was given.
    bool serverCaughtUp();
    // Waits until the server has read everything in the segment.
    void waitForServer();
    bool grow(std::size_t bytes);
    // Without shared memory: as few put-image requests as the server's
    // request length allows, each a band of whole rows where it can.
    void copyPlain(xcb_window_t window, const Surface& surface, Rect area);
    void putBand(xcb_window_t window, const Surface& surface, Rect band);
    // Rows of at least this many bytes are sent without being gathered.
    static constexpr std::size_t straightRowBytes = 1024;

    // The bytes one row of `width` pixels takes in an image the server reads.
    std::size_t rowBytes(int width) const;
    // Puts the pixels of one row where the server reads them.
    void packRow(std::uint8_t* to, const Pixel* from, int width) const;

    xcb_connection_t* c_;
    xcb_gcontext_t gc_;
    std::uint8_t depth_;
    bool bytePixels_;
    std::optional<PackedPixelFormat> packed_; // on a screen of 15 or 16 bits
    std::size_t maxRequestBytes_ = 0;
    std::optional<xcb_shm_query_version_cookie_t> versionAsked_; // until the answer is read
    bool offered_ = false;
    std::size_t segmentBytes_ = 0;  // of the segment to make
    bool copiedInFirstRun_ = false; // a copy was made before the first finish
    bool firstRunOver_ = false;
    bool segmentRefused_ = false;
    std::unique_ptr<SharedSegment> segment_;
    std::size_t used_ = 0;          // bytes of the segment handed to the server since it last caught up
    bool unfenced_ = false;         // copies sent since the last fence
    std::optional<xcb_get_input_focus_cookie_t> fence_;
    std::vector<std::uint8_t> gathered_; // rows of a band, for the connection
};

} // namespace lumen::display
