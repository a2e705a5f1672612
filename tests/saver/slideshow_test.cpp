// The slideshow as a user sees it: which photo is shown where, when it
// changes, and the messages for screens and photos it cannot use.
#include "support/photofolder.h"
#include "support/reswriter.h"
#include "support/scenario.h"
#include "support/tempdir.h"

#include "saver.h"
#include "resources/resource.h"
#include "kernel/kernel.h"
#include "photos/album.h"
#include "photoshow/photoshow.h"
#include "gdi/gdi.h"
#include "base/staticcolors.h"
#include "runtime/system.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace lumen;
using namespace lumen::test;

namespace {

constexpr Pixel black = rgb(0, 0, 0);

// Whether photo `id` of `resources` is shown with its top-left corner at
// (x, y): its four corners are where they belong and the pixels just
// outside two of them are black.
bool photoShownAt(const ScriptedUser& user, const std::vector<std::byte>& dib, int x, int y)
{
    // Copied out because the photo is a plain byte buffer, and reading it through a header pointer
    // would assume an alignment and a type it need not have.
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    int w = int(h.biWidth), ht = int(h.biHeight);
    display::ScreenFormat screen = user.system().screen().format();
    // Points off the screen are skipped, so a photo as wide as the screen can still match. At x =
    // 0, for example, the column to its left does not exist and is not tested.
    auto inside = [&](int px, int py) { return px >= 0 && py >= 0 && px < screen.width && py < screen.height; };
    // Five points are compared, the four corners and the middle, which keeps the check cheap
    // enough to be repeated while waiting. A test that needs every pixel compares them itself.
    for (auto [dx, dy] : {std::pair{0, 0}, {w - 1, 0}, {0, ht - 1}, {w - 1, ht - 1}, {w / 2, ht / 2}})
        if (inside(x + dx, y + dy) && user.pixel(x + dx, y + dy) != dibPixel(dib.data(), dx, dy))
            return false;
    // This neighbour and the one below lie beside opposite corners, left of the top-left and right
    // of the bottom-right. Leftovers of a wider photo at those points would give them a colour.
    if (inside(x - 1, y) && user.pixel(x - 1, y) != black)
        return false;
    if (inside(x + w, y + ht - 1) && user.pixel(x + w, y + ht - 1) != black)
        return false;
    return true;
}

// Searching by text as well as caption keeps one message from being taken for another. The result
// is 0 until the box is up, so it can serve as a wait condition.
HWND messageBox(ScriptedUser& user, const std::string& text) { return user.windowWithText("Lumenfolio", text); }

void dismiss(ScriptedUser& user, HWND box)
{
    HWND ok = user.childWithText(box, "OK");
    // A failed ASSERT leaves this helper and not the test that called it, so the caller goes on
    // and its next wait shows the box still standing.
    ASSERT_NE(ok, 0) << "the message box has no OK button";
    user.clickWindow(ok);
}

// The value is written as given, with no limits applied, so a test can hand the program a speed
// outside its range.
std::string speed(int seconds)
{
    return "[ScreenSaver.Lumenfol]\r\nSpeed=" + std::to_string(seconds) + "\r\n";
}

// The module with the given photos instead of its own, each a small photo
// of its own colour.
std::vector<std::byte> moduleWithPhotos(const std::vector<std::uint16_t>& ids)
{
    ResWriter res = moduleWithoutPhotos();
    for (std::uint16_t id : ids) {
        // The id's remainder by 16 gives a grey: 301 % 16 = 13 gives 0xD0D0D0 and 302 gives
        // 0xE0E0E0. Ids 16 apart share a colour, and 304, with remainder 0, is black like the
        // background.
        std::uint32_t colour = 0x101010u * (id % 16);
        res.addBitmap(id, makePackedDib(64, 48, 0, std::vector<std::uint32_t>{colour}));
    }
    return res.bytes();
}

// A photo folder's album that starts its making when the program first
// counts its photos, in the program's own process.
class AlbumInTheMaking : public kernel::PhotoSource {
public:
    // Keeps the request and starts nothing. The making begins with the first call of album(),
    // whether through count(), photo() or directly from a test.
    explicit AlbumInTheMaking(photos::AlbumRequest request) : request_(std::move(request)) {}
    std::size_t count() const override { return album().count(); }
    // Asking this does not start the album. Before the first count the answer is false, so it says
    // something about the folder only after the photos have been counted once.
    bool more() const override { return album_ && album_->more(); }
    std::span<std::byte> photo(std::size_t i) override { return album().photo(i); }
    photos::PhotoAlbum& album() const
    {
        // Started once and then kept: later calls return the same album, and the reference stays
        // good as long as this object lives.
        if (!album_)
            album_.emplace(photos::PhotoAlbum::start(request_));
        return *album_;
    }

private:
    photos::AlbumRequest request_;
    // Mutable because count() is const and yet may be the call that starts the album. Empty means
    // not started.
    mutable std::optional<photos::PhotoAlbum> album_;
};

// Whether `condition` comes to hold within 10 s of real time.
bool eventually(const std::function<bool()>& condition)
{
    // Measured on the steady clock and not in the scenario's ticks, because it waits for an album
    // whose making does not follow those ticks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tried before the deadline is looked at, so it is tested at least once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

// The positions follow from centring. Photo 301 is 640 by 456, so it starts at (512 - 320, 384 -
// 228) = (192, 156); photo 302 is 472 by 480 and starts at (512 - 236, 384 - 240) = (276, 144).
TEST(Slideshow, ShowsThePhotosCentredInTurnOnA1024By768Screen)
{
    std::vector<std::byte> p301 = moduleBitmap(IDB_FIRSTPHOTO), p302 = moduleBitmap(IDB_SECONDPHOTO);
    ScenarioSetup setup;
    setup.settings = speed(7);
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return photoShownAt(user, p301, 192, 156); }, "photo 301 at (192, 156)");
        EXPECT_EQ(user.pixel(0, 0), black);
        EXPECT_EQ(user.pixel(1023, 767), black);
        Tick shown = user.now();
        // Stops one millisecond before the change is due. The old photo must still be there, and
        // the wait that follows must then end at exactly 7000, so a change that comes early or
        // late fails.
        user.wait(7000 - 1);
        EXPECT_TRUE(photoShownAt(user, p301, 192, 156)) << "the photo changed before its delay";
        user.waitUntil([&] { return photoShownAt(user, p302, 276, 144); }, "photo 302 at (276, 144)");
        EXPECT_EQ(user.now() - shown, 7000u);
        user.waitUntil([&] { return photoShownAt(user, p301, 192, 156); }, "photo 301 again", 7000);
        EXPECT_FALSE(user.cursorVisible()) << "the cursor shows over the saver";
    });
}

