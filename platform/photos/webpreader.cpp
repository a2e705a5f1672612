// The WebP reader, on libwebp; the EXIF block comes from the file's EXIF
// chunk, through libwebp's demultiplexer. Animations are not photos.
#include "photos/orientation.h"
#include "photos/readers.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

namespace lumen::photos {

namespace {

// Lets unique_ptr free the demultiplexer on every way out of orientationOf.
struct DemuxRelease {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// Falls back to upright when the container cannot be taken apart or has no EXIF chunk, so a
// picture whose pixels decoded is not refused over its orientation.
Orientation orientationOf(std::span<const std::uint8_t> file)
{
    WebPData data{file.data(), file.size()};
    std::unique_ptr<WebPDemuxer, DemuxRelease> demux(WebPDemux(&data));
    if (!demux)
        return upright;
    WebPChunkIterator chunk;
    Orientation o = upright;
    // Chunks count from 1, so this asks for the first one. Its bytes are read before the iterator
    // and the demultiplexer are released.
    if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk))
        o = exifOrientation({chunk.chunk.bytes, chunk.chunk.size});
    WebPDemuxReleaseChunkIterator(&chunk);
    return o;
}

// Hands out string literals, so the caller has nothing to free.
const char* statusText(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "damaged data";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "suspended";
    case VP8_STATUS_USER_ABORT: return "aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the file ends early";
    default: return "unknown error";
    }
}

} // namespace

OrRefusal<DecodedPicture> readWebp(std::span<const std::uint8_t> file)
{
    WebPBitstreamFeatures features;
    if (VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &features); status != VP8_STATUS_OK)
        return Refusal{std::string("unreadable WebP: ") + statusText(status)};
    if (features.has_animation)
        return Refusal{"an animated WebP, not a photo"};
    DecodedPicture out;
    out.stored = {features.width, features.height};
    // Checked before the pixels are allocated. 8192 x 8192 is exactly the limit of 67,108,864 and
    // still passes, taking 256 MiB at 4 bytes a pixel.
    if (std::size_t(features.width) * std::size_t(features.height) > largestDecodedPixels)
        return Refusal{std::to_string(features.width) + " x " + std::to_string(features.height) +
                       " pixels is too large to decode"};
    out.picture = Picture(features.width, features.height);
    // The row step is width * 4 because Picture has no padding. The call answers failure with a
    // null pointer and no status, hence the fixed reason.
    if (!WebPDecodeRGBAInto(file.data(), file.size(), out.picture.rgba.data(), out.picture.rgba.size(),
                            features.width * 4))
        return Refusal{"unreadable WebP: damaged data"};
    out.orientation = orientationOf(file);
    return out;
}

} // namespace lumen::photos
