// The photos already made, kept between runs: one file for each picture and
// screen size, in the cache directory the host names (the product's folder
// in $XDG_CACHE_HOME, else in ~/.cache). An entry is found by a key of the
// picture's path (its symbolic links resolved), size and modification time,
// the screen's size and the version of the way photos are made, so that a
// changed picture or another screen makes a new one. Each entry carries its
// key and a CRC-32 of its bitmap; one that does not match in every detail
// counts as damaged and is never shown. An entry is put in place in one step
// (base/filereplacement.h), so that a reader sees a whole entry or none.
#pragma once

#include "photos/packeddib.h"
#include "photos/picture.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumen::photos {

struct CacheKey {
    std::string text;     // what the entry is for, stored in it
    std::string fileName; // the entry's name in the directory

    // The key for `picture` on `screen`; nullopt when the picture cannot be
    // looked at (it is then not read either).
    static std::optional<CacheKey> of(const std::filesystem::path& picture, Size screen);
};

class PhotoCache {
public:
    explicit PhotoCache(std::filesystem::path directory) : directory_(std::move(directory)) {}

    enum class Found { Whole, Missing, Damaged };
    struct Entry {
        Found found = Found::Missing;
        PhotoBytes photo; // when Whole: the entry, its bitmap checked
    };
    // The entry for `key`, its bitmap checked to be a photo for `screen`.
    Entry load(const CacheKey& key, Size screen) const;
    // Whether there is an entry for `key` that looks whole, from its header
    // and length alone (load checks the rest): Whole, Missing or Damaged.
    Found look(const CacheKey& key, Size screen) const;

    // Keeps `dib` under `key`; the reason, in a few words, when it cannot.
    std::optional<std::string> store(const CacheKey& key, std::span<const std::byte> dib) const;

    const std::filesystem::path& directory() const { return directory_; }

    // Removes the temporary files of writers that died mid-write, those
    // whose writer no longer runs; a running writer's are left alone.
    void removeStaleTemporaries() const;

private:
    std::filesystem::path directory_;
};

// The entry file's whole contents, and where in them its bitmap lies when
// the entry is whole and for `key`; exposed for the fuzz target.
std::vector<std::byte> encodeCacheEntry(const std::string& key, std::span<const std::byte> dib);
std::optional<std::size_t> photoInCacheEntry(std::span<const std::byte> entry, const std::string& key, Size screen);

} // namespace lumen::photos