// A screen that changes size while the saver runs (a display change): its
// window covers the new screen and the photo is centred on it at once, and
// so is the next photo; nothing of that wakes the saver.
TEST(Slideshow, FollowsAScreenThatChangesSize)
{
    std::vector<std::byte> p301 = moduleBitmap(IDB_FIRSTPHOTO), p302 = moduleBitmap(IDB_SECONDPHOTO);
    // Screen and photo are halved separately, each rounding down, and that differs from halving
    // the difference when a size is odd. On 1280 by 1024, photo 302 belongs at (640 - 236, 512 -
    // 240) = (404, 272).
    auto centredOn = [](ScriptedUser& user, const std::vector<std::byte>& dib, Size screen) {
        BITMAPINFOHEADER h;
        std::memcpy(&h, dib.data(), sizeof h);
        return photoShownAt(user, dib, screen.width / 2 - int(h.biWidth) / 2, screen.height / 2 - int(h.biHeight) / 2)
            && user.pixel(0, 0) == black && user.pixel(screen.width - 1, screen.height - 1) == black;
    };
    ScenarioSetup setup;
    setup.settings = speed(5);
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return centredOn(user, p301, {1024, 768}); }, "photo 301 centred");
        HWND saver = user.windows().front();
        Size before{1024, 768};
        for (Size screen : {Size{1280, 1024}, Size{800, 600}}) {
            SCOPED_TRACE(screen.width);
            // Finds out which photo is up before the resize. The first round starts with 301 and
            // ends once 302 has come, so the second round starts with 302 and the roles are
            // swapped.
            const bool first = centredOn(user, p301, before);
            const std::vector<std::byte>& shown = first ? p301 : p302;
            const std::vector<std::byte>& next = first ? p302 : p301;
            Tick asked = user.now();
            user.resizeScreen(screen);
            // A limit of 0 allows no time to pass: the window and photo must follow the new size
            // in the same tick, without waiting for the next change of photo.
            user.waitUntil([&] { return centredOn(user, shown, screen); }, "the photo centred on the new screen", 0);
            EXPECT_EQ(user.now(), asked);
            RECT r = user.screenRect(saver);
            EXPECT_EQ((Rect{r.left, r.top, r.right, r.bottom}), Rect::fromSize({0, 0}, screen));
            user.waitUntil([&] { return centredOn(user, next, screen); }, "the next photo centred on the new screen",
                           5000);
            // The next round has to look for the current photo where this screen size puts it.
            before = screen;
        }
        EXPECT_FALSE(user.programEnded());
        // A single window means that no password prompt or message has joined the saver's own.
        EXPECT_EQ(user.windows().size(), 1u) << "something woke the saver";
    });
}

