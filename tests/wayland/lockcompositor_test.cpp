// The tests' own compositor holds a lock client to ext-session-lock-v1's
// text: a tiny client of the test's own makes each request, right and wrong.
#include "lockclient.h"
#include "lockcompositor.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumen::test {
namespace {

using namespace std::chrono_literals;

// Drives the compositor from both ends: a LockClient sends requests through its socket, and the
// compositor's own accessors then tell what came of them. Client requests are buffered and
// answered by another thread, so a roundtrip stands between a request and a check of its effect,
// and between asking for a lock surface and using the size or serial of its configure. A plain run
// is lock, lock surfaces, roundtrip, a buffer on each output, roundtrip, locked. The fixture
// starts a two-output compositor for each test, and a test that needs other outputs or a fresh
// session replaces it with startWith.
constexpr std::uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;

class TheLockCompositor : public ::testing::Test {
protected:
    // In the layout left covers x 0 to 639 and right x 640 to 1439, which the pointer checks count
    // on.
    void SetUp() override { startWith({{"left", 640, 480, 1}, {"right", 800, 600, 1}}); }

    // Returns void because ASSERT_TRUE does a plain return from the function it stands in.
    void startWith(const std::vector<WaylandOutput>& outputs)
    {
        // The old compositor goes before the new one starts. Assignment alone would have both
        // running at once in the same runtime directory, since start is evaluated first.
        compositor.reset();
        std::string error;
        compositor = LockCompositor::start(runtime.path(), outputs, &error);
        ASSERT_TRUE(compositor) << error;
    }
    // Each call makes a connection of its own, so a test can hold two clients side by side.
    std::unique_ptr<LockClient> client()
    {
        auto c = std::make_unique<LockClient>(compositor->socketPath());
        EXPECT_TRUE(c->connected());
        return c;
    }
    // A client that holds the lock, with `colour` on every output but the
    // right one, which shows `rightColour`.
    std::unique_ptr<LockClient> lockedClient(std::uint32_t colour = red, std::uint32_t rightColour = green)
    {
        auto c = client();
        c->lock();
        // Needs the outputs left and right and no others: an output without a lock surface would
        // keep the session in Locking, and the check for locked below would fail.
        auto* left = c->lockSurface("left");
        auto* right = c->lockSurface("right");
        // Brings the configures, whose sizes the buffers have to match.
        c->roundtrip();
        c->show(left, colour);
        c->show(right, rightColour);
        EXPECT_TRUE(c->roundtrip());
        EXPECT_TRUE(c->lockedHeard());
        return c;
    }
    // Whether `c` was ended by the protocol error `code` of `interface`, and
    // the compositor raised that one last.
    void expectEndedBy(LockClient& c, const wl_interface& interface, unsigned code)
    {
        // The failed roundtrip shows that the connection was ended, and it also makes sure the
        // misuse has been handled before the compositor's list is read.
        EXPECT_FALSE(c.roundtrip());
        EXPECT_EQ(c.protocolError(), long(code));
        std::vector<ProtocolError> errors = compositor->protocolErrors();
        // Stops here on an empty list, as back() on one is undefined.
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().interface, interface.name);
        EXPECT_EQ(errors.back().code, code);
    }
    static bool allOf(const Surface& s, Pixel p)
    {
        // Without this a surface with no pixels would pass the loop below for any colour.
        if (s.width() == 0)
            return false;
        for (Pixel q : s.pixels())
            if (q != p)
                return false;
        return true;
    }

    // Declared before the compositor and so destroyed after it: the directory outlives the socket
    // in it.
    TempDir runtime{"wayland"};
    std::unique_ptr<LockCompositor> compositor;
};

