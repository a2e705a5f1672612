/*
 * Builds cache entries out of a packed bitmap and a key text, and takes them apart again with each
 * field checked. CacheKey::of makes the key text and derives the file name from its hash; store
 * encodes the entry and hands it to FileReplacement. load reads the file in full and runs
 * photoInCacheEntry over it, while look stops before the colour table and does not check the CRC.
 * Writer and readers place the bitmap with dibOffset, so a change of layout must reach
 * encodeCacheEntry, photoInCacheEntry and look together.
 */
#include "photos/photocache.h"

#include "base/filereplacement.h"
#include "photos/packeddib.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumen::photos {

namespace {

// Raised whenever a photo made from the same picture would come out
// different.
constexpr int photoVersion = 1;

constexpr char magic[8] = {'L', 'F', 'P', 'H', 'O', 'T', 'O', '\1'};
// magic, key length (32 bits), bitmap length (64 bits), CRC-32 of the
// bitmap (32 bits); then the key, zeros up to a multiple of 16 bytes, and
// the bitmap, which so lies as well aligned in the entry as read into
// memory as a resource does in a module.
constexpr std::size_t fixedHeaderSize = sizeof magic + 4 + 8 + 4;
constexpr std::size_t dibAlignment = 16;

// Rounds the end of the key up to a multiple of 16: a key of 50 bytes ends at 24 + 50 = 74, so the
// bitmap starts at 80, while one of 40 ends at 64 exactly and gets no padding.
std::size_t dibOffset(std::size_t keyLength)
{
    return (fixedHeaderSize + keyLength + dibAlignment - 1) / dibAlignment * dibAlignment;
}

// The 64-bit FNV-1a hash. It only names the file: two keys with the same hash share a name, and
// the comparison with the key stored in the entry then tells them apart.
std::uint64_t fnv1a(std::string_view text)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

void putLittle(std::vector<std::byte>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::byte(v >> (8 * i)));
}

std::uint64_t getLittle(const std::byte* at, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | std::to_integer<std::uint64_t>(at[i]);
    return v;
}

std::uint32_t crcOf(std::span<const std::byte> bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t at = 0;
    while (at < bytes.size()) {
        // zlib takes the length as a uInt, commonly 32 bits, so longer data goes in pieces of at
        // most 1 GiB, each continuing from the CRC so far.
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), uInt(n));
        at += n;
    }
    return std::uint32_t(crc);
}

std::optional<std::vector<std::byte>> readWhole(const std::filesystem::path& file, bool* missing)
{
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    *missing = fd < 0 && errno == ENOENT;
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::vector<std::byte>> out;
    // Anything but a regular file, or one over 2 GiB, gives nullopt with missing left false, which
    // load reports as Damaged.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uintmax_t(st.st_size) <= (std::uintmax_t(1) << 31)) {
        std::vector<std::byte> bytes(std::size_t(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            // An error or an early end of file keeps what was read; photoInCacheEntry later
            // compares that length with the one in the header.
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        bytes.resize(got);
        out = std::move(bytes);
    }
    close(fd);
    return out;
}

} // namespace

std::optional<CacheKey> CacheKey::of(const std::filesystem::path& picture, Size screen)
{
    // The same file reached through a symbolic link has the same key.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::canonical(picture, error);
    struct stat st {};
    if (error || stat(absolute.c_str(), &st) != 0)
        return std::nullopt;
    CacheKey key;
    // The nanoseconds count too, so a picture rewritten at the same size within one second still
    // gets a new key where the file system records them.
    key.text = absolute.string() + '\n' + std::to_string(st.st_size) + '\n' + std::to_string(st.st_mtim.tv_sec) +
               '.' + std::to_string(st.st_mtim.tv_nsec) + '\n' + std::to_string(screen.width) + 'x' +
               std::to_string(screen.height) + '\n' + std::to_string(photoVersion);
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.photo", static_cast<unsigned long long>(fnv1a(key.text)));
    key.fileName = name;
    return key;
}

