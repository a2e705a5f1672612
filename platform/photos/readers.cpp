/*
 * Chooses a decoder by the signature at the start of the data, and refuses data that matches none.
 */
#include "photos/readers.h"

#include <cstring>

namespace lumen::photos {

namespace {

// The length is compared first, so a file too short for the signature is simply no match.
bool startsWith(std::span<const std::uint8_t> file, std::size_t at, const char* magic, std::size_t length)
{
    return file.size() >= at + length && std::memcmp(file.data() + at, magic, length) == 0;
}

} // namespace

OrRefusal<DecodedPicture> readPicture(std::span<const std::uint8_t> file, Size fitWithin)
{
    if (startsWith(file, 0, "\xFF\xD8\xFF", 3))
        return readJpeg(file, fitWithin);
    if (startsWith(file, 0, "\x89PNG\r\n\x1A\n", 8))
        return readPng(file);
    // Bytes 4 to 7 hold the RIFF size and are not compared.
    if (startsWith(file, 0, "RIFF", 4) && startsWith(file, 8, "WEBP", 4))
        return readWebp(file);
    return Refusal{"not a JPEG, PNG or WebP picture"};
}

} // namespace lumen::photos
