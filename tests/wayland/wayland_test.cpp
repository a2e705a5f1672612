// The saver on real Wayland compositors: sway (which locks through the
// wlr layer shell and an input inhibitor) and weston (which offers no way
// to lock, so the saver refuses plainly). The tests skip themselves where
// a compositor or its tools are missing.
#include "compositor.h"
#include "keyclient.h"
#include "program/launch.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumen::test;
using lumen::Point;
using lumen::Rect;
using lumen::Size;

namespace {

// sway's own colour where nothing covers an output.
constexpr std::uint32_t swayDesktop = 0x3F3F3F;

class WaylandSaver : public ::testing::Test {
protected:
    void startCompositor(Compositor::Kind kind)
    {
        if (!Compositor::installed(kind))
            GTEST_SKIP() << (kind == Compositor::Kind::Sway ? "sway, swaymsg, wtype or grim" : "weston or grim")
                         << " is not installed";
        std::string error;
        compositor = Compositor::start(kind, 1024, 768, &error);
        ASSERT_TRUE(compositor) << error;
    }

    std::map<std::string, std::string> environment(std::map<std::string, std::string> more = {}) const
    {
        more.insert({{"LUMENFOLIO_HOME", home.path().string()}, {"HOME", home.path().string()}});
        return compositor->environment(more);
    }

    // Whether grim reads photo 301 or 302 centred on `output` and black on
    // every other pixel of the layout.
    bool showsOnlyAPhotoOn(const Rect& output, int layoutWidth) const
    {
        std::optional<Picture> shown = compositor->screenshot();
        if (!shown || shown->width != layoutWidth)
            return false;
        for (std::uint16_t id : {301, 302}) {
            const Size size = photoSize(id);
            const Point at{output.left + output.width() / 2 - size.width / 2,
                           output.top + output.height() / 2 - size.height / 2};
            const Rect photo = Rect::fromSize(at, size);
            bool all = true;
            for (int y = 0; y < shown->height && all; ++y)
                for (int x = 0; x < shown->width && all; ++x)
                    all = shown->at(x, y) == (photo.contains({x, y}) ? photoPixel(id, x - at.x, y - at.y) : 0);
            if (all)
                return true;
        }
        return false;
    }

    // Whether anything of the compositor's own desktop shows.
    bool desktopShows() const
    {
        std::optional<Picture> shown = compositor->screenshot();
        return !shown || std::find(shown->pixels.begin(), shown->pixels.end(), swayDesktop) != shown->pixels.end();
    }

    bool running(const Running& r) const { return waitpid(r.pid, nullptr, WNOHANG) == 0; }

