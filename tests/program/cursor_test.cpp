// The pointer's cursor over the program's windows on a real X server, as
// another client reads it back: the class cursor of the window under the
// pointer (the arrow on the configuration dialog and its buttons, the
// I-beam in its edit field, the arrow on the saver's password prompt), and
// nothing at all over the saver.
#include "gdi/freetypeface.h"
#include "gdi/gdi.h"
#include "launch.h"
#include "password/password.h"
#include "user/dialog.h"
#include "user/nonclient.h"
#include "xprobe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>

namespace {

using namespace lumen::test;
using lumen::CursorImage;
using lumen::Point;
using lumen::Rect;

constexpr int arrow = 32512, iBeam = 32513;

// The first viewable window of the program's: on a server without a
// window manager, the only one.
std::optional<Rect> shownWindow(const Probe& probe)
{
    for (xcb_window_t w : probe.windows())
        if (probe.viewable(w))
            return probe.frame(w);
    return std::nullopt;
}

// Moves the pointer to `at` and waits until its cursor shows stock cursor `id`.
::testing::AssertionResult cursorThereIs(const Probe& probe, const std::string& display, Point at, int id)
{
    if (!xdotool(display, {"mousemove", std::to_string(at.x), std::to_string(at.y)}))
        return ::testing::AssertionFailure() << "xdotool could not move the pointer";
    CursorImage expected = lumen::gdi::makeStockCursor(id);
    std::string difference;
    if (eventually([&] { return (difference = probe.cursorDifference(expected)).empty(); }, patience))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference;
}

TEST_F(OnAnXServer, TheConfigurationDialogShowsTheArrowAndItsEditFieldTheIBeam)
{
    if (xdotoolMissing())
        GTEST_SKIP() << "xdotool is not installed, so there is no way to move the pointer";
    Running configure = start({"/c"}, environment());
    ASSERT_TRUE(xdotool(display(), {"search", "--sync", "--name", "^Lumenfolio$"}));
    Probe probe(display());
    std::optional<Rect> frame;
    ASSERT_TRUE(eventually([&] { return bool(frame = shownWindow(probe)); }, patience)) << "no dialog showed";

    // The module's configuration dialog (IDD_CONFIGURE): its style, and its
    // controls in dialog units.
    const DWORD dialogStyle = 0x90C800C0;
    Rect client = lumen::user::clientArea(dialogStyle, WS_EX_DLGMODALFRAME, frame->size())
                      .offset(frame->left, frame->top);
    lumen::gdi::Gdi gdi(lumen::gdi::openFreeTypeFace);
    const lumen::Size base = lumen::user::dialogBaseUnits(gdi.dialogFont());
    auto inDialog = [&](int x, int y) {
        const Point p = lumen::user::dialogUnitsToPixels({x, y}, base);
        return Point{client.left + p.x, client.top + p.y};
    };
    struct Case {
        const char* what;
        Point at;
        int cursor;
    };
    const Case cases[] = {
        {"on the dialog", inDialog(95, 40), arrow},
        {"in the edit field", inDialog(73, 23), iBeam},
        {"on the OK button", inDialog(146, 14), arrow},
        {"on the caption", {frame->left + frame->width() / 2, frame->top + 10}, arrow},
        {"back in the edit field", inDialog(73, 23), iBeam},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(cursorThereIs(probe, display(), c.at, c.cursor)) << c.what;

    ASSERT_TRUE(xdotool(display(), {"key", "Escape"}));
    Finished f = finish(configure, 10s);
    EXPECT_EQ(f.exitCode, 1) << f.errors;
}

TEST_F(OnAnXServer, TheSaverHidesTheCursorAndItsPasswordPromptShowsTheArrow)
{
    if (xdotoolMissing())
        GTEST_SKIP() << "xdotool is not installed, so there is no way to type";
    protectWith(home, "secret");
    // The pointer rests in the middle of the screen, where the prompt comes up.
    ASSERT_TRUE(xdotool(display(), {"mousemove", "512", "384"}));
    Running saver = start({"/s"}, environment());
    Probe probe(display());
    ASSERT_TRUE(eventually([&] { return probe.at({192, 156}) == photo301Pixel(0, 0); }, patience))
        << "the slideshow never showed";
    EXPECT_TRUE(eventually([&] { return probe.cursorInvisible(); }, patience)) << "the cursor shows over the saver";

    ASSERT_TRUE(xdotool(display(), {"key", "a"}));
    ASSERT_TRUE(eventually([&] { return probe.at({512, 384}) == 0xFFFFFF; }, patience)) << "the prompt never came up";
    EXPECT_TRUE(cursorThereIs(probe, display(), {510, 384}, arrow)) << "on the password prompt";

    ASSERT_TRUE(xdotool(display(), {"type", "--delay", "20", "secret"}));
    ASSERT_TRUE(xdotool(display(), {"key", "Return"}));
    Finished f = finish(saver, 10s);
    EXPECT_EQ(f.exitCode, 0) << f.errors;
}

} // namespace
