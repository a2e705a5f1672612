/*
 * Takes a picture from file bytes to a packed bitmap in a fixed chain of steps, each feeding the
 * next, with the first refusal ending the chain. convertFile only loads the bytes, within a size
 * limit, and hands them to convertPicture.
 */
#include "photos/converter.h"

#include "photos/fitting.h"
#include "photos/orientation.h"
#include "photos/packeddib.h"
#include "photos/quantizer.h"
#include "photos/readers.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace lumen::photos {

namespace {

// Transparent parts show the black around every photo.
void layOverBlack(Picture& picture)
{
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        const unsigned alpha = picture.rgba[i + 3];
        if (alpha == 255)
            continue;
        // Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 =
        // 100.
        for (std::size_t c = 0; c < 3; ++c)
            picture.rgba[i + c] = std::uint8_t((picture.rgba[i + c] * alpha + 127) / 255);
        picture.rgba[i + 3] = 255;
    }
}

std::string sizeText(Size e) { return std::to_string(e.width) + " x " + std::to_string(e.height); }

} // namespace

OrRefusal<std::vector<std::byte>> convertPicture(std::span<const std::uint8_t> file, Size screen)
{
    OrRefusal<DecodedPicture> read = readPicture(file, screen);
    if (Refusal* refused = std::get_if<Refusal>(&read))
        return std::move(*refused);
    DecodedPicture& decoded = std::get<DecodedPicture>(read);
    // Judged by the stored size, since the decoder may already have scaled the picture down for
    // the screen.
    if (decoded.stored.width < smallestSide || decoded.stored.height < smallestSide)
        return Refusal{sizeText(decoded.stored) + " pixels, smaller than " + sizeText({smallestSide, smallestSide})};

    layOverBlack(decoded.picture);
    // Turning comes before fitting because it can swap the sides: a 4000 x 3000 picture lying on
    // its side is fitted to a 1920 x 1080 screen as 3000 x 4000, giving 810 x 1080.
    Picture upright = orient(decoded.picture, decoded.orientation);
    // Frees the pixels no longer needed before the next large buffer is allocated.
    decoded.picture = {};
    Picture fitted = resizeTo(upright, fitInside(upright.extent(), screen));
    upright = {};
    OrRefusal<IndexedPicture> indexed = quantize(fitted);
    if (Refusal* refused = std::get_if<Refusal>(&indexed))
        return std::move(*refused);
    return packDib(std::get<IndexedPicture>(indexed));
}

OrRefusal<std::vector<std::byte>> convertFile(const std::filesystem::path& file, Size screen)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Refusal{std::string("cannot be opened: ") + std::strerror(errno)};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return Refusal{"cannot be read"};
    // Checked before the buffer is allocated; a file of exactly the limit still passes.
    if (std::uintmax_t(size) > largestFileSize)
        return Refusal{"larger than " + std::to_string(largestFileSize >> 20) + " MB"};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return Refusal{"cannot be read"};
    return convertPicture(bytes, screen);
}

} // namespace lumen::photos
