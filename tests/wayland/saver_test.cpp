// The saver in a Wayland session whose compositor offers ext-session-lock-v1
// (the tests' own): `morvante /s` locks the session, shows its photo on the
// first output and black on the others, and unlocks only for the right
// password; killed, it leaves the session locked; another lock holding the
// session means no saver.
#include "program/launch.h"
#include "lockclient.h"
#include "lockcompositor.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace {

using namespace lumen::test;

// Whether the program has not ended yet (it is not waited for).
bool stillRunning(const Running& program)
{
    siginfo_t info{};
    return waitid(P_PID, id_t(program.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

class OnTheLockCompositor : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        compositor = LockCompositor::start(home.path(), {{"first", 1024, 768, 1}, {"second", 800, 600, 1}}, &error);
        ASSERT_TRUE(compositor) << error;
    }

    std::map<std::string, std::string> environment() const
    {
        return {{"LUMENFOLIO_HOME", home.path()},
                {"XDG_RUNTIME_DIR", home.path()},
                {"WAYLAND_DISPLAY", compositor->socketName()}};
    }

    lumen::Pixel at(const std::string& output, int x, int y) const
    {
        lumen::Surface s = compositor->shown(output);
        return x < s.width() && y < s.height() ? s.at(x, y) : 0xFFFFFFFF;
    }
    bool allBlack(const std::string& output) const
    {
        lumen::Surface s = compositor->shown(output);
        return s.width() > 0 && std::all_of(s.pixels().begin(), s.pixels().end(), [](lumen::Pixel p) { return p == 0; });
    }
    // The session locked with the slideshow's first photo on the first
    // output (640 × 456, centred on 1024 × 768).
    bool slideshowLocks() const
    {
        return compositor->locked() && at("first", 192, 156) == photo301Pixel(0, 0) &&
               at("first", 512, 384) == photo301Pixel(320, 228);
    }

    TempDir home{"wayland-saver"};
    std::unique_ptr<LockCompositor> compositor;
};

} // namespace