// On a 256-colour screen each photo's own palette, realised before it is
// drawn, gives every one of its colours an entry: every pixel is exact, the
// next photo's too, and the static colours keep their entries throughout.
TEST(Slideshow, EveryPixelOfEachPhotoShowsItsOwnColourOnA256ColourScreen)
{
    std::vector<std::byte> p301 = moduleBitmap(IDB_FIRSTPHOTO), p302 = moduleBitmap(IDB_SECONDPHOTO);
    // Returns the number of pixels that differ from the photo, so 0 means an exact picture. For
    // photo 301 that compares 640 * 456 = 291840 pixels, all from one snapshot.
    auto exactlyShown = [](ScriptedUser& user, const std::vector<std::byte>& dib, int x, int y) {
        BITMAPINFOHEADER h;
        std::memcpy(&h, dib.data(), sizeof h);
        Surface screen = user.screen();
        int wrong = 0;
        for (int dy = 0; dy < int(h.biHeight); ++dy)
            for (int dx = 0; dx < int(h.biWidth); ++dx)
                wrong += screen.at(x + dx, y + dy) != dibPixel(dib.data(), dx, dy);
        return wrong;
    };
    // Each static colour is looked up at its own index. Finding it elsewhere in the palette would
    // not do, as pixels drawn earlier refer to entries by number.
    auto staticColoursKept = [](ScriptedUser& user) {
        const auto& colors = user.system().gdi().systemPalette().colors();
        return std::all_of(gdi::staticColors.begin(), gdi::staticColors.end(),
                           [&](const gdi::StaticColor& c) { return colors[c.index] == c.pixel(); });
    };
    ScenarioSetup setup;
    setup.settings = speed(5);
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return photoShownAt(user, p301, 192, 156); }, "photo 301");
        EXPECT_EQ(exactlyShown(user, p301, 192, 156), 0) << "pixels of photo 301 in another colour";
        EXPECT_TRUE(staticColoursKept(user));
        user.waitUntil([&] { return photoShownAt(user, p302, 276, 144); }, "photo 302", 5000);
        EXPECT_EQ(exactlyShown(user, p302, 276, 144), 0) << "pixels of photo 302 in another colour";
        EXPECT_TRUE(staticColoursKept(user));
    });
}

TEST(Slideshow, ShowsAPhotoFoldersPicturesCentredInTurnInsteadOfItsOwn)
{
    // Made in full before the program starts, so its count is final from the first look. The
    // folder object goes out of scope at the end of the lambda, and the album is used without it.
    photos::PhotoAlbum album = [] {
        TempDir folder("slideshow");
        makePhotoFolder(folder.path());
        return photos::PhotoAlbum::make({folder.path(), {1024, 768}, {}, [](const std::string&) {}});
    }();
    ASSERT_EQ(album.size(), 20u); // of 28 usable pictures
    ScenarioSetup setup;
    // The setup holds a pointer, so the album has to outlive the scenario.
    setup.photos = &album;
    setup.settings = speed(5);
    auto photo = [&](std::size_t i) {
        // The album hands out a view of its bytes; copying them gives the script data of its own
        // to compare the screen with.
        std::span<std::byte> dib = album.photo(i);
        return std::vector<std::byte>(dib.begin(), dib.end());
    };
    const std::vector<std::byte> turned = photo(0), alpha = photo(1), large = photo(2), last = photo(19);
    runScenario(setup, [&](ScriptedUser& user) {
        // 300 x 400 upright, then 200 x 100, then 2048 x 1024 fitted to 1024 x 512.
        user.waitUntil([&] { return photoShownAt(user, turned, 362, 184); }, "the turned picture at (362, 184)");
        EXPECT_EQ(photoCount, 20);
        EXPECT_EQ(CountPhotos(), 20);
        user.waitUntil([&] { return photoShownAt(user, alpha, 412, 334); }, "the second picture at (412, 334)", 5000);
        user.waitUntil([&] { return photoShownAt(user, large, 0, 128); }, "the large picture at (0, 128)", 5000);
        // The large picture has index 2, and 17 more delays lead to index 2 + 17 = 19, the last of
        // the twenty. One delay later the show must start again with the first.
        user.wait(5000 * 17);
        EXPECT_TRUE(photoShownAt(user, last, 448, 336)) << "the twentieth picture";
        user.waitUntil([&] { return photoShownAt(user, turned, 362, 184); }, "the first picture again", 5000);
    });
}

