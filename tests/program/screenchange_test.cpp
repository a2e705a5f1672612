// The lock while the X screen changes under it: a framebuffer that grows,
// a primary monitor that widens, another monitor made primary. Whatever
// changes, nothing of the desktop shows for longer than the saver takes to
// undo an attack, both grabs are kept throughout, the saver's window and
// its photo follow the new primary monitor, and so it stays at the next
// photo and at the prompt, until the right password ends it.
#include "launch.h"
#include "xprobe.h"

#include "resources/resource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace lumen::test;
using lumen::Point;
using lumen::Rect;
using lumen::Size;
using Clock = std::chrono::steady_clock;

// How soon after a change the desktop must be covered again: the limit the
// lock's other defences are held to. It takes a few milliseconds; the
// margin is for a loaded machine.
constexpr auto coverLimit = 1000ms;

// The desktop under the saver: a colour neither photo holds, so that any
// pixel of it on the screen is the desktop showing.
constexpr std::uint32_t desktopColour = 0xFF00FF;

using XrandrCall = std::vector<std::string>;

// A mode smaller than the screen for Xvfb's one output ("screen"), so that
// the screen can grow while the output's monitor keeps its size.
const XrandrCall newMode{"--newmode", "1024x768", "60", "1024", "1024", "1024", "1024", "768", "768", "768", "768"};
const XrandrCall addMode{"--addmode", "screen", "1024x768"};

struct ScreenChange {
    const char* name;
    Size server;                    // the X server's screen when it starts, its largest
    std::vector<XrandrCall> before; // before the saver starts
    std::vector<XrandrCall> change; // while the saver locks
    Rect primaryBefore;             // the primary monitor before the change
    Rect primaryAfter;              // and after it
};

void PrintTo(const ScreenChange& change, std::ostream* out) { *out << change.name; }

const ScreenChange changes[] = {
    {"TheScreenGrowsBesideItsMonitor",
     {2048, 768},
     {newMode, addMode, {"--output", "screen", "--mode", "1024x768", "--fb", "1024x768"}},
     {{"--fb", "2048x768"}},
     {0, 0, 1024, 768},
     {0, 0, 1024, 768}},
    {"ThePrimaryMonitorWidens",
     {2048, 768},
     {newMode, addMode, {"--output", "screen", "--mode", "1024x768", "--fb", "1024x768"}},
     {{"--fb", "2048x768", "--output", "screen", "--mode", "2048x768"}},
     {0, 0, 1024, 768},
     {0, 0, 2048, 768}},
    // With its output off the server reports no monitor: the whole screen
    // is the one.
    {"TheScreenGrowsWithNoMonitor",
     {2048, 768},
     {{"--output", "screen", "--off", "--fb", "1024x768"}},
     {{"--fb", "2048x768"}},
     {0, 0, 1024, 768},
     {0, 0, 2048, 768}},
    // A larger monitor beside the primary one, whose screen leaves a part
    // under neither.
    {"AnotherMonitorIsMadePrimary",
     {2560, 1024},
     {{"--setmonitor", "*LEFT", "1024/271x768/203+0+0", "screen"},
      {"--setmonitor", "RIGHT", "1536/406x1024/271+1024+0", "none"}},
     {{"--delmonitor", "RIGHT"}, {"--setmonitor", "*RIGHT", "1536/406x1024/271+1024+0", "none"}},
     {0, 0, 1024, 768},
     {1024, 0, 2560, 1024}},
};

