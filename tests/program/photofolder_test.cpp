// The program with a photo folder (LUMENFOLIO_PHOTOS) as a user starts it,
// on the headless screen: the folder's first usable picture shown instead
// of the built-in photos, the files it skips named on standard error, the
// photos taken from the cache at the next start, a damaged cache entry
// made again, the cache filled ahead of time by lumenfolio-photos, and a
// second copy that makes photos only when it counts them.
#include "launch.h"
#include "photos/photocache.h"
#include "photos/readers.h"
#include "support/photofolder.h"
#include "xprobe.h"

#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace lumen::test;

namespace {

struct Pixels {
    lumen::photos::Picture picture;
    Rgb at(int x, int y) const
    {
        const std::uint8_t* p = picture.pixel(x, y);
        return {p[0], p[1], p[2]};
    }
};

std::optional<Pixels> snapshot(const fs::path& png)
{
    std::ifstream in(png, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto read = lumen::photos::readPng(bytes);
    if (!std::holds_alternative<lumen::photos::DecodedPicture>(read))
        return std::nullopt;
    return Pixels{std::move(std::get<lumen::photos::DecodedPicture>(read).picture)};
}

bool near(Rgb got, Rgb want, int tolerance = 24)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(got[c]) - int(want[c])) > tolerance)
            return false;
    return true;
}

// Whether the screen shows the turned picture upright (300 x 400), centred
// on the 1024 x 768 screen at (362, 184), with black around it.
bool showsTheTurnedPicture(const Pixels& s)
{
    using namespace photofolder;
    return near(s.at(362 + 75, 184 + 100), blue) && near(s.at(362 + 225, 184 + 100), red) &&
           near(s.at(362 + 75, 184 + 300), yellow) && near(s.at(362 + 225, 184 + 300), green) &&
           s.at(361, 184 + 100) == Rgb{0, 0, 0} && s.at(662, 184 + 300) == Rgb{0, 0, 0} &&
           s.at(362 + 75, 183) == Rgb{0, 0, 0} && s.at(362 + 225, 584) == Rgb{0, 0, 0};
}

class PhotoFolder : public ::testing::Test {
protected:
    void SetUp() override { makePhotoFolder(folder()); }

    fs::path folder() const { return home.path() / "pictures"; }
    fs::path cache() const { return home.path() / "cache" / "lumenfolio"; }

    // Runs the saver until `shown` holds for what the screen shows, and
    // `also` holds too when given; its standard error.
    std::string runUntil(const std::function<bool(const Pixels&)>& shown, const std::string& photos, const char* what,
                         const std::function<bool()>& also = {})
    {
        const fs::path shots = home.path() / ("shots" + std::to_string(++runs));
        fs::create_directories(shots);
        Running r = start({"/s"}, {{"LUMENFOLIO_HOME", home.path()},
                                   {"LUMENFOLIO_DISPLAY", "headless"},
                                   {"LUMENFOLIO_SNAPSHOTS", shots},
                                   {"LUMENFOLIO_PHOTOS", photos},
                                   {"XDG_CACHE_HOME", home.path() / "cache"},
                                   {"XDG_RUNTIME_DIR", home.path()}});
        const auto deadline = std::chrono::steady_clock::now() + patience;
        bool seen = false;
        while (!(seen && (!also || also())) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            for (const auto& e : fs::directory_iterator(shots))
                if (std::optional<Pixels> s = snapshot(e.path()); !seen && s && shown(*s))
                    seen = true;
        }
        kill(r.pid, SIGTERM);
        Finished f = finish(r);
        EXPECT_TRUE(seen) << what << " never showed; standard error:\n" << f.errors;
        EXPECT_TRUE(f.signal == SIGTERM || f.exitCode == 0) << f.errors;
        return f.errors;
    }

    // Whether the cache holds `n` entries and no temporary file.
    bool cacheHolds(std::size_t n) const
    {
        std::error_code error;
        std::size_t found = 0;
        for (const auto& e : fs::directory_iterator(cache(), error)) {
            if (e.path().filename().string().find(".tmp-") != std::string::npos)
                return false;
            ++found;
        }
        return !error && found == n;
    }

    // Every cache entry by name, with its inode and modification time.
    std::map<std::string, std::pair<ino_t, std::int64_t>> entries() const
    {
        std::map<std::string, std::pair<ino_t, std::int64_t>> out;
        for (const auto& e : fs::directory_iterator(cache())) {
            struct stat st {};
            stat(e.path().c_str(), &st);
            out[e.path().filename()] = {st.st_ino, std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
        }
        return out;
    }

    TempDir home;
    int runs = 0;
};

} // namespace

