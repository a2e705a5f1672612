// The photos of a photo folder, made for one screen: the first 20 usable
// pictures in name order, each taken from the cache when it holds a photo
// for that picture and screen, else made from the file and kept in the
// cache for the next run. Pictures are made on worker threads, as many as
// the machine has processors (up to 8), the folder looked through on one of
// them too, each with its share of the cores. An album started for a
// program that shows its photos as they come makes its pictures one at a
// time until the first photo is ready, so that it is ready soonest; one
// made whole at once starts on all the workers. Pictures that cannot be
// used are skipped, each with a line saying why; a conversion that takes
// longer than a moment says how far it has come.
//
// The workers only make photos. Whoever owns the album takes over what they
// have finished, in name order, when it counts the photos: only then does a
// photo join the album and are its lines said, on the owner's thread. A
// photo is taken over whole, never while a worker still makes it, and the
// owner never waits for one unless it asks to (make, finish).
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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace lumen::photos {

inline constexpr std::size_t albumSize = 20;

struct AlbumRequest {
    std::filesystem::path folder;
    Size screen;
    std::optional<std::filesystem::path> cacheDirectory; // none: nothing is kept
    // Where the lines go, one at a time, without a line end; called only on
    // the album owner's thread.
    std::function<void(const std::string&)> say;
    // How long the making may take before it reports its progress.
    std::chrono::milliseconds quietFor{1000};
    // Called on a worker just before it prepares a picture, with the
    // picture's path; a test holds workers there. None: nothing is called.
    std::function<void(const std::filesystem::path&)> beforePreparing{};
};

class PhotoAlbum : public kernel::PhotoSource {
public:
    // Makes every photo before it returns, all workers at once from the
    // start.
    static PhotoAlbum make(const AlbumRequest& request);
    // Starts the making on worker threads and returns at once; the photos
    // join the album as they are counted once they are made, the first
    // soonest.
    static PhotoAlbum start(const AlbumRequest& request);

    PhotoAlbum(PhotoAlbum&&) noexcept;
    PhotoAlbum& operator=(PhotoAlbum&&) = delete;
    // Stops the workers: those making a photo are left to end on their own
    // rather than waited for beyond a moment, so that the program can end
    // at once. A photo they make then may still be kept in the cache, in one
    // step, or not at all.
    ~PhotoAlbum() override;

    // The photos taken over so far.
    bool empty() const { return slots_.empty(); }
    std::size_t size() const { return slots_.size(); }
    // Takes over the photos the workers have finished, in name order, up to
    // the first picture not yet made, and says their lines; how many photos
    // there are then. Never waits.
    std::size_t count() const override;
    // Whether more photos may still come: the album is neither full nor at
    // the end of the folder.
    bool more() const override { return !done_; }
    // Waits until every photo is made, taking each over as it comes, and
    // the workers have ended.
    void finish();
    std::span<std::byte> photo(std::size_t i) override;
    // Has every photo now, as the program would one by one.
    void haveAll();
    // Why there are no photos, when the album is done with none: one line.
    const std::string& whyEmpty() const { return whyEmpty_; }

    // What the making did, for the photos taken over so far.
    mutable std::size_t converted = 0; // made from their files
    mutable std::size_t fromCache = 0;
    mutable std::size_t skipped = 0;

    // One photo: its picture, and its bitmap once had.
    struct Slot {
        std::filesystem::path picture;
        std::optional<CacheKey> key;
        std::optional<PhotoBytes> bytes;
        bool failed = false;
    };

    // What became of one picture, and the workers' shared state (album.cpp).
    struct Outcome;
    struct Making;

private:
    PhotoAlbum() = default;
    static PhotoAlbum begin(const AlbumRequest& request, bool firstSoonest);
    void takeOver(bool wait) const;
    void take(Outcome&& made, const std::string& name) const;
    // Stops the workers, waiting for them all, or only for a moment.
    void stopMaking(bool waitForAll);

    AlbumRequest request_;
    std::optional<PhotoCache> cache_;
    // What the album owner has taken over; counting takes over more, so the
    // const counting calls change these.
    mutable std::vector<Slot> slots_;
    mutable std::string whyEmpty_;
    mutable bool done_ = false;
    mutable std::size_t next_ = 0; // the next picture to take over
    mutable bool slow_ = false, reported_ = false, cacheComplained_ = false;
    std::chrono::steady_clock::time_point started_;
    std::shared_ptr<Making> making_;
    std::vector<std::thread> workers_;
};

} // namespace lumen::photos
