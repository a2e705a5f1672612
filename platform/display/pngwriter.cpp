/*
 * Writes the picture to a neighbouring .part file and renames it to the wanted name only once
 * libpng has finished and the file has closed without error, so that name never shows half a
 * picture. A libpng error jumps back to the setjmp in writePng, and success and failure then share
 * one cleanup path. Rows pass one at a time through packRow into a single reused buffer.
 */
#include "display/pngwriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

namespace lumen::display {

namespace {

// One row of a PNG: a byte per pixel for palette entries, else red, green, blue.
void packRow(const Pixel* pixels, int width, bool entries, png_byte* out)
{
    for (int x = 0; x < width; ++x) {
        Pixel p = pixels[x];
        if (entries) {
            *out++ = png_byte(p);
            continue;
        }
        *out++ = png_byte(redOf(p));
        *out++ = png_byte(greenOf(p));
        *out++ = png_byte(blueOf(p));
    }
}

} // namespace

bool writePng(const Surface& surface, const std::filesystem::path& file, std::string* error,
              const std::array<Pixel, 256>* palette)
{
    std::filesystem::path temporary = file;
    temporary += ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        if (error)
            *error = file.string() + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Volatile because it changes after setjmp: a plain local's value would be indeterminate after
    // a jump back.
    volatile bool ok = false;
    // Made before setjmp, so a jump back skips no destructor; palette rows fill only a third of
    // it.
    std::vector<png_byte> row(std::size_t(surface.width()) * 3);
    std::array<png_color, 256> colors{};
    if (palette)
        for (std::size_t i = 0; i < colors.size(); ++i)
            colors[i] = {png_byte(redOf((*palette)[i])), png_byte(greenOf((*palette)[i])), png_byte(blueOf((*palette)[i]))};
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, out);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, png_uint_32(surface.width()), png_uint_32(surface.height()), 8,
                     palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (palette)
            png_set_PLTE(png, info, colors.data(), int(colors.size()));
        png_write_info(png, info);
        for (int y = 0; y < surface.height(); ++y) {
            packRow(surface.row(y), surface.width(), palette != nullptr, row.data());
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the file only at fclose, so its result counts; it stands first so
    // the file is closed after a libpng error too.
    ok = std::fclose(out) == 0 && ok;
    bool written = ok;
    if (written) {
        std::error_code ec;
        std::filesystem::rename(temporary, file, ec);
        written = !ec;
    }
    if (!written) {
        std::filesystem::remove(temporary);
        if (error && error->empty())
            *error = file.string() + ": the PNG could not be written";
    }
    return written;
}

} // namespace lumen::display