    TempDir home;
    std::unique_ptr<Compositor> compositor;
};

TEST_F(WaylandSaver, CoversEveryOutputAndEndsOnlyWithTheRightPassword)
{
    startCompositor(Compositor::Kind::Sway);
    ASSERT_TRUE(compositor->addOutput()); // 1920 x 1080, right of the first
    ASSERT_TRUE(desktopShows());
    protectWith(home, "secret");
    Running saver = start({"/s"}, environment());
    EXPECT_TRUE(eventually([&] { return showsOnlyAPhotoOn({0, 0, 1024, 768}, 1024 + 1920); }, patience))
        << "the photo is not centred on the first output with every other pixel black";

    // A key wakes the prompt; a wrong password ends nothing, and its
    // notice goes with Return.
    ASSERT_TRUE(compositor->type("a"));
    ASSERT_TRUE(compositor->type("wrong", {"Return"}));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(running(saver));
    EXPECT_FALSE(desktopShows());
    ASSERT_TRUE(compositor->type("", {"Return"}));

    // An output added while it locks is covered at once.
    ASSERT_TRUE(compositor->addOutput());
    EXPECT_TRUE(eventually(
        [&] {
            std::optional<Picture> shown = compositor->screenshot();
            return shown && shown->width == 1024 + 2 * 1920 && !desktopShows();
        },
        patience));

    ASSERT_TRUE(compositor->type("a"));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(compositor->type("secret", {"Return"}));
    Finished f = finish(saver);
    EXPECT_EQ(f.exitCode, 0) << f.errors;
    EXPECT_TRUE(eventually([&] { return desktopShows(); }, patience)) << "the session stays covered";
}

// A program the user had open, with the keyboard's focus, receives no key
// while the saver locks: neither the key that wakes it nor either
// password.
TEST_F(WaylandSaver, AnotherClientWithTheFocusReceivesNoKeyWhileItLocks)
{
    startCompositor(Compositor::Kind::Sway);
    KeyClient other(compositor->environment().at("XDG_RUNTIME_DIR") + "/" + compositor->socket(), 0x00FF00);
    ASSERT_TRUE(other.connected());
    // sway gives a new toplevel the focus: the key typed goes to it.
    ASSERT_TRUE(compositor->type("x"));
    ASSERT_TRUE(eventually([&] { return other.keysPressed() == 1; }, patience))
        << "the toplevel does not have the keyboard's focus: " << other.keysPressed() << " keys";

    protectWith(home, "secret");
    Running saver = start({"/s"}, environment());
    ASSERT_TRUE(eventually([&] { return showsOnlyAPhotoOn({0, 0, 1024, 768}, 1024); }, patience))
        << "the saver never covered the output";
    ASSERT_TRUE(compositor->type("a"));
    ASSERT_TRUE(compositor->type("wrong", {"Return"}));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(running(saver));
    ASSERT_TRUE(compositor->type("", {"Return"}));
    ASSERT_TRUE(compositor->type("a"));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(compositor->type("secret", {"Return"}));
    Finished f = finish(saver);
    EXPECT_EQ(f.exitCode, 0) << f.errors;
    EXPECT_TRUE(other.alive());
    EXPECT_EQ(other.keysPressed(), 1) << "keys typed to the saver reached the other program";

    // The session is the user's again: the next key goes to the program.
    ASSERT_TRUE(compositor->type("y"));
    EXPECT_TRUE(eventually([&] { return other.keysPressed() == 2; }, patience)) << other.keysPressed();
}

// A compositor that goes away while the saver locks ends it as a display
// that went away does.
TEST_F(WaylandSaver, EndsWithTwoWhenTheCompositorGoes)
{
    startCompositor(Compositor::Kind::Sway);
    Running saver = start({"/s"}, environment());
    ASSERT_TRUE(eventually([&] { return showsOnlyAPhotoOn({0, 0, 1024, 768}, 1024); }, patience));
    compositor.reset();
    Finished f = finish(saver);
    EXPECT_EQ(f.exitCode, 2);
    EXPECT_NE(f.errors.find("the Wayland display went away"), std::string::npos) << f.errors;
}

// weston offers no way to lock a session: a protected saver refuses
// plainly before it makes any surface, and takes no X display beside it
// either.
TEST_F(WaylandSaver, RefusesWhereTheCompositorOffersNoLock)
{
    startCompositor(Compositor::Kind::Weston);
    protectWith(home, "secret");
    std::map<std::string, std::string> env = environment();
    std::unique_ptr<Xvfb> x;
    if (Xvfb::installed()) {
        std::string error;
        x = Xvfb::start({}, &error);
        ASSERT_TRUE(x) << error;
        env["DISPLAY"] = x->display();
    }
    Running saver = start({"/s"}, env);
    Finished f = finish(saver);
    EXPECT_EQ(f.exitCode, 3) << f.errors;
    EXPECT_EQ(f.errors, "morvante: cannot lock the session of the Wayland display " + compositor->socket()
                            + ": the Wayland compositor offers no way to lock the session\n");
    if (x) {
        // Nothing was shown on the X display: where the photo would lie,
        // its root keeps Xvfb's black.
        RootPixels root(x->display());
        ASSERT_TRUE(root.connected());
        EXPECT_EQ(root.at(400, 300), 0u) << "something was shown on the X display";
    }
}

} // namespace