// Gives the outputs their buffers one at a time, so that the state between the first and the last
// can be seen.
TEST_F(TheLockCompositor, SendsLockedOnlyOnceEveryOutputShowsALockSurfaceAndUnlocksOnUnlockAndDestroy)
{
    auto c = client();
    EXPECT_TRUE(allOf(compositor->shown("left"), LockCompositor::desktop));
    c->lock();
    auto* left = c->lockSurface("left");
    auto* right = c->lockSurface("right");
    ASSERT_TRUE(c->roundtrip());
    EXPECT_EQ(compositor->session(), SessionState::Locking);
    EXPECT_TRUE(allOf(compositor->shown("left"), 0)) << "a session being locked shows black";
    // Asking for a lock surface brings one configure, with no commit by the client before it.
    EXPECT_EQ(left->configures, 1);
    EXPECT_EQ(left->width, 640);
    EXPECT_EQ(right->height, 600);

    c->show(left, red);
    ASSERT_TRUE(c->roundtrip());
    EXPECT_FALSE(c->lockedHeard()) << "one output shows no lock surface yet";
    EXPECT_EQ(compositor->session(), SessionState::Locking);
    EXPECT_TRUE(allOf(compositor->shown("left"), red));

    c->show(right, green);
    ASSERT_TRUE(c->roundtrip());
    EXPECT_TRUE(c->lockedHeard());
    EXPECT_EQ(compositor->session(), SessionState::Locked);
    EXPECT_TRUE(allOf(compositor->shown("right"), green));
    EXPECT_TRUE(compositor->hasLockSurface("right"));

    c->unlockAndDestroy();
    ASSERT_TRUE(c->roundtrip());
    EXPECT_EQ(compositor->session(), SessionState::Unlocked);
    // An unlock in due form must not count as a client that left the session locked.
    EXPECT_FALSE(compositor->leftLockedByDeadClient());
    EXPECT_TRUE(allOf(compositor->shown("right"), LockCompositor::desktop));
    EXPECT_TRUE(compositor->protocolErrors().empty());
}

// Each misuse the protocol names ends the client with that error.
TEST_F(TheLockCompositor, RaisesTheProtocolsErrorsOnMisuse)
{
    // Holds the interface beside the code because Wayland numbers errors per interface, so a code
    // by itself does not tell which error it was.
    struct Case {
        const char* what;
        std::function<void(LockClient&)> misuse;
        const wl_interface* interface;
        unsigned code;
    };
    // Each misuse ends without a roundtrip of its own after the wrong request; expectEndedBy makes
    // the one that meets the error. All else in a row is kept right, so that only the named error
    // can come.
    const Case cases[] = {
        {"a buffer committed before the configure is acked",
         [](LockClient& c) {
             c.lock();
             auto* ls = c.lockSurface("left");
             c.roundtrip();
             // Attached and committed by hand, with no ack_configure before it; the size is the
             // configured one, so the missing ack is all that is wrong.
             c.attach(ls->surface, ls->width, ls->height, red);
             wl_surface_commit(ls->surface);
         },
         &ext_session_lock_surface_v1_interface, EXT_SESSION_LOCK_SURFACE_V1_ERROR_COMMIT_BEFORE_FIRST_ACK},
        {"a buffer of another size than the configure's",
         [](LockClient& c) {
             c.lock();
             auto* ls = c.lockSurface("left");
             c.roundtrip();
             ext_session_lock_surface_v1_ack_configure(ls->lockSurface, ls->serial);
             // 639 by 480 where the configure said 640 by 480, and acked first so that only the
             // size is wrong.
             c.attach(ls->surface, ls->width - 1, ls->height, red);
             wl_surface_commit(ls->surface);
         },
         &ext_session_lock_surface_v1_interface, EXT_SESSION_LOCK_SURFACE_V1_ERROR_DIMENSIONS_MISMATCH},
        {"a commit with no buffer",
         [](LockClient& c) {
             c.lock();
             auto* ls = c.lockSurface("left");
             c.roundtrip();
             ext_session_lock_surface_v1_ack_configure(ls->lockSurface, ls->serial);
             wl_surface_commit(ls->surface);
         },
         &ext_session_lock_surface_v1_interface, EXT_SESSION_LOCK_SURFACE_V1_ERROR_NULL_BUFFER},
        {"an ack of a serial no configure had",
         [](LockClient& c) {
             c.lock();
             auto* ls = c.lockSurface("left");
             c.roundtrip();
             ext_session_lock_surface_v1_ack_configure(ls->lockSurface, ls->serial + 1000);
         },
         &ext_session_lock_surface_v1_interface, EXT_SESSION_LOCK_SURFACE_V1_ERROR_INVALID_SERIAL},
        {"a surface that had a buffer attached",
         [](LockClient& c) {
             c.lock();
             wl_surface* s = c.surface();
             // No commit follows: attaching is enough to spoil the surface, which still has no
             // role.
             c.attach(s, 10, 10, red);
             c.lockSurface("left", s);
         },
         &ext_session_lock_v1_interface, EXT_SESSION_LOCK_V1_ERROR_ALREADY_CONSTRUCTED},
        {"a surface that has a role already",
         [](LockClient& c) {
             c.lock();
             auto* ls = c.lockSurface("left");
             // Names the other output, so that the surface is what repeats and not the output, as
             // in the next case.
             c.lockSurface("right", ls->surface);
         },
         &ext_session_lock_v1_interface, EXT_SESSION_LOCK_V1_ERROR_ROLE},
        {"a second lock surface for one output",
         [](LockClient& c) {
             c.lock();
             c.lockSurface("left");
             c.lockSurface("left");
         },
         &ext_session_lock_v1_interface, EXT_SESSION_LOCK_V1_ERROR_DUPLICATE_OUTPUT},
        {"unlock_and_destroy before locked",
         [](LockClient& c) {
             c.lock();
             c.lockSurface("left");
             // No buffer was shown, so locked cannot have been sent yet.
             c.unlockAndDestroy();
         },
         &ext_session_lock_v1_interface, EXT_SESSION_LOCK_V1_ERROR_INVALID_UNLOCK},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = client();
        k.misuse(*c);
        expectEndedBy(*c, *k.interface, k.code);
        // The client is let go while the compositor it was connected to still exists.
        c.reset();
        startWith({{"left", 640, 480, 1}, {"right", 800, 600, 1}}); // the session may be left locked
    }
}