// A folder whose photos are still being made: the window is up and black
// at once, the first photo shows as soon as it is made, the show goes on
// among the photos made, never waiting for the next, and the others join
// once they are made.
TEST(Slideshow, ShowsAFoldersPhotosAsTheyAreMadeAndNeverWaitsForOne)
{
    // The folder has to stay until the end of the test, because the second album still reads it
    // while the show runs.
    TempDir folder("slideshow");
    makePhotoFolder(folder.path());
    auto photo = [](photos::PhotoAlbum& album, std::size_t i) {
        std::span<std::byte> dib = album.photo(i);
        return std::vector<std::byte>(dib.begin(), dib.end());
    };
    // A complete album of the same folder supplies the expected pictures, so the script need not
    // take them from the album that is still being made.
    photos::PhotoAlbum whole = photos::PhotoAlbum::make({folder.path(), {1024, 768}, {}, [](const std::string&) {}});
    const std::vector<std::byte> turned = photo(whole, 0), alpha = photo(whole, 1), large = photo(whole, 2);
    std::set<std::string> pictures;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder.path()))
        pictures.insert(e.path().filename().string());
    // Declared before the album whose making it holds back, so it is destroyed after that album.
    PictureGate gate;
    photos::AlbumRequest request{folder.path(), {1024, 768}, {}, [](const std::string&) {}};
    request.beforePreparing = gate.holding(pictures);
    AlbumInTheMaking making(request);
    ScenarioSetup setup;
    setup.photos = &making;
    setup.settings = speed(5);
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return user.windows().size() == 1; }, "the saver's window");
        // Gives the program a second in which to go wrong: with no photo made yet, it must neither
        // show a message nor draw anything.
        user.wait(1000);
        EXPECT_EQ(user.windows().size(), 1u) << "a message came up while no photo was made";
        EXPECT_EQ(user.pixel(512, 384), black);
        EXPECT_EQ(photoCount, 0);
        // This is what sets an unfinished folder apart from an empty one. A count of 0 alone would
        // look like a module without photos, which is reported to the user.
        EXPECT_TRUE(morePhotos);

        // Four pictures are let through but just two become photos, the turned one and the one
        // with alpha. The damaged and the tiny one are dropped and take no place in the order.
        gate.letThrough({"a-damaged.jpg", "b-tiny.png", "c-turned.jpg", "d-alpha.png"});
        ASSERT_TRUE(eventually([&] { return making.album().count() == 2; })) << "the first two were not made";
        // The limit of 100 is far below the 5000 between photos, so the first photo cannot have
        // waited for the ordinary change.
        user.waitUntil([&] { return photoShownAt(user, turned, 362, 184); }, "the turned picture once made", 100);
        // Two full rounds show that the show returns to the first photo after the second, although
        // the third is still held back.
        for (int round = 0; round < 2; ++round) {
            user.waitUntil([&] { return photoShownAt(user, alpha, 412, 334); }, "the second picture", 5000);
            user.waitUntil([&] { return photoShownAt(user, turned, 362, 184); }, "the first picture again", 5000);
        }
        EXPECT_EQ(photoCount, 2);
        EXPECT_TRUE(morePhotos);
        EXPECT_EQ(user.windows().size(), 1u) << "a message came up";

        gate.letGo();
        ASSERT_TRUE(eventually([&] { return making.album().count() == 20; })) << "the rest were not made";
        // The turned picture was on the screen last, so the second comes next as before. The third
        // now follows it in place of a return to the first.
        user.waitUntil([&] { return photoShownAt(user, alpha, 412, 334); }, "the second picture", 5000);
        user.waitUntil([&] { return photoShownAt(user, large, 0, 128); }, "the third picture, made last", 5000);
        EXPECT_EQ(photoCount, 20);
        EXPECT_FALSE(morePhotos);
    });
}