TEST_F(PhotoFolder, ShowsTheFirstUsablePictureAndTakesItFromTheCacheNextTime)
{
    // The later photos are made while the first shows: the run goes on
    // until they are all in the cache.
    std::string errors = runUntil(showsTheTurnedPicture, folder(), "the turned picture", [&] { return cacheHolds(20); });
    EXPECT_NE(errors.find("morvante: photos: skipped " + (folder() / "a-damaged.jpg").string() +
                          ": unreadable JPEG: Premature end of JPEG file\n"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("morvante: photos: skipped " + (folder() / "b-tiny.png").string() +
                          ": 10 x 10 pixels, smaller than 64 x 64\n"),
              std::string::npos)
        << errors;
    const auto made = entries();
    EXPECT_EQ(made.size(), 20u);

    // The next start converts nothing: every entry is the one written first.
    errors = runUntil(showsTheTurnedPicture, folder(), "the turned picture from the cache");
    EXPECT_EQ(entries(), made);
    EXPECT_EQ(errors.find("damaged"), errors.rfind("damaged")) << "only the damaged file is named:\n" << errors;

    // A cache entry cut short is made again, and the picture shows as before.
    fs::path turnedEntry;
    for (const auto& e : fs::directory_iterator(cache())) {
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (bytes.find((folder() / "c-turned.jpg").string()) != std::string::npos)
            turnedEntry = e.path();
    }
    ASSERT_FALSE(turnedEntry.empty());
    const std::uintmax_t whole = fs::file_size(turnedEntry);
    fs::resize_file(turnedEntry, whole - 1000);
    errors = runUntil(showsTheTurnedPicture, folder(), "the turned picture made again");
    EXPECT_NE(errors.find("morvante: photos: the cached photo of " + (folder() / "c-turned.jpg").string() +
                          " was damaged; made it again\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(fs::file_size(turnedEntry), whole);
}

// A large picture after the first usable one is still being made while the
// first is on the screen, and joins the show once it is made.
TEST_F(PhotoFolder, TheFirstPictureShowsWhileALargeOneAfterItIsStillBeingMade)
{
    using namespace photofolder;
    // 6000 x 4000: fitted to 1024 x 683, at (0, 42), green over blue.
    const fs::path large = folder() / "c2-large.png";
    writeFile(large, pngFile(quarters(6000, 4000, {green, green, blue, blue})));
    auto showsTheLargePicture = [](const Pixels& s) {
        return near(s.at(256, 42 + 170), green) && near(s.at(768, 42 + 512), blue) && s.at(512, 41) == Rgb{0, 0, 0};
    };
    const std::optional<lumen::photos::CacheKey> key = lumen::photos::CacheKey::of(large, {1024, 768});
    ASSERT_TRUE(key);
    std::ofstream(home.path() / "control.ini", std::ios::binary) << "[ScreenSaver.Lumenfol]\r\nSpeed=5\r\n";
    const fs::path shots = home.path() / "shots";
    fs::create_directories(shots);
    Running r = start({"/s"}, {{"LUMENFOLIO_HOME", home.path()},
                               {"LUMENFOLIO_DISPLAY", "headless"},
                               {"LUMENFOLIO_SNAPSHOTS", shots},
                               {"LUMENFOLIO_PHOTOS", folder()},
                               {"XDG_CACHE_HOME", home.path() / "cache"},
                               {"XDG_RUNTIME_DIR", home.path()}});
    // Each snapshot once, in the order they were written.
    std::set<fs::path> looked;
    auto next = [&](const std::function<bool(const Pixels&)>& shown) {
        std::set<fs::path> found;
        for (const auto& e : fs::directory_iterator(shots))
            if (!looked.contains(e.path()))
                found.insert(e.path());
        for (const fs::path& shot : found) {
            std::optional<Pixels> s = snapshot(shot);
            if (!s)
                return false; // still being written: looked at again
            looked.insert(shot);
            if (shown(*s))
                return true;
        }
        return false;
    };
    bool turned = false, largeMadeFirst = false, largeShown = false;
    const auto deadline = std::chrono::steady_clock::now() + patience + 10s;
    while (!turned && std::chrono::steady_clock::now() < deadline) {
        // Looked at before the snapshots, so that a photo already made when
        // the turned picture showed is seen as made.
        largeMadeFirst = fs::exists(cache() / key->fileName);
        turned = next(showsTheTurnedPicture);
        std::this_thread::sleep_for(10ms);
    }
    while (turned && !largeShown && std::chrono::steady_clock::now() < deadline) {
        largeShown = next(showsTheLargePicture);
        std::this_thread::sleep_for(20ms);
    }
    kill(r.pid, SIGTERM);
    Finished f = finish(r);
    EXPECT_TRUE(turned) << "the turned picture never showed; standard error:\n" << f.errors;
    EXPECT_FALSE(largeMadeFirst) << "the large picture was made before the turned one showed";
    EXPECT_TRUE(largeShown) << "the large picture never joined the show; standard error:\n" << f.errors;
    EXPECT_TRUE(fs::exists(cache() / key->fileName));
}

TEST_F(PhotoFolder, TheCacheFilledAheadOfTimeIsTheOneTheSaverTakes)
{
    const std::map<std::string, std::string> env{{"HOME", home.path()}, {"XDG_CACHE_HOME", home.path() / "cache"}};
    Finished filled = finish(startProgram(PHOTO_CACHE_TOOL_PATH, {"--screen", "1024x768", folder()}, env));
    EXPECT_EQ(filled.exitCode, 0) << filled.errors;
    const auto made = entries();
    EXPECT_EQ(made.size(), 20u);
    runUntil(showsTheTurnedPicture, folder(), "the turned picture from the cache");
    EXPECT_EQ(entries(), made);

    // A folder with nothing to show is a failure, said in one line.
    Finished none = finish(startProgram(PHOTO_CACHE_TOOL_PATH, {"--screen", "1024x768", home.path() / "none"}, env));
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.errors, "lumenfolio-photos: " + (home.path() / "none").string() + " does not exist\n");
}

TEST_F(PhotoFolder, AFolderWithoutPhotosLeavesTheBuiltInOnesAndSaysWhy)
{
    auto builtIn = [](const Pixels& s) {
        const std::uint32_t p = photo301Pixel(320, 228);
        return s.at(192 + 320, 156 + 228) == Rgb{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)};
    };
    fs::create_directories(home.path() / "empty");
    struct Case {
        fs::path folder;
        std::string why;
    };
    const Case cases[] = {{home.path() / "none", "does not exist"},
                          {home.path() / "empty", "holds no JPEG, PNG or WebP picture"},
                          {folder() / "notes.txt", "is not a folder"}};
    for (const Case& c : cases) {
        std::string errors = runUntil(builtIn, c.folder, "photo 301");
        EXPECT_EQ(errors, "morvante: LUMENFOLIO_PHOTOS: " + c.folder.string() + " " + c.why +
                              "; showing the built-in photos\n");
    }
}

// A second copy learns that it is one before it makes any photo: a second
// saver ends at once, having read nothing of the folder (it names none of
// the files it would skip) and written nothing into the cache, while a
// configuration dialog beside the first copy counts the folder's photos,
// and so makes them, as it does alone.
TEST_F(PhotoFolder, ASecondSaverMakesNoPhotoAndASecondDialogStillCountsThem)
{
    const fs::path shots = home.path() / "first";
    fs::create_directories(shots);
    std::map<std::string, std::string> env{{"LUMENFOLIO_HOME", home.path()},
                                           {"LUMENFOLIO_DISPLAY", "headless"},
                                           {"XDG_CACHE_HOME", home.path() / "cache"},
                                           {"XDG_RUNTIME_DIR", home.path()}};
    std::map<std::string, std::string> builtIn = env;
    builtIn["LUMENFOLIO_SNAPSHOTS"] = shots;
    Running first = start({"/s"}, builtIn);
    ASSERT_TRUE(eventually([&] { return fs::exists(shots / "0001.png"); }, patience));

    std::map<std::string, std::string> withFolder = env;
    withFolder["LUMENFOLIO_PHOTOS"] = folder();
    Finished second = finish(start({"/s"}, withFolder), 10s);
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_EQ(std::count(second.errors.begin(), second.errors.end(), '\n'), 1) << second.errors;
    EXPECT_NE(second.errors.find("another copy"), std::string::npos) << second.errors;
    EXPECT_FALSE(fs::exists(cache())) << "the second saver made photos";

    Running dialog = start({"/c"}, withFolder);
    EXPECT_TRUE(eventually([&] { return fs::exists(cache()) && entries().size() == 20; }, 60s))
        << "the configuration dialog did not count the folder's photos";
    stop(dialog);
    stop(first);
}

// On an X display, with a first picture that takes long to make: the lock
// comes first (the screen is covered, black, and nobody else can grab the
// keyboard), and a key ends the saver at once, without waiting for the
// picture, which is then never kept: the cache holds no entry, whole or
// not.
TEST_F(OnAnXServer, TheLockComesFirstAndAKeyEndsTheSaverWhileItsFirstPhotoIsMade)
{
    if (xdotoolMissing())
        GTEST_SKIP() << "xdotool is not installed, so there is no way to type";
    using namespace photofolder;
    const fs::path pictures = home.path() / "pictures", cache = home.path() / "cache";
    writeFile(pictures / "large.png", pngFile(quarters(6000, 4000, {green, green, blue, blue})));
    std::map<std::string, std::string> env = environment();
    env["LUMENFOLIO_PHOTOS"] = pictures;
    env["XDG_CACHE_HOME"] = cache;
    Running saver = start({"/s"}, env);
    Probe probe(display());
    ASSERT_TRUE(eventually(
        [&] { return !probe.canGrabKeyboard() && probe.allBlack(lumen::Rect::fromSize({0, 0}, {1024, 768})); },
        patience))
        << "the screen was not locked";
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(xdotool(display(), {"key", "a"}));
    Finished f = finish(saver, 10s);
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 2s) << "the saver did not end at once";
    EXPECT_EQ(f.exitCode, 0) << f.errors;
    std::size_t kept = 0;
    std::error_code none; // no cache folder at all: nothing was kept
    for (const auto& e : fs::recursive_directory_iterator(cache, none))
        kept += e.is_regular_file();
    EXPECT_EQ(kept, 0u) << "the saver waited for its first photo before it ended";
}