std::vector<std::byte> encodeCacheEntry(const std::string& key, std::span<const std::byte> dib)
{
    std::vector<std::byte> out;
    out.reserve(dibOffset(key.size()) + dib.size());
    for (char c : magic)
        out.push_back(std::byte(c));
    putLittle(out, key.size(), 4);
    putLittle(out, dib.size(), 8);
    putLittle(out, crcOf(dib), 4);
    for (char c : key)
        out.push_back(std::byte(c));
    out.resize(dibOffset(key.size()));
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

std::optional<std::size_t> photoInCacheEntry(std::span<const std::byte> entry, const std::string& key, Size screen)
{
    const std::size_t offset = dibOffset(key.size());
    // The offset comes from the key asked for, not from the entry, and is at least 32. Once the
    // entry is that long, the reads of the header and of the key's bytes stay inside it, and
    // entry.size() - offset below cannot wrap.
    if (entry.size() < offset || std::memcmp(entry.data(), magic, sizeof magic) != 0)
        return std::nullopt;
    const std::uint64_t keyLength = getLittle(entry.data() + 8, 4);
    const std::uint64_t dibLength = getLittle(entry.data() + 12, 8);
    const auto crc = std::uint32_t(getLittle(entry.data() + 20, 4));
    if (keyLength != key.size() || dibLength != entry.size() - offset ||
        std::memcmp(entry.data() + fixedHeaderSize, key.data(), key.size()) != 0)
        return std::nullopt;
    const std::span<const std::byte> dib = entry.subspan(offset);
    if (!isPhotoDib(dib, screen) || crcOf(dib) != crc)
        return std::nullopt;
    return offset;
}

PhotoCache::Found PhotoCache::look(const CacheKey& key, Size screen) const
{
    int fd = open((directory_ / key.fileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Found::Missing : Found::Damaged;
    const std::size_t offset = dibOffset(key.text.size());
    // Room for the fixed header, key, padding and BITMAPINFOHEADER, less than which no whole entry
    // has; a shorter file gives a short pread and counts as Damaged.
    std::vector<std::byte> head(offset + dibHeaderSize);
    struct stat st {};
    const ssize_t got = fstat(fd, &st) == 0 ? pread(fd, head.data(), head.size(), 0) : -1;
    close(fd);
    if (got != ssize_t(head.size()) || std::memcmp(head.data(), magic, sizeof magic) != 0 ||
        getLittle(head.data() + 8, 4) != key.text.size() ||
        std::memcmp(head.data() + fixedHeaderSize, key.text.data(), key.text.size()) != 0)
        return Found::Damaged;
    const std::uint64_t dibLength = getLittle(head.data() + 12, 8);
    if (std::uint64_t(st.st_size) != offset + dibLength ||
        !isPhotoDibHeader(std::span(head).subspan(offset), std::size_t(dibLength), screen))
        return Found::Damaged;
    return Found::Whole;
}

PhotoCache::Entry PhotoCache::load(const CacheKey& key, Size screen) const
{
    bool missing = false;
    std::optional<std::vector<std::byte>> bytes = readWhole(directory_ / key.fileName, &missing);
    if (!bytes)
        return {missing ? Found::Missing : Found::Damaged, {}};
    std::optional<std::size_t> offset = photoInCacheEntry(*bytes, key.text, screen);
    if (!offset)
        return {Found::Damaged, {}};
    return {Found::Whole, {std::move(*bytes), *offset}};
}

void PhotoCache::removeStaleTemporaries() const
{
    FileReplacement::removeOrphans(directory_);
}

std::optional<std::string> PhotoCache::store(const CacheKey& key, std::span<const std::byte> dib) const
{
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error)
        return error.message();
    std::optional<FileReplacement> replacement;
    // Each step runs only if the one before gave no error, so an entry whose write failed is never
    // committed.
    error = FileReplacement::begin(directory_ / key.fileName, replacement);
    if (!error)
        error = replacement->write(encodeCacheEntry(key.text, dib));
    if (!error)
        error = replacement->commit();
    if (error)
        return error.message();
    return std::nullopt;
}

} // namespace lumen::photos
