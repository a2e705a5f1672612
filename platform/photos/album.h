// The photos of a photo folder, made for one screen: the first 20 usable
// pictures in name order, each taken from the cache when it holds a photo
// for that picture and screen, else made from the file and kept in the
// cache for the next run. Pictures are made on as many threads as the
// machine has processors, and reported in name order. Pictures that cannot
// be used are skipped, each with a line saying why; a first conversion that
// takes longer than a moment says how far it has come.
//
// A photo found in the cache is read when it is first asked for, and only
// then is its every byte checked; one found damaged then is made again from
// its picture on the spot. So a start whose photos are all in the cache
// reads only the first before showing it.
#pragma once

#include "kernel/photosource.h"
#include "photos/packeddib.h"
#include "photos/photocache.h"
#include "photos/picture.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumen::photos {

inline constexpr std::size_t albumSize = 20;

struct AlbumRequest {
    std::filesystem::path folder;
    Size screen;
    std::optional<std::filesystem::path> cacheDirectory; // none: nothing is kept
    // Where the lines go, one at a time, without a line end.
    std::function<void(const std::string&)> say;
    // How long the making may take before it reports its progress.
    std::chrono::milliseconds quietFor{1000};
};

class PhotoAlbum : public kernel::PhotoSource {
public:
    static PhotoAlbum make(const AlbumRequest& request);

    bool empty() const { return slots_.empty(); }
    std::size_t size() const { return slots_.size(); }
    std::size_t count() const override { return slots_.size(); }
    std::span<std::byte> photo(std::size_t i) override;
    // Has every photo now, as the program would one by one.
    void haveAll();
    // Why there are no photos, when there are none: one line.
    const std::string& whyEmpty() const { return whyEmpty_; }

    // What the making did.
    std::size_t converted = 0; // made from their files
    std::size_t fromCache = 0;
    std::size_t skipped = 0;

    // One photo: its picture, and its bitmap once had.
    struct Slot {
        std::filesystem::path picture;
        std::optional<CacheKey> key;
        std::optional<PhotoBytes> bytes;
        bool failed = false;
    };

private:
    AlbumRequest request_;
    std::optional<PhotoCache> cache_;
    std::vector<Slot> slots_;
    std::string whyEmpty_;
};

} // namespace lumen::photos
