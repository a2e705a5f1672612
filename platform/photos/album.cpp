#include "photos/album.h"

#include "photos/converter.h"
#include "photos/folderscan.h"
#include "photos/quantizer.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace lumen::photos {

namespace fs = std::filesystem;

// What became of one picture.
struct PhotoAlbum::Outcome {
    std::optional<PhotoAlbum::Slot> slot; // none when it cannot be used
    std::string refusal;
    bool fromCache = false;
    bool cacheWasDamaged = false;
    // Why storing failed. The photo itself is still good, so the slot is filled all the same.
    std::optional<std::string> cacheUnwritable;
};

namespace {

using Outcome = PhotoAlbum::Outcome;

// The picture made into a photo, and kept in the cache when there is one.
Outcome convert(const fs::path& picture, Size screen, const std::optional<PhotoCache>& cache,
                const std::optional<CacheKey>& key)
{
    Outcome out;
    OrRefusal<std::vector<std::byte>> made;
    try {
        made = convertFile(picture, screen);
    } catch (const std::bad_alloc&) {
        // Running out of memory costs only this picture. The resampler reports its failure as
        // bad_alloc too, and an exception leaving a worker thread would end the program.
        made = Refusal{"not enough memory to convert it"};
    }
    if (Refusal* refused = std::get_if<Refusal>(&made)) {
        out.refusal = std::move(refused->reason);
        return out;
    }
    out.slot = PhotoAlbum::Slot{picture, key, PhotoBytes{std::move(std::get<std::vector<std::byte>>(made)), 0}};
    // The vector has been moved into the slot by now, so the bytes to store are read from there.
    if (cache && key)
        out.cacheUnwritable = cache->store(*key, out.slot->bytes->dib());
    return out;
}

// A photo from the cache when an entry there looks whole (it is read when
// first asked for), else made now.
Outcome prepare(const fs::path& picture, Size screen, const std::optional<PhotoCache>& cache)
{
    // Without a key the picture is neither looked up nor stored, just converted.
    std::optional<CacheKey> key = cache ? CacheKey::of(picture, screen) : std::nullopt;
    bool damaged = false;
    if (key) {
        const PhotoCache::Found found = cache->look(*key, screen);
        if (found == PhotoCache::Found::Whole) {
            Outcome out;
            // The empty bytes tell photo() that this one still has to be loaded.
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

std::string sizeText(Size e) { return std::to_string(e.width) + "x" + std::to_string(e.height); }

} // namespace

// What the workers share with the album, and with each other: the folder's
// pictures once looked through, and each one's outcome once prepared. A
// worker takes pictures in name order, none past the limit (the album's
// size, and one more for each picture refused), so that no more are made
// than the album can hold, and none once the album's owner is done.
struct PhotoAlbum::Making {
    Making(const AlbumRequest& request, std::optional<PhotoCache> photoCache, bool firstAlone)
        : folder(request.folder), screen(request.screen), cache(std::move(photoCache)),
          beforePreparing(request.beforePreparing), firstPhotoAlone(firstAlone)
    {
    }

    const fs::path folder;
    const Size screen;
    const std::optional<PhotoCache> cache;
    const std::function<void(const fs::path&)> beforePreparing;
    // Whether pictures are made one at a time until a photo is ready.
    const bool firstPhotoAlone;

    std::mutex mutex;
    std::condition_variable made;   // an outcome is in, the folder is looked through, or a worker ended
    std::condition_variable wanted; // the folder is looked through, the limit moved, or the making stopped
    bool scanned = false;
    std::optional<std::string> scanProblem;
    std::vector<fs::path> pictures; // not changed once scanned
    std::vector<std::optional<Outcome>> outcomes;
    std::size_t next = 0;
    std::size_t refused = 0;
    std::size_t preparing = 0; // pictures being prepared now
    bool photoReady = false;   // a usable photo is in
    bool stopped = false;
    unsigned running = 0; // workers not yet ended
};

namespace {

constexpr std::size_t nothingLeft = std::size_t(-1);
constexpr unsigned firstPhotoThreads = 4;

// One worker: the first looks through the folder; then each prepares
// pictures until none is left or wanted.
void work(const std::shared_ptr<PhotoAlbum::Making>& making, unsigned index, unsigned threads, unsigned cores)
{
    PhotoAlbum::Making& m = *making;
    if (index == 0) {
        if (m.cache)
            m.cache->removeStaleTemporaries();
        auto scanned = scanFolder(m.folder);
        std::lock_guard lock(m.mutex);
        if (std::string* problem = std::get_if<std::string>(&scanned)) {
            m.scanProblem = std::move(*problem);
        } else {
            m.pictures = std::move(std::get<std::vector<fs::path>>(scanned));
            m.outcomes.resize(m.pictures.size());
        }
        m.scanned = true;
        m.wanted.notify_all();
        m.made.notify_all();
    }
    unsigned share = 1;
    bool needed;
    {
        std::unique_lock lock(m.mutex);
        m.wanted.wait(lock, [&] { return m.scanned || m.stopped; });
        const auto workers = unsigned(std::min<std::size_t>(threads, m.pictures.size()));
        needed = index < workers;
        // Each worker's quantiser threads are its share of the cores, so
        // that the workers together run no more threads than there are.
        if (needed)
            share = std::max(cores / workers, 1u);
    }
    // When the first photo is wanted soonest, pictures are prepared one at
    // a time until a photo is ready, the quantiser on a few cores (more gain
    // little, and lose much on a busy machine); after that, or else from
    // the start, each worker takes the next picture as it can.
    bool alone = false;
    auto take = [&m, &alone] {
        std::unique_lock lock(m.mutex);
        m.wanted.wait(lock, [&] {
            return m.stopped || m.next >= m.pictures.size() ||
                   (m.next < albumSize + m.refused && (!m.firstPhotoAlone || m.photoReady || m.preparing == 0));
        });
        if (m.stopped || m.next >= m.pictures.size())
            return nothingLeft;
        alone = m.firstPhotoAlone && !m.photoReady;
        ++m.preparing;
        return m.next++;
    };
    for (std::size_t i = needed ? take() : nothingLeft; i != nothingLeft; i = take()) {
        limitQuantizerThreads(alone ? std::min(cores, firstPhotoThreads) : share);
        if (m.beforePreparing)
            m.beforePreparing(m.pictures[i]);
        Outcome outcome;
        try {
            outcome = prepare(m.pictures[i], m.screen, m.cache);
        } catch (const std::exception& e) {
            outcome = Outcome{};
            outcome.refusal = e.what();
        }
        std::lock_guard lock(m.mutex);
        --m.preparing;
        if (outcome.slot)
            m.photoReady = true;
        else
            ++m.refused;
        m.outcomes[i] = std::move(outcome);
        m.wanted.notify_all();
        m.made.notify_all();
    }
    std::lock_guard lock(m.mutex);
    --m.running;
    m.made.notify_all();
}

} // namespace

PhotoAlbum PhotoAlbum::start(const AlbumRequest& request) { return begin(request, true); }

PhotoAlbum PhotoAlbum::begin(const AlbumRequest& request, bool firstSoonest)
{
    PhotoAlbum album;
    album.request_ = request;
    if (request.cacheDirectory)
        album.cache_.emplace(*request.cacheDirectory);
    album.started_ = std::chrono::steady_clock::now();
    album.making_ = std::make_shared<Making>(request, album.cache_, firstSoonest);
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    const unsigned threads = std::min(cores, 8u);
    album.making_->running = threads;
    for (unsigned i = 0; i < threads; ++i)
        album.workers_.emplace_back([making = album.making_, i, threads, cores] { work(making, i, threads, cores); });
    return album;
}

PhotoAlbum PhotoAlbum::make(const AlbumRequest& request)
{
    PhotoAlbum album = begin(request, false);
    album.finish();
    return album;
}

PhotoAlbum::PhotoAlbum(PhotoAlbum&&) noexcept = default;

PhotoAlbum::~PhotoAlbum()
{
    if (!making_)
        return;
    // What is finished by now is said before the album goes.
    takeOver(false);
    stopMaking(false);
}

void PhotoAlbum::stopMaking(bool waitForAll)
{
    Making& m = *making_;
    bool ended;
    {
        std::unique_lock lock(m.mutex);
        m.stopped = true;
        m.wanted.notify_all();
        // Workers between pictures end at once; one in the middle of a
        // photo is not waited for beyond a moment.
        if (waitForAll)
            m.made.wait(lock, [&] { return m.running == 0; });
        ended = m.made.wait_for(lock, std::chrono::milliseconds(20), [&] { return m.running == 0; });
    }
    for (std::thread& t : workers_) {
        if (ended)
            t.join();
        else
            t.detach(); // it holds the shared state until it ends
    }
    workers_.clear();
    making_.reset();
}

std::size_t PhotoAlbum::count() const
{
    takeOver(false);
    return slots_.size();
}

void PhotoAlbum::finish()
{
    takeOver(true);
    if (making_)
        stopMaking(true);
}

void PhotoAlbum::takeOver(bool wait) const
{
    if (done_ || !making_)
        return;
    Making& m = *making_;
    std::unique_lock lock(m.mutex);
    for (;;) {
        if (m.scanned) {
            if (m.scanProblem) {
                whyEmpty_ = *m.scanProblem;
                break;
            }
            if (slots_.size() >= albumSize || next_ >= m.pictures.size()) {
                if (slots_.empty())
                    whyEmpty_ = m.pictures.empty() ? request_.folder.string() + " holds no JPEG, PNG or WebP picture"
                                                   : request_.folder.string() + " holds no usable picture";
                break;
            }
            if (m.outcomes[next_]) {
                Outcome made = std::move(*m.outcomes[next_]);
                m.outcomes[next_].reset();
                const std::string name = m.pictures[next_].string();
                ++next_;
                lock.unlock();
                take(std::move(made), name);
                lock.lock();
                continue;
            }
        }
        if (!wait)
            return;
        m.made.wait(lock);
    }
    // Done: no more pictures are wanted.
    done_ = true;
    m.stopped = true;
    m.wanted.notify_all();
}

void PhotoAlbum::take(Outcome&& made, const std::string& name) const
{
    if (made.cacheWasDamaged)
        request_.say("the cached photo of " + name + " was damaged; made it again");
    if (made.cacheUnwritable && !std::exchange(cacheComplained_, true))
        request_.say("cannot keep the photos in " + cache_->directory().string() + " (" + *made.cacheUnwritable +
                     "); they are made again at the next start");
    if (!made.slot) {
        ++skipped;
        request_.say("skipped " + name + ": " + made.refusal);
        return;
    }
    ++(made.fromCache ? fromCache : converted);
    slots_.push_back(std::move(*made.slot));
    // Once a moment has passed since the making started, each photo made
    // from its file is reported.
    slow_ = slow_ || std::chrono::steady_clock::now() >= started_ + request_.quietFor;
    if (slow_ && !made.fromCache) {
        if (!std::exchange(reported_, true))
            request_.say("converting the pictures in " + request_.folder.string() + " for a " +
                         sizeText(request_.screen) + " screen; the next start takes them from the cache");
        request_.say("photo " + std::to_string(slots_.size()) + " of up to " + std::to_string(albumSize) + ": " +
                     name);
    }
}

std::span<std::byte> PhotoAlbum::photo(std::size_t i)
{
    // An empty span is the answer for an index out of range as well as for a photo that cannot be
    // had.
    if (i >= slots_.size())
        return {};
    Slot& slot = slots_[i];
    if (slot.bytes)
        return slot.bytes->dib();
    // A failed slot is not tried again, so its message appears once however often the photo is
    // asked for.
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
    // make() counted this slot as a cache hit. Moving it to the other count keeps the two together
    // equal to the number of slots.
    --fromCache;
    ++converted;
    slot.bytes = std::move(made.slot->bytes);
    return slot.bytes->dib();
}

void PhotoAlbum::haveAll()
{
    // The spans are ignored: the call is made for its effect of filling the slot or marking it
    // failed.
    for (std::size_t i = 0; i < slots_.size(); ++i)
        photo(i);
}

} // namespace lumen::photos