TEST(Slideshow, AcceptsA640By480Screen)
{
    std::vector<std::byte> p301 = moduleBitmap(IDB_FIRSTPHOTO), p302 = moduleBitmap(IDB_SECONDPHOTO);
    ScenarioSetup setup;
    // The smallest size the program accepts, at 8 bits per pixel. Photo 301 exactly fills its
    // width and photo 302 its height, hence the zeros in the positions below.
    setup.screen = {640, 480, 8};
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return photoShownAt(user, p301, 0, 12); }, "photo 301 at (0, 12)");
        // No settings are given, so the delay is the default of 20 seconds and the limit has to
        // allow for it.
        user.waitUntil([&] { return photoShownAt(user, p302, 84, 0); }, "photo 302 at (84, 0)", 20000);
    });
}

TEST(Slideshow, RefusesScreensItCannotUse)
{
    struct Case {
        display::ScreenFormat screen;
        const char* message;
    };
    const char* lowResolution = "Lumenfolio requires a screen with a resolution of at least 640x480 pixels.";
    const char* fewColours = "Lumenfolio requires a screen that can display at least 256 colors.";
    // The sizes lie just under a limit, 639 being one column short. The row with 640 by 400 and 4
    // bits fails both demands and must give the resolution message, so that check comes first.
    for (const Case& c : {Case{{640, 400, 8}, lowResolution},
                          Case{{639, 480, 8}, lowResolution},
                          Case{{640, 400, 4}, lowResolution},
                          Case{{800, 600, 4}, fewColours}}) {
        SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height) + "x" +
                     std::to_string(c.screen.bitsPerPixel));
        ScenarioSetup setup;
        setup.screen = c.screen;
        ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
            user.waitUntil([&] { return messageBox(user, c.message) != 0; }, "the message");
            EXPECT_EQ(user.windows().size(), 1u) << "a window besides the message is up";
            HWND box = messageBox(user, c.message);
            HWND icon = 0;
            // A static control keeps its type as a number in the low bits of its style, so the
            // bits are masked and compared as a whole. No icon control found leaves icon at 0.
            for (HWND child : user.children(box))
                if ((GetWindowLong(child, GWL_STYLE) & 0x0F) == SS_ICON)
                    icon = child;
            EXPECT_EQ(SendMessage(icon, STM_GETICON, 0, 0), LoadIcon(0, IDI_EXCLAMATION));
            dismiss(user, box);
            user.waitForExit();
        });
        EXPECT_TRUE(r.ended);
        // A refused screen still ends the program normally, with exit code 0.
        EXPECT_EQ(r.exitCode, 0);
    }
}

TEST(Slideshow, DelayComesFromSpeedBroughtIntoRange)
{
    struct Case {
        std::string settings;
        Tick delay;
    };
    // A missing Speed gives 20 seconds. Values below 5 are raised to 5 and values above 30 are cut
    // to 30. Text that is no number gives 5, the same as 0, and not the default.
    std::vector<Case> cases = {{"", 20000},       {speed(0), 5000},      {speed(3), 5000},  {speed(4), 5000},
                               {speed(5), 5000},  {speed(30), 30000},    {speed(31), 30000}, {speed(100), 30000},
                               {speed(65535), 30000}, {"[ScreenSaver.Lumenfol]\nSpeed=junk\n", 5000}};
    std::vector<std::byte> p301 = moduleBitmap(IDB_FIRSTPHOTO), p302 = moduleBitmap(IDB_SECONDPHOTO);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.empty() ? "no settings" : c.settings);
        ScenarioSetup setup;
        setup.settings = c.settings;
        runScenario(setup, [&](ScriptedUser& user) {
            user.waitUntil([&] { return photoShownAt(user, p301, 192, 156); }, "photo 301");
            Tick start = user.now();
            // The program keeps the delay in seconds while the scenario counts milliseconds, hence
            // the factor of 1000.
            EXPECT_EQ(photoDelay * 1000u, c.delay);
            // The limit exceeds the longest delay of 30000, so a wrong delay shows up in the
            // comparison below and not just as a wait that ran out.
            user.waitUntil([&] { return photoShownAt(user, p302, 276, 144); }, "photo 302", 40000);
            EXPECT_EQ(user.now() - start, c.delay);
        });
    }
}

