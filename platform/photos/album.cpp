#include "photos/album.h"

#include "photos/converter.h"
#include "photos/folderscan.h"
#include "photos/quantizer.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace lumen::photos {

namespace fs = std::filesystem;

namespace {

// What became of one picture.
struct Outcome {
    std::optional<PhotoAlbum::Slot> slot; // none when it cannot be used
    std::string refusal;
    bool fromCache = false;
    bool cacheWasDamaged = false;
    std::optional<std::string> cacheUnwritable;
};

// The picture made into a photo, and kept in the cache when there is one.
Outcome convert(const fs::path& picture, Size screen, const std::optional<PhotoCache>& cache,
                const std::optional<CacheKey>& key)
{
    Outcome out;
    OrRefusal<std::vector<std::byte>> made;
    try {
        made = convertFile(picture, screen);
    } catch (const std::bad_alloc&) {
        made = Refusal{"not enough memory to convert it"};
    }
    if (Refusal* refused = std::get_if<Refusal>(&made)) {
        out.refusal = std::move(refused->reason);
        return out;
    }
    out.slot = PhotoAlbum::Slot{picture, key, PhotoBytes{std::move(std::get<std::vector<std::byte>>(made)), 0}};
    if (cache && key)
        out.cacheUnwritable = cache->store(*key, out.slot->bytes->dib());
    return out;
}

// A photo from the cache when an entry there looks whole (it is read when
// first asked for), else made now.
Outcome prepare(const fs::path& picture, Size screen, const std::optional<PhotoCache>& cache)
{
    std::optional<CacheKey> key = cache ? CacheKey::of(picture, screen) : std::nullopt;
    bool damaged = false;
    if (key) {
        const PhotoCache::Found found = cache->look(*key, screen);
        if (found == PhotoCache::Found::Whole) {
            Outcome out;
            out.slot = PhotoAlbum::Slot{picture, key, std::nullopt};
            out.fromCache = true;
            return out;
        }
        damaged = found == PhotoCache::Found::Damaged;
    }
    Outcome out = convert(picture, screen, cache, key);
    out.cacheWasDamaged = damaged;
    return out;
}

// The pictures prepared on worker threads, taken in order. Workers take no
// picture past the limit the taker sets, so that no more are made than the
// album can still hold, and none once it is full.
class Workshop {
public:
    Workshop(const std::vector<fs::path>& pictures, Size screen, const std::optional<PhotoCache>& cache,
             std::size_t limit)
        : pictures_(pictures), screen_(screen), cache_(cache), outcomes_(pictures.size()), limit_(limit)
    {
        const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
        const auto workers = unsigned(std::min<std::size_t>(std::min(cores, 8u), pictures.size()));
        // Each worker's quantiser threads are its share of the cores, so
        // that the workers together run no more threads than there are.
        const unsigned share = workers ? std::max(cores / workers, 1u) : 1u;
        for (unsigned i = 0; i < workers; ++i)
            threads_.emplace_back([this, share] {
                limitQuantizerThreads(share);
                work();
            });
    }
    ~Workshop()
    {
        stop();
        for (std::thread& t : threads_)
            t.join();
    }
    Workshop(const Workshop&) = delete;
    Workshop& operator=(const Workshop&) = delete;

    // Waits for picture `i` until `deadline`; nullptr when it is not ready.
    Outcome* wait(std::size_t i, std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        made_.wait_until(lock, deadline, [&] { return outcomes_[i].has_value(); });
        return outcomes_[i] ? &*outcomes_[i] : nullptr;
    }
    // Pictures up to (not including) `limit` may be prepared.
    void allow(std::size_t limit)
    {
        std::lock_guard lock(mutex_);
        limit_ = std::max(limit_, limit);
        wanted_.notify_all();
    }
    void stop()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        wanted_.notify_all();
    }

private:
    static constexpr std::size_t none = std::size_t(-1);

    std::size_t take()
    {
        std::unique_lock lock(mutex_);
        wanted_.wait(lock, [&] { return stopped_ || next_ < limit_ || next_ >= pictures_.size(); });
        return stopped_ || next_ >= pictures_.size() ? none : next_++;
    }

    void work()
    {
        for (std::size_t i = take(); i != none; i = take()) {
            Outcome outcome = prepare(pictures_[i], screen_, cache_);
            std::lock_guard lock(mutex_);
            outcomes_[i] = std::move(outcome);
            made_.notify_all();
        }
    }