// A quick look at the screen, to time a change by: every 16th row of the
// root window and its last, each row's request sent before the first answer
// is awaited, so that one look takes about one round trip.
class RowLook {
public:
    explicit RowLook(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr))
    {
        if (!xcb_connection_has_error(c_))
            root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~RowLook() { xcb_disconnect(c_); }
    RowLook(const RowLook&) = delete;
    RowLook& operator=(const RowLook&) = delete;

    // Whether `colour` shows in those rows of a root window of `size`, on a
    // screen of 24 bits per pixel.
    bool show(std::uint32_t colour, Size size) const
    {
        std::vector<int> rows;
        for (int y = 0; y < size.height; y += 16)
            rows.push_back(y);
        rows.push_back(size.height - 1);
        std::vector<xcb_get_image_cookie_t> asked;
        for (int y : rows)
            asked.push_back(xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, std::int16_t(y),
                                          std::uint16_t(size.width), 1, ~0u));
        bool shows = false;
        for (xcb_get_image_cookie_t cookie : asked) {
            xcb_get_image_reply_t* row = xcb_get_image_reply(c_, cookie, nullptr);
            if (!row)
                continue;
            const std::uint8_t* data = xcb_get_image_data(row);
            for (int x = 0; x < size.width && !shows; ++x) {
                std::uint32_t pixel;
                std::memcpy(&pixel, data + std::size_t(x) * 4, 4);
                shows = (pixel & 0xFFFFFF) == colour;
            }
            std::free(row);
        }
        return shows;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
};

class TheLockWhenTheScreenChanges : public OnAnXServer, public ::testing::WithParamInterface<ScreenChange> {
protected:
    Xvfb::Options serverOptions() const override
    {
        return {GetParam().server.width, GetParam().server.height, 24, {}, 90};
    }

    void SetUp() override
    {
        OnAnXServer::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (xdotoolMissing() || !onPath("xrandr"))
            GTEST_SKIP() << "xdotool and xrandr are needed to type and to change the screen";
        probe = std::make_unique<Probe>(display());
        rows = std::make_unique<RowLook>(display());
        probe->hostWindow(Rect::fromSize({0, 0}, GetParam().server), desktopColour);
        for (const XrandrCall& call : GetParam().before)
            ASSERT_TRUE(probe->xrandr(call)) << "xrandr " << call.front() << " failed";
    }

    Rect root() const { return probe->frame(probe->root()); }

    // Whether no pixel of the desktop shows (on the whole screen, or in
    // the quick look that times a change), and nobody else can take the
    // keyboard or the pointer.
    bool covered(bool quick = false) const
    {
        const Rect whole = root();
        bool desktop = false;
        if (quick) {
            desktop = rows->show(desktopColour, whole.size());
        } else {
            const lumen::Surface shown = probe->read(whole);
            desktop = std::find(shown.pixels().begin(), shown.pixels().end(), desktopColour) != shown.pixels().end();
        }
        return !desktop && !probe->canGrabKeyboard() && !probe->canGrabPointer();
    }

    // Whether the screen shows photo `id` centred on `primary` and black
    // everywhere else.
    bool showsOnly(std::uint16_t id, const Rect& primary) const
    {
        const Size size = photoSize(id);
        const Point at{primary.left + primary.width() / 2 - size.width / 2,
                       primary.top + primary.height() / 2 - size.height / 2};
        const Rect photo = Rect::fromSize(at, size);
        const Rect whole = root();
        lumen::Surface shown = probe->read(whole);
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                std::uint32_t expected = photo.contains({x, y}) ? photoPixel(id, x - at.x, y - at.y) : 0;
                if (shown.at(x, y) != expected)
                    return false;
            }
        return true;
    }

    // The photo shown alone, centred on `primary`: the first or the second, or
    // none.
    std::uint16_t photoShown(const Rect& primary) const
    {
        for (std::uint16_t id : {IDB_FIRSTPHOTO, IDB_SECONDPHOTO})
            if (showsOnly(id, primary))
                return id;
        return 0;
    }

    std::unique_ptr<Probe> probe;
    std::unique_ptr<RowLook> rows;
};

} // namespace

