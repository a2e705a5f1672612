// The saver as the desktop's screen saver: started by an idle launcher when
// the desktop has been idle, ended by a key, started again the next time;
// and never blanked by the X server's own screen saver while it shows.
#include "launch.h"
#include "xprobe.h"

#include <gtest/gtest.h>

namespace {

using namespace lumen::test;

class WhenIdle : public OnAnXServer {
protected:
    // Every test server keeps what xset sets (it never resets).
    void SetUp() override
    {
        OnAnXServer::SetUp();
        if (!IsSkipped())
            probe = std::make_unique<Probe>(display());
    }

    bool photoShown() { return probe->at({192, 156}) == photo301Pixel(0, 0); }
    // Whether a window covers the whole screen (the launcher has windows of
    // its own that cover nothing).
    bool screenCovered()
    {
        lumen::Rect all = lumen::Rect::fromSize({0, 0}, probe->screenSize());
        for (const Probe::WindowInfo& w : probe->overrideRedirectShown())
            if (w.frame == all)
                return true;
        return false;
    }

    std::unique_ptr<Probe> probe;
};

} // namespace

// While the saver runs, the server's screen saver, set to blank after a
// second of idleness, stays off; once the saver has ended it works again.
TEST_F(WhenIdle, TheServersBlankingStaysOffWhileTheSaverShows)
{
    if (!onPath("xset") || xdotoolMissing())
        GTEST_SKIP() << "xset and xdotool are needed";
    ASSERT_TRUE(runOn(display(), "xset", {"s", "1", "1"}));
    Running saver = start({"/s"}, environment());
    ASSERT_TRUE(eventually([&] { return photoShown(); }, patience)) << "the slideshow never showed";
    ASSERT_TRUE(eventually([&] { return probe->serverSaver().idleMs >= 2500; }, patience));
    EXPECT_FALSE(probe->serverSaver().on) << "the server blanked the slideshow";
    EXPECT_TRUE(photoShown());

    ASSERT_TRUE(xdotool(display(), {"key", "a"}));
    Finished f = finish(saver, 10s);
    EXPECT_EQ(f.exitCode, 0) << f.errors;
    EXPECT_TRUE(eventually([&] { return probe->serverSaver().on; }, patience))
        << "the server's own screen saver stayed off after the saver ended";
}

// An idle launcher runs `morvante /s` as its locker: the saver comes up with
// its photo, a key ends it, and the next time the launcher fires it comes
// up again.
TEST_F(WhenIdle, AnIdleLauncherStartsTheSaverEachTime)
{
    if (!onPath("xautolock") || xdotoolMissing())
        GTEST_SKIP() << "xautolock and xdotool are needed";
    std::map<std::string, std::string> env = environment();
    env["PATH"] = "/usr/bin:/bin";
    Running launcher = startProgram("/usr/bin/xautolock", {"-time", "1", "-locker", std::string(MORVANTE_PATH) + " /s"},
                                    env);
    // The launcher is up once it has marked the display as its own.
    ASSERT_TRUE(eventually([&] { return !probe->property(probe->root(), "XAUTOLOCK_SEMAPHORE_PID").first.empty(); },
                           patience));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The launcher takes the request at its next look at the display;
        // one made while it was still settling in is asked again (a request
        // while its locker runs is passed over).
        bool started = eventually(
            [&] { return runOn(display(), "xautolock", {"-locknow"}) && eventually([&] { return photoShown(); }, 2s); },
            patience);
        ASSERT_TRUE(started) << "the launcher did not start the saver";
        ASSERT_TRUE(xdotool(display(), {"key", "a"}));
        EXPECT_TRUE(eventually([&] { return !screenCovered(); }, patience))
            << "a key did not end the saver";
    }
    runOn(display(), "xautolock", {"-exit"});
    finish(launcher, 10s);
}