TEST_F(TheLockCompositor, GivesASecondLockFinishedAtOnceWhileOneHoldsTheSession)
{
    // Has to stay in scope to the end: its connection is what holds the lock.
    auto holder = lockedClient();
    auto second = client();
    second->lock();
    ASSERT_TRUE(second->roundtrip());
    EXPECT_TRUE(second->finishedHeard());
    EXPECT_FALSE(second->lockedHeard());
    EXPECT_EQ(compositor->locksRefused(), 1);
    second->destroyLock(); // the protocol's answer to finished, before locked
    ASSERT_TRUE(second->roundtrip());
    EXPECT_EQ(compositor->session(), SessionState::Locked);
    EXPECT_TRUE(allOf(compositor->shown("left"), red)) << "the holder still shows";
}

TEST_F(TheLockCompositor, StaysLockedWhenTheLockingClientDiesOrDestroysItsLockWhileLocked)
{
    for (bool dies : {true, false}) {
        SCOPED_TRACE(dies ? "the client dies" : "the client destroys its lock");
        startWith({{"left", 640, 480, 1}, {"right", 800, 600, 1}});
        auto c = lockedClient();
        if (dies) {
            c->disconnect();
        } else {
            c->destroyLock();
            // Destroying the lock once locked is itself a protocol error, so this client is ended
            // by the compositor and leaves the session as the dying one does.
            expectEndedBy(*c, ext_session_lock_v1_interface, EXT_SESSION_LOCK_V1_ERROR_INVALID_DESTROY);
        }
        // The connection is gone, so no roundtrip can tell when the compositor's thread has
        // noticed; the test polls for it instead.
        ASSERT_TRUE(LockCompositor::waitUntil([&] { return compositor->leftLockedByDeadClient(); }, 5s));
        EXPECT_EQ(compositor->session(), SessionState::Locked);
        EXPECT_TRUE(allOf(compositor->shown("left"), 0)) << "the dead client's surfaces are gone";
        c.reset();

        // Another lock client may take the session over, and unlock it.
        auto next = lockedClient(blue, blue);
        EXPECT_TRUE(allOf(compositor->shown("right"), blue));
        // Taking the lock over does not clear the mark; the unlock below does.
        EXPECT_TRUE(compositor->leftLockedByDeadClient());
        next->unlockAndDestroy();
        ASSERT_TRUE(next->roundtrip());
        EXPECT_EQ(compositor->session(), SessionState::Unlocked);
        EXPECT_FALSE(compositor->leftLockedByDeadClient());
    }
}