TEST(Slideshow, CountsTheUnbrokenRunOfPhotosFrom301)
{
    struct Case {
        std::vector<std::uint16_t> ids;
        WORD count;
    };
    std::vector<std::uint16_t> many;
    // Makes 25 consecutive ids, five more than the 20 that the program will use.
    for (std::uint16_t id = IDB_FIRSTPHOTO; id <= IDB_FIRSTPHOTO + 24; ++id)
        many.push_back(id);
    // In the first case 303 is missing, so counting stops at 2 and 304 is not reached. In the
    // second the run is longer than the limit and the count stops at 20.
    for (const Case& c : {Case{{IDB_FIRSTPHOTO, IDB_SECONDPHOTO, IDB_FIRSTPHOTO + 3}, 2}, Case{many, 20}, Case{{IDB_FIRSTPHOTO}, 1}}) {
        SCOPED_TRACE(c.ids.size());
        ScenarioSetup setup;
        setup.resources = moduleWithPhotos(c.ids);
        runScenario(setup, [&](ScriptedUser& user) {
            // The count is 0 until the program has looked for its photos, so checking it earlier
            // would compare too soon.
            user.waitUntil([&] { return photoCount != 0; }, "the photos to be counted");
            EXPECT_EQ(photoCount, c.count);
            EXPECT_EQ(CountPhotos(), c.count);
        });
    }
}

TEST(Slideshow, ShowsTwoPhotosInTurnAndNeverTheOneAfterAGap)
{
    ScenarioSetup setup;
    setup.resources = moduleWithPhotos({IDB_FIRSTPHOTO, IDB_SECONDPHOTO, IDB_FIRSTPHOTO + 3});
    setup.settings = speed(5);
    runScenario(setup, [&](ScriptedUser& user) {
        auto shown = [&] { return user.pixel(512, 384); };
        std::vector<Pixel> colours;
        user.waitUntil([&] { return shown() == rgb(0xD0, 0xD0, 0xD0); }, "photo 301");
        std::vector<WORD> order;
        // Each wait is exactly one delay long, so each pass sees one change. The numbers start at
        // 1: from photo 1 the five changes give 2, 1, 2, 1, 2.
        for (int tick = 0; tick < 5; ++tick) {
            user.wait(5000);
            order.push_back(currentPhoto);
            colours.push_back(shown());
        }
        EXPECT_EQ(order, (std::vector<WORD>{2, 1, 2, 1, 2}));
        Pixel p301 = rgb(0xD0, 0xD0, 0xD0), p302 = rgb(0xE0, 0xE0, 0xE0);
        EXPECT_EQ(colours, (std::vector<Pixel>{p302, p301, p302, p301, p302}));
    });
}

TEST(Slideshow, OnePhotoSetsNoTimerAndStays)
{
    ScenarioSetup setup;
    setup.resources = moduleWithPhotos({IDB_FIRSTPHOTO});
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return user.pixel(512, 384) == rgb(0xD0, 0xD0, 0xD0); }, "the photo");
        // With a single photo there is nothing to change to. Both the program's timer id and the
        // system's list are checked, so a timer set under another id would show too.
        EXPECT_EQ(photoTimer, 0u);
        EXPECT_TRUE(user.system().user().timers().all().empty());
        // Nothing is scheduled, so the program simply waits for the user.
        EXPECT_EQ(currentPhoto, 1);
    });
}

TEST(Slideshow, NoPhoto301MeansNoPhotosAtAll)
{
    ScenarioSetup setup;
    // Two photos are present, but the run has to begin at 301, so the count is 0 and they are not
    // shown.
    setup.resources = moduleWithPhotos({IDB_SECONDPHOTO, IDB_FIRSTPHOTO + 2});
    ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return messageBox(user, "Unable to locate photos in screen saver.") != 0; },
                       "the no-photos message");
        dismiss(user, messageBox(user, "Unable to locate photos in screen saver."));
        user.waitForExit();
    });
    EXPECT_EQ(r.exitCode, 0);
}

// The colour table starts where the header's length says, also when that is
// not 40: photo 301 has a longer header, photo 302 one of 12 bytes that its
// colour table overlaps, and its resource ends with its last row. Neither
// resource is written to.
// A folder that turns out to give no photo, in a module without photo 301:
// there are no photos at all, found once the folder has been looked through.
TEST(Slideshow, AFolderThatGivesNoPhotoInAModuleWithoutPhoto301MeansNoPhotosAtAll)
{
    TempDir folder("slideshow");
    // Nothing is put in the folder. That it gives no photo is known once its making has ended, and
    // the message may come only then.
    AlbumInTheMaking making({folder.path(), {1024, 768}, {}, [](const std::string&) {}});
    ScenarioSetup setup;
    setup.resources = moduleWithPhotos({IDB_SECONDPHOTO, IDB_FIRSTPHOTO + 2});
    setup.photos = &making;
    ScenarioResult r = runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return messageBox(user, "Unable to locate photos in screen saver.") != 0; },
                       "the no-photos message");
        dismiss(user, messageBox(user, "Unable to locate photos in screen saver."));
        user.waitForExit();
    });
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0);
}