    const std::vector<fs::path>& pictures_;
    const Size screen_;
    const std::optional<PhotoCache>& cache_;
    std::vector<std::optional<Outcome>> outcomes_;
    std::size_t next_ = 0;
    std::size_t limit_;
    bool stopped_ = false;
    std::mutex mutex_;
    std::condition_variable made_, wanted_;
    std::vector<std::thread> threads_;
};

std::string sizeText(Size e) { return std::to_string(e.width) + "x" + std::to_string(e.height); }

} // namespace

PhotoAlbum PhotoAlbum::make(const AlbumRequest& request)
{
    PhotoAlbum album;
    album.request_ = request;
    auto scanned = scanFolder(request.folder);
    if (const std::string* problem = std::get_if<std::string>(&scanned)) {
        album.whyEmpty_ = *problem;
        return album;
    }
    const std::vector<fs::path>& pictures = std::get<std::vector<fs::path>>(scanned);
    if (request.cacheDirectory) {
        album.cache_.emplace(*request.cacheDirectory);
        album.cache_->removeStaleTemporaries();
    }

    const auto started = std::chrono::steady_clock::now();
    // Once a moment has passed, each photo made from its file is reported.
    bool slow = false, reported = false;
    bool cacheComplained = false;
    Workshop workshop(pictures, request.screen, album.cache_, albumSize);
    for (std::size_t i = 0; i < pictures.size() && album.slots_.size() < albumSize; ++i) {
        Outcome* made = slow ? nullptr : workshop.wait(i, started + request.quietFor);
        if (!made) {
            slow = true;
            made = workshop.wait(i, std::chrono::steady_clock::time_point::max());
        }
        const std::string name = pictures[i].string();
        if (made->cacheWasDamaged)
            request.say("the cached photo of " + name + " was damaged; made it again");
        if (made->cacheUnwritable && !std::exchange(cacheComplained, true))
            request.say("cannot keep the photos in " + album.cache_->directory().string() + " (" +
                        *made->cacheUnwritable + "); they are made again at the next start");
        if (!made->slot) {
            ++album.skipped;
            request.say("skipped " + name + ": " + made->refusal);
            workshop.allow(i + 1 + albumSize - album.slots_.size());
            continue;
        }
        ++(made->fromCache ? album.fromCache : album.converted);
        album.slots_.push_back(std::move(*made->slot));
        if (slow && !made->fromCache) {
            if (!std::exchange(reported, true))
                request.say("converting the pictures in " + request.folder.string() + " for a " +
                            sizeText(request.screen) + " screen; the next start takes them from the cache");
            request.say("photo " + std::to_string(album.slots_.size()) + " of up to " + std::to_string(albumSize) +
                        ": " + name);
        }
    }
    workshop.stop();
    if (album.slots_.empty())
        album.whyEmpty_ = pictures.empty() ? request.folder.string() + " holds no JPEG, PNG or WebP picture"
                                           : request.folder.string() + " holds no usable picture";
    return album;
}

std::span<std::byte> PhotoAlbum::photo(std::size_t i)
{
    if (i >= slots_.size())
        return {};
    Slot& slot = slots_[i];
    if (slot.bytes)
        return slot.bytes->dib();
    if (slot.failed || !cache_ || !slot.key)
        return {};
    PhotoCache::Entry entry = cache_->load(*slot.key, request_.screen);
    if (entry.found == PhotoCache::Found::Whole) {
        slot.bytes = std::move(entry.photo);
        return slot.bytes->dib();
    }
    // Damaged (or gone) since it was looked at: made again.
    const std::string name = slot.picture.string();
    request_.say("the cached photo of " + name + " was damaged; made it again");
    Outcome made = convert(slot.picture, request_.screen, cache_, slot.key);
    if (!made.slot) {
        slot.failed = true;
        request_.say("cannot show " + name + ": " + made.refusal);
        return {};
    }
    --fromCache;
    ++converted;
    slot.bytes = std::move(made.slot->bytes);
    return slot.bytes->dib();
}

void PhotoAlbum::haveAll()
{
    for (std::size_t i = 0; i < slots_.size(); ++i)
        photo(i);
}

} // namespace lumen::photos