TEST_F(OnTheLockCompositor, AProtectedSaverLocksTheSessionAndOnlyTheRightPasswordUnlocksIt)
{
    protectWith(home, "secret");
    Running saver = start({"/s"}, environment());
    ASSERT_TRUE(LockCompositor::waitUntil([&] { return slideshowLocks(); }, patience))
        << "the session was never locked with the photo shown";
    struct Probe {
        int x, y;
        std::uint32_t colour;
    };
    const Probe probes[] = {{192, 156, photo301Pixel(0, 0)},     {192 + 639, 156, photo301Pixel(639, 0)},
                            {192, 156 + 455, photo301Pixel(0, 455)}, {512, 384, photo301Pixel(320, 228)},
                            {0, 0, 0},                              {1023, 767, 0},
                            {191, 156, 0},                          {192 + 640, 156 + 455, 0}};
    for (const Probe& p : probes)
        EXPECT_EQ(at("first", p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    EXPECT_TRUE(allBlack("second"));
    EXPECT_TRUE(compositor->hasLockSurface("second"));

    // A key wakes it to the prompt, whose white face comes up over the
    // middle of the photo.
    ASSERT_TRUE(compositor->tap(KEY_A)) << "the keyboard is not with the saver's lock surface";
    ASSERT_TRUE(LockCompositor::waitUntil([&] { return at("first", 512, 384) == 0xFFFFFF; }, patience))
        << "the prompt never came up";
    EXPECT_EQ(at("first", 192, 156), photo301Pixel(0, 0)) << "the slideshow is no longer under the prompt";

    // A wrong password: the notice, dismissed with Return, then the
    // slideshow again, still locked.
    ASSERT_TRUE(compositor->type("wrong\n"));
    // The notice comes up over the prompt, and its caption is the active one.
    ASSERT_TRUE(LockCompositor::waitUntil([&] { return at("first", 450, 338) == 0x000080; }, patience))
        << "the incorrect-password notice never came up";
    ASSERT_TRUE(compositor->tap(KEY_ENTER));
    ASSERT_TRUE(LockCompositor::waitUntil([&] { return slideshowLocks(); }, patience))
        << "the slideshow did not come back after the wrong password's notice";
    EXPECT_TRUE(stillRunning(saver));

    // The right one ends it, and the session is unlocked.
    ASSERT_TRUE(compositor->tap(KEY_A));
    ASSERT_TRUE(LockCompositor::waitUntil([&] { return at("first", 512, 384) == 0xFFFFFF; }, patience))
        << "the prompt never came up again";
    ASSERT_TRUE(compositor->type("SeCrEt\n"));
    Finished f = finish(saver, 10s);
    EXPECT_EQ(f.exitCode, 0) << f.errors;
    EXPECT_EQ(compositor->session(), SessionState::Unlocked);
    EXPECT_FALSE(compositor->leftLockedByDeadClient());
    EXPECT_TRUE(compositor->protocolErrors().empty());
}

TEST_F(OnTheLockCompositor, AnOutputAddedWhileLockedGetsABlackLockSurfaceAtOnce)
{
    protectWith(home, "secret");
    Running saver = start({"/s"}, environment());
    ASSERT_TRUE(LockCompositor::waitUntil([&] { return slideshowLocks(); }, patience));
    compositor->addOutput({"third", 640, 480, 1});
    EXPECT_TRUE(LockCompositor::waitUntil(
        [&] { return compositor->hasLockSurface("third") && allBlack("third"); }, 1000ms))
        << "the new output was left without a lock surface";
    EXPECT_TRUE(compositor->locked());
    EXPECT_TRUE(slideshowLocks());
    EXPECT_TRUE(stillRunning(saver));
    EXPECT_TRUE(compositor->protocolErrors().empty());
    kill(saver.pid, SIGKILL);
    finish(saver);
}

TEST_F(OnTheLockCompositor, TheSaverKilledLeavesTheSessionLocked)
{
    protectWith(home, "secret");
    Running saver = start({"/s"}, environment());
    ASSERT_TRUE(LockCompositor::waitUntil([&] { return slideshowLocks(); }, patience));
    kill(saver.pid, SIGKILL);
    Finished f = finish(saver);
    EXPECT_EQ(f.signal, SIGKILL);
    EXPECT_TRUE(LockCompositor::waitUntil([&] { return compositor->leftLockedByDeadClient(); }, patience));
    EXPECT_EQ(compositor->session(), SessionState::Locked);
    EXPECT_TRUE(allBlack("first"));
    EXPECT_TRUE(allBlack("second"));
}

TEST_F(OnTheLockCompositor, AnotherClientHoldingTheLockMeansNoSaver)
{
    LockClient holder(compositor->socketPath());
    ASSERT_TRUE(holder.connected());
    holder.lock();
    LockClient::LockSurface* first = holder.lockSurface("first");
    LockClient::LockSurface* second = holder.lockSurface("second");
    ASSERT_TRUE(holder.roundtrip());
    holder.show(first, 0x00FF00);
    holder.show(second, 0x00FF00);
    ASSERT_TRUE(holder.roundtrip());
    ASSERT_TRUE(holder.lockedHeard());

    Finished f = finish(start({"/s"}, environment()), 10s);
    EXPECT_EQ(f.exitCode, 3) << f.errors;
    EXPECT_EQ(std::count(f.errors.begin(), f.errors.end(), '\n'), 1) << f.errors;
    EXPECT_EQ(compositor->locksRefused(), 1);
    EXPECT_EQ(at("first", 512, 384), 0x00FF00u) << "the holder's lock surface no longer shows";
    EXPECT_TRUE(holder.roundtrip());
    EXPECT_TRUE(compositor->protocolErrors().empty());
}