TEST(Slideshow, TheColourTableStartsAtTheHeadersLength)
{
    auto withHeaderLength = [](std::uint32_t length, std::uint32_t colour) {
        std::vector<std::byte> dib = makePackedDib(64, 48, 0, std::vector<std::uint32_t>{colour});
        // The header, padded or cut to `length`, then the table and the rows.
        std::vector<std::byte> out(dib.begin(), dib.begin() + 40);
        // For a length of 108 this adds 68 zero bytes after the 40 of the header; for 12 it drops
        // the last 28. The colour table then follows directly in both cases.
        out.resize(length);
        out.insert(out.end(), dib.begin() + 40, dib.end());
        // The length field is the header's first four bytes and has to match the new size, as it
        // tells the program where the table starts.
        std::memcpy(out.data(), &length, 4);
        return out;
    };
    // Over a 12-byte header the first colour is also the bit count's field
    // (its red, 8) and the second the compression's (0).
    std::vector<std::byte> long301 = withHeaderLength(108, 0x00C08040);
    std::vector<std::byte> short302 = withHeaderLength(12, 0x000864C8);
    ASSERT_EQ(short302.size(), 12u + 1024 + 64 * 48);
    // The table begins at byte 12 and a colour is stored as blue, green, red, so byte 14 is the
    // first colour's red. In a 40-byte header the same byte holds the bit count, which is why the
    // red must be 8.
    ASSERT_EQ(std::to_integer<int>(short302[14]), 8);

    ResWriter res = moduleWithoutPhotos();
    res.addBitmap(IDB_FIRSTPHOTO, long301).addBitmap(IDB_SECONDPHOTO, short302);
    ScenarioSetup setup;
    setup.resources = res.bytes();
    setup.settings = speed(5);
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return user.pixel(512, 384) == rgb(0xC0, 0x80, 0x40); }, "photo 301 in its colour");
        user.waitUntil([&] { return user.pixel(512, 384) == rgb(0x08, 0x64, 0xC8); }, "photo 302 in its colour",
                       6000);
        // A photo of 64 by 48 starts at (512 - 32, 384 - 24) = (480, 360), so the column at 479 is
        // already background.
        EXPECT_EQ(user.pixel(480, 360), rgb(0x08, 0x64, 0xC8)) << "the photo's top-left corner";
        EXPECT_EQ(user.pixel(479, 360), black);
        // Both were drawn from the resource data and left it as it was,
        // biClrUsed 0 and all: the system may map it read-only.
        for (const auto& [id, given] : {std::pair{IDB_FIRSTPHOTO, &long301}, std::pair{IDB_SECONDPHOTO, &short302}}) {
            HRSRC resource = FindResource(saverInstance, MAKEINTRESOURCE(id), RT_BITMAP);
            HGLOBAL loaded = LoadResource(saverInstance, resource);
            const std::byte* data = static_cast<const std::byte*>(LockResource(loaded));
            ASSERT_NE(data, nullptr) << id;
            EXPECT_TRUE(std::equal(given->begin(), given->end(), data)) << "photo " << id << " was written to";
            // Gives back the lock that LockResource took for the comparison.
            GlobalUnlock(loaded);
        }
    });
}