TEST_P(TheLockWhenTheScreenChanges, KeepsEverythingCoveredAndFollowsTheNewPrimaryMonitor)
{
    const ScreenChange& c = GetParam();
    for (std::uint16_t id : {IDB_FIRSTPHOTO, IDB_SECONDPHOTO})
        for (int y = 0; y < photoSize(id).height; ++y)
            for (int x = 0; x < photoSize(id).width; ++x)
                ASSERT_NE(photoPixel(id, x, y), desktopColour) << "photo " << id << " holds the desktop's colour";

    protectWith(home, "secret", 5);
    Running saver = start({"/s"}, environment());
    ASSERT_TRUE(eventually([&] { return showsOnly(301, c.primaryBefore); }, patience))
        << "the saver never showed photo 301 alone on the primary monitor";
    probe->showFocusedWindow();
    ASSERT_TRUE(eventually([&] { return covered(); }, coverLimit)) << "not locked before the change";

    auto began = Clock::now();
    for (const XrandrCall& call : c.change)
        ASSERT_TRUE(probe->xrandr(call)) << "xrandr " << call.front() << " failed";
    auto applied = Clock::now();
    // Looked at every millisecond, quickly, to measure how long it took;
    // the time is when the first look that found it covered ended.
    bool isCovered = false;
    while (!(isCovered = covered(true)) && Clock::now() - applied < coverLimit) {
        std::this_thread::sleep_for(1ms);
    }
    auto coveredAt = Clock::now();
    // The platform fits the saver's window to the new primary monitor, and
    // centres the photo again.
    auto saverFrame = [&] {
        std::vector<Probe::WindowInfo> shown = probe->overrideRedirectShown();
        return shown.empty() ? Rect{} : shown.front().frame;
    };
    while (saverFrame() != c.primaryAfter && Clock::now() - applied < coverLimit) {
    }
    auto fittedAt = Clock::now();
    EXPECT_TRUE(isCovered && covered()) << "the desktop showed, or a grab was free, after the change";
    EXPECT_EQ(saverFrame(), c.primaryAfter) << "the saver's window does not lie on the new primary monitor";
    std::uint16_t photo = 0;
    EXPECT_TRUE(eventually([&] { return (photo = photoShown(c.primaryAfter)) != 0; }, coverLimit))
        << "no photo shows alone, centred on the new primary monitor";
    EXPECT_TRUE(covered());

    // The next redraws keep it so: the next photo, then the prompt.
    std::uint16_t next = photo == 302 ? 301 : 302;
    EXPECT_TRUE(eventually([&] { return showsOnly(next, c.primaryAfter); }, patience))
        << "photo " << next << " did not show alone, centred on the new primary monitor";
    EXPECT_TRUE(covered()) << "after the next photo";

    ASSERT_TRUE(xdotool(display(), {"key", "a"}));
    std::optional<Probe::WindowInfo> prompt;
    ASSERT_TRUE(eventually(
        [&] {
            std::vector<Probe::WindowInfo> shown = probe->overrideRedirectShown();
            if (!shown.empty() && shown.front().frame != c.primaryAfter)
                prompt = shown.front();
            return prompt.has_value();
        },
        patience))
        << "the prompt never came up";
    EXPECT_EQ(prompt->frame.intersect(c.primaryAfter), prompt->frame) << "the prompt lies off the primary monitor";
    EXPECT_TRUE(probe->onTop(prompt->id));
    EXPECT_TRUE(covered()) << "with the prompt";

    ASSERT_TRUE(xdotool(display(), {"type", "--delay", "20", "secret"}));
    ASSERT_TRUE(xdotool(display(), {"key", "Return"}));
    Finished f = finish(saver, 10s);
    EXPECT_EQ(f.exitCode, 0) << f.errors;
    EXPECT_EQ(probe->keysReceived(), 0) << "keys reached another client";
    auto ms = [](Clock::duration d) {
        return double(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) / 1000;
    };
    std::printf("%s: covered %.1f ms after xrandr ended (%.1f ms after it was started); the saver's window on the "
                "new primary monitor after %.1f ms\n",
                c.name, ms(coveredAt - applied), ms(coveredAt - began), ms(fittedAt - applied));
}

INSTANTIATE_TEST_SUITE_P(Changes, TheLockWhenTheScreenChanges, ::testing::ValuesIn(changes),
                         [](const ::testing::TestParamInfo<ScreenChange>& info) { return info.param.name; });
