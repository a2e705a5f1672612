// The JPEG reader, on libjpeg-turbo. libjpeg reports a fatal error through
// a callback that must not return; it jumps back to the one function that
// set the jump point, which holds nothing that needs destroying, and the
// session around it then cleans up.
#include "photos/fitting.h"
#include "photos/orientation.h"
#include "photos/readers.h"

#include <cstdio>
#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace lumen::photos {

namespace {

// Progressive files can hold any number of scans; past this many, the file
// is taken for damaged rather than decoded for minutes.
constexpr int largestScanCount = 500;
constexpr long largestWorkingMemory = 512L << 20;

struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    // Warnings that mean part of the picture is missing or garbled.
    bool damaged = false;
    // The picture is whole but too large; `message` says so in full.
    bool tooLarge = false;
};

[[noreturn]] void failed(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<Errors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

void warned(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    auto* errors = reinterpret_cast<Errors*>(cinfo->err);
    int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC) {
        if (!errors->damaged)
            (*cinfo->err->format_message)(cinfo, errors->message);
        errors->damaged = true;
    }
}

void progressed(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > largestScanCount) {
        cinfo->err->msg_code = JERR_NOTIMPL;
        std::snprintf(reinterpret_cast<Errors*>(cinfo->err)->message, JMSG_LENGTH_MAX,
                      "more than %d progressive scans", largestScanCount);
        std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1);
    }
}

class Session {
public:
    Session()
    {
        cinfo.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = failed;
        errors.manager.emit_message = warned;
        progress.progress_monitor = progressed;
        jpeg_create_decompress(&cinfo);
        cinfo.progress = &progress;
        cinfo.mem->max_memory_to_use = largestWorkingMemory;
    }
    ~Session() { jpeg_destroy_decompress(&cinfo); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    jpeg_decompress_struct cinfo{};
    Errors errors;
    jpeg_progress_mgr progress{};
};

// The smallest scale, in eighths, at which the decoded picture still holds
// at least the pixels that fitting it into `fitWithin` keeps.
unsigned eighthsFor(Size stored, Orientation orientation, Size fitWithin)
{
    Size upright = swapsSides(orientation) ? Size{stored.height, stored.width} : stored;
    Size needed = fitInside(upright, fitWithin);
    if (swapsSides(orientation))
        needed = {needed.height, needed.width};
    for (unsigned m = 1; m < 8; ++m) {
        auto scaled = [m](int side) { return (std::int64_t(side) * m + 7) / 8; };
        if (scaled(stored.width) >= needed.width && scaled(stored.height) >= needed.height)
            return m;
    }
    return 8;
}

// An Adobe CMYK pixel (stored inverted, as Adobe writes it) or a plain one
// as red, green and blue.
void cmykToRgba(std::uint8_t* pixels, std::size_t count, bool inverted)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 4;
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        }
        p[0] = std::uint8_t(c * k / 255);
        p[1] = std::uint8_t(m * k / 255);
        p[2] = std::uint8_t(y * k / 255);
        p[3] = 255;
    }
}

std::span<const std::uint8_t> exifSegment(const jpeg_decompress_struct& cinfo)
{
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
            return {m->data, m->data_length};
    return {};
}

// Decodes into `out`; false with the reason in the session's errors when
// libjpeg gave up. Holds nothing that the jump back would fail to destroy.
bool decode(Session& s, std::span<const std::uint8_t> file, Size fitWithin, DecodedPicture& out)
{
    jpeg_decompress_struct& cinfo = s.cinfo;
    if (setjmp(s.errors.jump))
        return false;
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    out.stored = {int(cinfo.image_width), int(cinfo.image_height)};
    out.orientation = exifOrientation(exifSegment(cinfo));

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    cinfo.scale_num = eighthsFor(out.stored, out.orientation, fitWithin);
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&cinfo);
    if (std::size_t(cinfo.output_width) * cinfo.output_height > largestDecodedPixels) {
        std::snprintf(s.errors.message, sizeof s.errors.message, "%u x %u pixels is too large to decode",
                      cinfo.image_width, cinfo.image_height);
        s.errors.tooLarge = true;
        return false;
    }
    jpeg_start_decompress(&cinfo);
    out.picture = Picture(int(cinfo.output_width), int(cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.picture.pixel(0, int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    if (cmyk)
        cmykToRgba(out.picture.rgba.data(), out.picture.rgba.size() / 4, cinfo.saw_Adobe_marker);
    jpeg_finish_decompress(&cinfo);
    return !s.errors.damaged;
}

} // namespace

OrRefusal<DecodedPicture> readJpeg(std::span<const std::uint8_t> file, Size fitWithin)
{
    Session session;
    DecodedPicture out;
    if (!decode(session, file, fitWithin, out))
        return Refusal{(session.errors.tooLarge ? "" : "unreadable JPEG: ") + std::string(session.errors.message)};
    return out;
}

} // namespace lumen::photos