// A photo no pixels wide has nothing to show: its turn is plain black, with
// no message, and the slideshow goes on.
TEST(Slideshow, APhotoNoPixelsWideShowsBlackWithoutAMessage)
{
    // Built one pixel wide and then changed, so that the header, table and row data are all there
    // and the width is the one odd thing about it.
    std::vector<std::byte> empty = makePackedDib(1, 48, 0, std::vector<std::uint32_t>{0xFF0000});
    std::int32_t noWidth = 0;
    // The width is the four-byte field right after the header's length, at offset 4.
    std::memcpy(empty.data() + 4, &noWidth, 4);
    ResWriter res = moduleWithoutPhotos();
    res.addBitmap(IDB_FIRSTPHOTO, makePackedDib(64, 48, 0, std::vector<std::uint32_t>{0x00FF00})).addBitmap(IDB_SECONDPHOTO, empty);
    ScenarioSetup setup;
    setup.resources = res.bytes();
    setup.settings = speed(5);
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return user.pixel(512, 384) == rgb(0, 255, 0); }, "photo 301");
        // The turn is recognised by the photo number, since a black screen alone would not tell
        // which photo is due.
        user.waitUntil([&] { return currentPhoto == 2; }, "photo 302's turn", 6000);
        EXPECT_EQ(user.pixel(512, 384), black);
        EXPECT_EQ(user.windowWithCaption("Lumenfolio"), 0) << "a message came for a photo that has nothing to show";
        user.waitUntil([&] { return user.pixel(512, 384) == rgb(0, 255, 0); }, "photo 301 again", 6000);
    });
}

TEST(Slideshow, APhotoItCannotShowIsReportedEachTimeAndTheOthersGoOn)
{
    // Photo 302's header claims more rows than its resource holds, photo
    // 303 has a 16-colour table and photo 304 is shorter than a header.
    // Each fails whenever it is due, before the screen is touched.
    std::vector<std::byte> good = makePackedDib(64, 48, 0, std::vector<std::uint32_t>{0x00FF00});
    std::vector<std::byte> truncated = makePackedDib(64, 48, 0, std::vector<std::uint32_t>{0xFF0000});
    // Keeps the header, the 256 colours of 4 bytes and 20 of the 48 rows: 40 + 1024 + 1280 = 2344
    // bytes, while the header still says 48.
    truncated.resize(40 + 1024 + 64 * 20);
    std::vector<std::byte> sixteen = makePackedDib(64, 48, 0, std::vector<std::uint32_t>{0x0000FF});
    std::uint32_t sixteenColours = 16;
    // Offset 32 is the header's count of colours used, biClrUsed. A 0 there means the full 256 of
    // an 8-bit picture; here it becomes 16.
    std::memcpy(sixteen.data() + 32, &sixteenColours, 4);
    // Twenty bytes are half a header, so fields such as the colour count lie beyond the end of the
    // resource.
    std::vector<std::byte> headerOnly(20);

    ResWriter res = moduleWithoutPhotos();
    res.addBitmap(IDB_FIRSTPHOTO, good).addBitmap(IDB_SECONDPHOTO, truncated).addBitmap(IDB_FIRSTPHOTO + 2, sixteen).addBitmap(IDB_FIRSTPHOTO + 3, headerOnly);

    ScenarioSetup setup;
    setup.resources = res.bytes();
    setup.settings = speed(5);
    const char* failure = "Unable to display photograph.";
    runScenario(setup, [&](ScriptedUser& user) {
        user.waitUntil([&] { return user.pixel(512, 384) == rgb(0, 255, 0); }, "photo 301");
        for (WORD photo : {2, 3, 4}) {
            SCOPED_TRACE(photo);
            user.waitUntil([&] { return messageBox(user, failure) != 0; }, "the photo failure message", 5000);
            EXPECT_EQ(currentPhoto, photo);
            // The message box covers the middle of the screen; the saver
            // window underneath must still show photo 301.
            const Surface& saver = *user.system().user().windows().get(saverWindow)->surface;
            // On this screen the window's surface holds palette indexes and not colours, so the
            // entry is looked up in the system palette before it is compared.
            EXPECT_EQ(user.system().gdi().systemPalette().colors()[saver.at(512, 384)], rgb(0, 255, 0))
                << "a photo that cannot be shown changed the screen";
            dismiss(user, messageBox(user, failure));
            // The box has to be gone before the next pass, or its wait would find this message
            // again and take it for the next photo's.
            user.waitUntil([&] { return messageBox(user, failure) == 0; }, "the message to go");
        }
        user.waitUntil([&] { return user.pixel(512, 384) == rgb(0, 255, 0); }, "photo 301 again", 5000);
        // By now three photos have failed and one has been drawn twice. Counts of 0 show that each
        // way out gave back its resource lock, its palette memory and its device context.
        EXPECT_EQ(user.system().kernel().module().totalLocks(), 0) << "a photo was left locked";
        EXPECT_EQ(user.system().kernel().localHeap().blocks(), 0u) << "a palette block was left allocated";
        EXPECT_EQ(user.system().gdi().liveDCs(), 0u);
    });
}