TEST_F(TheLockCompositor, WaitsForAnOutputAddedWhileLockingAndShowsBlackOnOneAddedWhileLocked)
{
    auto c = client();
    c->lock();
    auto* left = c->lockSurface("left");
    auto* right = c->lockSurface("right");
    ASSERT_TRUE(c->roundtrip());
    c->show(left, red);
    // Comes before right has its buffer, so locked is still unsent and now has to wait for three
    // outputs.
    compositor->addOutput({"third", 320, 200, 1});
    c->show(right, green);
    ASSERT_TRUE(c->roundtrip());
    EXPECT_FALSE(c->lockedHeard()) << "the third output shows no lock surface";
    ASSERT_TRUE(c->roundtrip()); // the name of the output the client bound in the roundtrip before
    ASSERT_TRUE(c->hasOutput("third"));
    auto* third = c->lockSurface("third");
    ASSERT_TRUE(c->roundtrip());
    EXPECT_EQ(third->width, 320);
    c->show(third, blue);
    ASSERT_TRUE(c->roundtrip());
    EXPECT_TRUE(c->lockedHeard());

    // Once locked has been sent, a new output without a lock surface does not take the session
    // back to Locking.
    compositor->addOutput({"fourth", 200, 100, 1});
    EXPECT_TRUE(allOf(compositor->shown("fourth"), 0));
    EXPECT_FALSE(compositor->hasLockSurface("fourth"));
    EXPECT_EQ(compositor->session(), SessionState::Locked);

    // A removed output's lock surface is left alone; the others still show.
    compositor->removeOutput("third");
    // Succeeds only if the client, which still has its lock surface for the removed output, was
    // not ended.
    ASSERT_TRUE(c->roundtrip());
    // A removed output gives an empty surface, not a black one.
    EXPECT_TRUE(compositor->shown("third").pixels().empty());
    EXPECT_TRUE(allOf(compositor->shown("right"), green));
}

TEST_F(TheLockCompositor, ShowsAScaledOutputsBufferAtItsPixels)
{
    startWith({{"hidpi", 800, 600, 2}});
    auto c = client();
    c->lock();
    auto* ls = c->lockSurface("hidpi");
    ASSERT_TRUE(c->roundtrip());
    // 800 by 600 pixels at scale 2 make 400 by 300 logical.
    EXPECT_EQ(ls->width, 400) << "the configure is in the surface's own, logical, size";
    EXPECT_EQ(ls->height, 300);
    // With buffer scale 2 the 400 by 300 surface takes an 800 by 600 buffer, one buffer pixel to
    // each output pixel.
    c->show(ls, blue, 2);
    ASSERT_TRUE(c->roundtrip());
    EXPECT_TRUE(c->lockedHeard());
    Surface shown = compositor->shown("hidpi");
    EXPECT_EQ(shown.size(), (Size{800, 600}));
    EXPECT_TRUE(allOf(shown, blue));
}

// The keyboard goes to the first output's lock surface once locked, with a
// keymap the client can read and modifiers xkb keeps; the pointer goes to
// the lock surface under it.
TEST_F(TheLockCompositor, GivesTheKeyboardAndThePointerToTheLockSurfacesOnceLocked)
{
    auto c = client();
    c->lock();
    auto* left = c->lockSurface("left");
    auto* right = c->lockSurface("right");
    ASSERT_TRUE(c->roundtrip());
    EXPECT_FALSE(compositor->type("x")) << "nothing has the keyboard before locked";
    c->show(left, red);
    c->show(right, green);
    ASSERT_TRUE(c->roundtrip());
    ASSERT_TRUE(c->lockedHeard());
    EXPECT_EQ(c->keyboardFocus, left->surface);

    EXPECT_TRUE(compositor->type("Secret 42\n"));
    EXPECT_TRUE(compositor->tap(KEY_A));
    ASSERT_TRUE(c->roundtrip());
    // Return reaches the client as a carriage return, though '\n' was typed. The last a being
    // lower-case shows that Shift, needed for the S, is not left held.
    EXPECT_EQ(c->typed, "Secret 42\ra");

    // Left is 640 wide, so x 670 of the layout is 30 within right; the client hears surface
    // coordinates.
    EXPECT_TRUE(compositor->pointerTo(640 + 30, 40));
    EXPECT_TRUE(compositor->click());
    ASSERT_TRUE(c->roundtrip());
    EXPECT_EQ(c->pointerFocus, right->surface);
    EXPECT_EQ(c->pointerX, 30);
    EXPECT_EQ(c->pointerY, 40);
    // One entry: the press counts and the release does not.
    EXPECT_EQ(c->buttonsPressed, std::vector<std::uint32_t>{BTN_LEFT});
    // The layout ends at 640 + 800 = 1440.
    EXPECT_FALSE(compositor->pointerTo(5000, 40)) << "beyond every output";

    c->unlockAndDestroy();
    ASSERT_TRUE(c->roundtrip());
    // Unlocking takes the keyboard from the client, so the tap below finds no surface to receive
    // it.
    EXPECT_EQ(c->keyboardFocus, nullptr);
    EXPECT_FALSE(compositor->tap(KEY_A));
}

} // namespace
} // namespace lumen::test
