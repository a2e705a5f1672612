/*
 * Encodes RGBA pictures in memory as JPEG, PNG or WebP bytes, which a separate step puts on disk,
 * so a test can damage or inspect them in between. An orientation is built once as a JPEG-style
 * EXIF block; the PNG path strips its prefix and wraps the rest in a chunk of its own. PNG, WebP
 * and file errors are thrown as runtime_error.
 */
#include "support/picturewriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

namespace lumen::test {

photos::Picture quarters(int width, int height, const std::array<Rgb, 4>& colours)
{
    photos::Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Bottom adds 2 and right adds 1, giving the order of the colours. With an odd size
            // the middle goes right and down: at width 5, columns 0 and 1 are left, 2 to 4 right.
            const Rgb& c = colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            std::uint8_t* px = p.pixel(x, y);
            px[0] = c[0], px[1] = c[1], px[2] = c[2], px[3] = 255;
        }
    return p;
}

namespace {

// An APP1 segment's contents: "Exif\0\0" and a TIFF block whose first
// directory holds the orientation.
std::vector<std::uint8_t> exifBlock(int orientation)
{
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    ExifEntry* entry = exif_entry_new();
    // The entry must belong to a directory before it is initialized, because libexif takes the
    // byte order from the data it hangs in.
    exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, ExifShort(orientation));
    unsigned char* bytes = nullptr;
    unsigned int length = 0;
    exif_data_save_data(data, &bytes, &length);
    std::vector<std::uint8_t> out(bytes, bytes + length);
    std::free(bytes);
    // The directory holds its own reference to the entry, so this drops only ours; releasing the
    // data then frees the rest.
    exif_entry_unref(entry);
    exif_data_unref(data);
    return out;
}

} // namespace

std::vector<std::uint8_t> jpegFile(const photos::Picture& picture, std::optional<int> exifOrientation, int quality)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With no buffer given, libjpeg allocates one and may replace it as it grows. The pointer and
    // size are final only after jpeg_finish_compress, and the buffer is ours to free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(picture.width);
    cinfo.image_height = JDIMENSION(picture.height);
    cinfo.input_components = 4;
    // Four bytes per pixel are read and the fourth is ignored, so transparency is lost. The colour
    // space must be set before jpeg_set_defaults, which derives the file's own from it.
    cinfo.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // A marker has to come after the start of compression and before the first scanline.
    if (exifOrientation) {
        std::vector<std::uint8_t> exif = exifBlock(*exifOrientation);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.pixel(0, int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

namespace {

// PNG stores its numbers high byte first: 0x01020304 becomes 01 02 03 04.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}

// An eXIf chunk: the EXIF block without the "Exif\0\0" a JPEG puts first.
std::vector<std::uint8_t> exifChunk(int orientation)
{
    const std::vector<std::uint8_t> block = exifBlock(orientation);
    std::vector<std::uint8_t> chunk;
    putBigEndian(chunk, std::uint32_t(block.size() - 6));
    chunk.insert(chunk.end(), {'e', 'X', 'I', 'f'});
    chunk.insert(chunk.end(), block.begin() + 6, block.end());
    // The checksum covers the chunk's type and data but not its length, so it starts 4 bytes in.
    putBigEndian(chunk, std::uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4))));
    return chunk;
}

} // namespace

std::vector<std::uint8_t> pngFile(const photos::Picture& picture, std::optional<int> exifOrientation)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call has no memory to write to and only reports the size needed; the second
    // encodes into a buffer of that size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgba.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.rgba.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    out.resize(size);
    if (exifOrientation) {
        // After the signature (8 bytes) and the header chunk (25).
        const std::vector<std::uint8_t> chunk = exifChunk(*exifOrientation);
        out.insert(out.begin() + 33, chunk.begin(), chunk.end());
    }
    return out;
}

std::vector<std::uint8_t> webpFile(const photos::Picture& picture)
{
    std::uint8_t* bytes = nullptr;
    const std::size_t size =
        WebPEncodeLosslessRGBA(picture.rgba.data(), picture.width, picture.height, picture.width * 4, &bytes);
    if (!size)
        throw std::runtime_error("libwebp cannot encode the picture");
    std::vector<std::uint8_t> out(bytes, bytes + size);
    WebPFree(bytes);
    return out;
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // One check after the write also catches a file that could not be opened, since its stream
    // stays failed.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace lumen::test
