// The program among other programs on a desktop: on a bare X server and
// under icewm, a window manager with a taskbar. Its owned windows (the
// change-password dialog, the help viewer, the message boxes) say who owns
// them, so that icewm keeps each above its owner and gives it no taskbar
// entry; a press on the configuration dialog while the change-password
// dialog has disabled it brings that dialog back and the keys go to it; and
// when the desktop gives the keyboard to one of the windows, the program
// activates it (or the modal dialog that disabled it), draws that one
// active and sends it the keys.
#include "launch.h"
#include "password/password.h"
#include "windowmanager.h"
#include "xprobe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

using namespace lumen::test;
using lumen::Point;
using lumen::Rect;

constexpr std::uint32_t activeCaption = 0x000080, inactiveCaption = 0xFFFFFF;

enum class Desktop { BareServer, UnderIceWm };

void PrintTo(Desktop desktop, std::ostream* out)
{
    *out << (desktop == Desktop::BareServer ? "a bare X server" : "icewm");
}

// One of the program's X windows, and where it lies on the screen.
struct ProgramWindow {
    xcb_window_t id = XCB_NONE;
    Rect frame; // root coordinates
};

class OnADesktop : public OnAnXServer, public ::testing::WithParamInterface<Desktop> {
protected:
    void SetUp() override
    {
        OnAnXServer::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (xdotoolMissing())
            GTEST_SKIP() << "xdotool is not installed, so there is no way to type";
        if (GetParam() == Desktop::UnderIceWm) {
            if (!IceWm::installed())
                GTEST_SKIP() << "icewm is not installed, so there is no window manager to test under";
            std::string error;
            wm = IceWm::start(display(), &error);
            ASSERT_TRUE(wm) << error;
        }
        probe = std::make_unique<Probe>(display());
        pixels = std::make_unique<RootPixels>(display());
    }

    void TearDown() override
    {
        if (program.pid > 0)
            stop(program);
        wm.reset();
    }

    void run(const std::vector<std::string>& args) { ASSERT_TRUE(xdotool(display(), args)) << args.front(); }

    // The program's shown windows titled `title`, in the order of the
    // server's tree, whether at the root or in a window manager's frame.
    std::vector<ProgramWindow> titled(const std::string& title, xcb_window_t under = XCB_NONE, Point origin = {},
                                      int depth = 0) const
    {
        std::vector<ProgramWindow> found;
        for (xcb_window_t w : probe->windows(under)) {
            if (!probe->viewable(w))
                continue;
            Rect frame = probe->frame(w).offset(origin.x, origin.y);
            if (probe->property(w, "WM_CLASS").first == std::string("morvante\0morvante\0", 18)
                && probe->property(w, "WM_NAME").first == title)
                found.push_back({w, frame});
            else if (depth < 3) {
                std::vector<ProgramWindow> inside = titled(title, w, frame.origin(), depth + 1);
                found.insert(found.end(), inside.begin(), inside.end());
            }
        }
        return found;
    }
    ProgramWindow awaitWindow(const std::string& title, std::size_t count = 1) const
    {
        eventually([&] { return titled(title).size() >= count; }, patience);
        std::vector<ProgramWindow> shown = titled(title);
        return shown.size() >= count ? shown[count - 1] : ProgramWindow{};
    }

    std::vector<std::string> atoms(xcb_window_t w, const std::string& property) const
    {
        std::vector<std::string> names;
        for (std::uint32_t a : probe->words(w, property))
            names.push_back(probe->atomName(a));
        return names;
    }
    bool skipsTaskbar(xcb_window_t w) const
    {
        std::vector<std::string> state = atoms(w, "_NET_WM_STATE");
        return std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR") != state.end();
    }

    // The colour of a window's caption, a little way in from its left end.
    std::uint32_t caption(const ProgramWindow& w) const { return pixels->at(w.frame.left + 30, w.frame.top + 8); }
    bool drawnActive(const ProgramWindow& w) const { return caption(w) == activeCaption; }

    // The configuration dialog, and in it "Password Protected" ticked and
    // "Set Password..." pressed: the change-password dialog up.
    void openChangePassword()
    {
        program = start({"/c"}, environment());
        configuration = awaitWindow("Lumenfolio");
        ASSERT_NE(configuration.id, xcb_window_t(XCB_NONE)) << "the configuration dialog never showed";
        run({"key", "alt+p"});
        run({"key", "alt+s"});
        changePassword = awaitWindow("Change Password");
        ASSERT_NE(changePassword.id, xcb_window_t(XCB_NONE)) << "the change-password dialog never showed";
        ASSERT_TRUE(eventually([&] { return drawnActive(changePassword); }, patience));
    }

    // The window manager (or, on a bare server, any client) gives `w` the keyboard.
    void desktopFocuses(const ProgramWindow& w)
    {
        run({wm ? "windowactivate" : "windowfocus", std::to_string(w.id)});
    }

    // Types the new password twice and OK, then OK in the configuration
    // dialog: the program ends, the password stored.
    // Escape closes the change-password dialog, then the configuration
    // dialog, which ends the program with 1.
    void cancelBoth()
    {
        run({"key", "Escape"});
        ASSERT_TRUE(eventually([&] { return titled("Change Password").empty(); }, patience));
        run({"key", "Escape"});
        Finished f = finish(program, 10s);
        program = {};
        EXPECT_EQ(f.exitCode, 1) << f.errors;
    }

    void setPasswordAndLeave(const std::string& typed)
    {
        run({"type", "--delay", "20", typed});
        run({"key", "Tab"});
        run({"type", "--delay", "20", typed});
        run({"key", "Return"});
        ASSERT_TRUE(eventually([&] { return titled("Change Password").empty(); }, patience))
            << "the change-password dialog did not take the password";
        run({"key", "Return"});
        Finished f = finish(program, 10s);
        program = {};
        EXPECT_EQ(f.exitCode, 1) << f.errors;
        std::ifstream in(home.path() / "control.ini", std::ios::binary);
        std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        char stored[21] = {};
        std::string upper = typed;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        std::copy(upper.begin(), upper.end(), stored);
        ScramblePassword(stored);
        EXPECT_NE(settings.find(std::string("Password=") + stored), std::string::npos) << settings;
    }

    std::unique_ptr<IceWm> wm;
    std::unique_ptr<Probe> probe;
    std::unique_ptr<RootPixels> pixels;
    Running program;
    ProgramWindow configuration, changePassword;
};

INSTANTIATE_TEST_SUITE_P(Desktops, OnADesktop, ::testing::Values(Desktop::BareServer, Desktop::UnderIceWm),
                         [](const auto& info) {
                             return std::string(info.param == Desktop::BareServer ? "BareServer" : "UnderIceWm");
                         });

TEST_P(OnADesktop, OwnedWindowsSayWhoOwnsThemAndOnlyTheConfigurationDialogHasATaskbarEntry)
{
    openChangePassword();
    run({"key", "F1"});
    ProgramWindow help = awaitWindow("Help");
    ASSERT_NE(help.id, xcb_window_t(XCB_NONE)) << "help never showed";
    // Help shows without taking the keyboard from the change-password dialog.
    EXPECT_TRUE(drawnActive(changePassword));
    EXPECT_FALSE(drawnActive(help));
    EXPECT_TRUE(eventually([&] { return probe->focus() == changePassword.id; }, patience));

    EXPECT_TRUE(probe->words(configuration.id, "WM_TRANSIENT_FOR").empty());
    EXPECT_EQ(atoms(configuration.id, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
    EXPECT_FALSE(skipsTaskbar(configuration.id));
    for (auto [what, owned, owner] : {std::tuple{"the change-password dialog", changePassword, configuration},
                                      std::tuple{"help", help, changePassword}}) {
        SCOPED_TRACE(what);
        EXPECT_EQ(probe->words(owned.id, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t>{owner.id});
        EXPECT_EQ(atoms(owned.id, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
        EXPECT_TRUE(skipsTaskbar(owned.id));
    }

    // A message box of the change-password dialog's: passwords that differ.
    run({"type", "a"});
    run({"key", "Tab"});
    run({"type", "b"});
    run({"key", "Return"});
    ProgramWindow box = awaitWindow("Change Password", 2);
    if (box.id == changePassword.id)
        box = titled("Change Password").front();
    ASSERT_NE(box.id, xcb_window_t(XCB_NONE)) << "the message box never showed";
    EXPECT_EQ(probe->words(box.id, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t>{changePassword.id});
    EXPECT_TRUE(skipsTaskbar(box.id));
    EXPECT_TRUE(eventually([&] { return probe->focus() == box.id; }, patience));

    if (wm) {
        std::vector<xcb_window_t> clients = wm->clients();
        for (xcb_window_t w : {configuration.id, changePassword.id, help.id, box.id})
            EXPECT_NE(std::find(clients.begin(), clients.end(), w), clients.end()) << "icewm manages each";
        EXPECT_TRUE(eventually([&] { return wm->taskbarButtons() == 1; }, patience))
            << "icewm's taskbar shows " << wm->taskbarButtons() << " buttons";
        std::vector<std::string> state = wm->state(configuration.id);
        EXPECT_EQ(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end());
        for (xcb_window_t w : {changePassword.id, help.id, box.id}) {
            state = wm->state(w);
            EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end());
            EXPECT_EQ(std::find(state.begin(), state.end(), "_NET_WM_STATE_DEMANDS_ATTENTION"), state.end());
        }
        EXPECT_EQ(wm->activeWindow(), box.id);
    }
    run({"key", "Return"});
    ASSERT_TRUE(eventually([&] { return titled("Change Password").size() == 1; }, patience));
    cancelBoth();
}

TEST_P(OnADesktop, APressOnTheDisabledConfigurationDialogBringsTheChangePasswordDialogBackAndKeysGoToIt)
{
    openChangePassword();
    // Help, pressed, becomes the active window first.
    run({"key", "F1"});
    ProgramWindow help = awaitWindow("Help");
    ASSERT_NE(help.id, xcb_window_t(XCB_NONE)) << "help never showed";
    run({"mousemove", std::to_string(help.frame.left + 40), std::to_string(help.frame.bottom - 20), "click", "1"});
    ASSERT_TRUE(eventually([&] { return drawnActive(help) && !drawnActive(changePassword); }, patience));

    // Where the configuration dialog shows beside the change-password dialog.
    const Point onOwner{configuration.frame.right - 4, configuration.frame.top + 40};
    ASSERT_TRUE(configuration.frame.contains(onOwner));
    ASSERT_FALSE(changePassword.frame.contains(onOwner));
    run({"mousemove", std::to_string(onOwner.x), std::to_string(onOwner.y), "click", "1"});
    EXPECT_TRUE(eventually([&] { return drawnActive(changePassword) && !drawnActive(help); }, patience))
        << "help's caption 0x" << std::hex << caption(help) << ", the dialog's 0x" << caption(changePassword);

    EXPECT_TRUE(eventually([&] { return probe->focus() == changePassword.id; }, patience))
        << "the keyboard stays with the dialog";
    if (wm) {
        EXPECT_EQ(wm->activeWindow(), changePassword.id);
        std::vector<xcb_window_t> stacking = wm->stacking();
        auto place = [&](xcb_window_t w) { return std::find(stacking.begin(), stacking.end(), w) - stacking.begin(); };
        EXPECT_GT(place(changePassword.id), place(configuration.id)) << "above its owner, bottom first";
    }
    setPasswordAndLeave("Evening");
}

TEST_P(OnADesktop, TheDesktopsChoiceOfAWindowMakesItTheOneDrawnActiveAndTheKeysGoThere)
{
    openChangePassword();
    run({"key", "F1"});
    ProgramWindow help = awaitWindow("Help");
    ASSERT_NE(help.id, xcb_window_t(XCB_NONE)) << "help never showed";
    ASSERT_TRUE(eventually([&] { return probe->focus() == changePassword.id; }, patience));

    // Help chosen: the program activates it and draws it so.
    desktopFocuses(help);
    EXPECT_TRUE(eventually([&] { return drawnActive(help) && !drawnActive(changePassword); }, patience))
        << "help's caption 0x" << std::hex << caption(help) << ", the dialog's 0x" << caption(changePassword);
    EXPECT_EQ(probe->focus(), help.id);
    if (wm) {
        EXPECT_EQ(wm->activeWindow(), help.id);
    }

    // The configuration dialog chosen, which the change-password dialog has
    // disabled: that dialog is activated instead, and takes the keys.
    desktopFocuses(configuration);
    EXPECT_TRUE(eventually([&] { return drawnActive(changePassword) && !drawnActive(help); }, patience))
        << "help's caption 0x" << std::hex << caption(help) << ", the dialog's 0x" << caption(changePassword);
    EXPECT_TRUE(eventually([&] { return probe->focus() == changePassword.id; }, patience));
    if (wm) {
        EXPECT_TRUE(eventually([&] { return wm->activeWindow() == changePassword.id; }, patience));
    }
    EXPECT_EQ(caption(configuration), inactiveCaption);
    setPasswordAndLeave("Evening");
}

// Another client takes the keyboard (a bare server's other client, or the
// window manager's choice of it): the configuration dialog is drawn
// inactive and keys no longer reach it. A press on its edit field or its
// caption, or the desktop's giving it the keyboard back, makes it active
// again, and the keys go to the edit field, the control that had the focus.
TEST_P(OnADesktop, TheDialogIsDrawnInactiveWhileAnotherClientHasTheKeyboardAndAPressTakesItBack)
{
    program = start({"/c"}, environment());
    configuration = awaitWindow("Lumenfolio");
    ASSERT_NE(configuration.id, xcb_window_t(XCB_NONE)) << "the configuration dialog never showed";
    ASSERT_TRUE(eventually([&] { return drawnActive(configuration); }, patience));
    const Rect& at = configuration.frame;
    auto clickAt = [&](int x, int y) {
        run({"mousemove", std::to_string(at.left + x), std::to_string(at.top + y), "click", "1"});
    };
    struct Case {
        const char* what;
        std::function<void()> back;
        const char* typed;
    };
    const Case cases[] = {
        {"a press on the edit field", [&] { clickAt(113, 61); }, "14"},
        {"a press on the caption", [&] { clickAt(150, 8); }, "27"},
        {"the desktop gives it the keyboard", [&] { desktopFocuses(configuration); }, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probe->showFocusedWindow();
        probe->move(probe->ownWindow(), {600, 500}); // clear of the dialog
        if (wm)
            run({"windowactivate", std::to_string(probe->ownWindow())});
        ASSERT_TRUE(eventually([&] { return probe->focus() == probe->ownWindow(); }, patience));
        EXPECT_TRUE(eventually([&] { return caption(configuration) == inactiveCaption; }, patience))
            << "the caption 0x" << std::hex << caption(configuration) << " while another client has the keyboard";
        const int before = probe->keysReceived();
        run({"key", "8"});
        EXPECT_TRUE(eventually([&] { return probe->keysReceived() > before; }, patience))
            << "the other client's key went elsewhere";

        c.back();
        EXPECT_TRUE(eventually([&] { return probe->focus() == configuration.id; }, patience))
            << "the keyboard stayed with window 0x" << std::hex << probe->focus();
        EXPECT_TRUE(eventually([&] { return drawnActive(configuration); }, patience))
            << "the caption 0x" << std::hex << caption(configuration);
        run({"key", "End", "BackSpace", "BackSpace", "BackSpace"});
        run({"type", "--delay", "20", c.typed});
        EXPECT_EQ(probe->keysReceived(), before + 1) << "keys typed after it went to the other client";
    }
    // OK: the edit field's number, as the last case typed it, is stored.
    run({"key", "Return"});
    Finished f = finish(program, 10s);
    program = {};
    EXPECT_EQ(f.exitCode, 1) << f.errors;
    std::ifstream in(home.path() / "control.ini", std::ios::binary);
    std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(settings.find("Speed=12"), std::string::npos) << settings;
}

// With the change-password dialog up, another client takes the keyboard:
// neither dialog is drawn active. The desktop gives the configuration
// dialog the keyboard back (its taskbar entry): the change-password dialog,
// which had it, is active again, and its edit field takes the keys.
TEST_P(OnADesktop, TheWindowThatHadTheKeyboardIsActiveAgainWhenItComesBack)
{
    openChangePassword();
    probe->showFocusedWindow();
    probe->move(probe->ownWindow(), {600, 500}); // clear of the dialogs
    if (wm)
        run({"windowactivate", std::to_string(probe->ownWindow())});
    ASSERT_TRUE(eventually([&] { return probe->focus() == probe->ownWindow(); }, patience));
    EXPECT_TRUE(eventually([&] {
        return caption(changePassword) == inactiveCaption && caption(configuration) == inactiveCaption;
    }, patience)) << "captions 0x" << std::hex << caption(changePassword) << " and 0x" << caption(configuration);

    desktopFocuses(configuration);
    EXPECT_TRUE(eventually([&] { return drawnActive(changePassword); }, patience))
        << "the caption 0x" << std::hex << caption(changePassword);
    EXPECT_TRUE(eventually([&] { return probe->focus() == changePassword.id; }, patience));
    EXPECT_EQ(caption(configuration), inactiveCaption);
    setPasswordAndLeave("Evening");
}

// A press on the system-menu box opens the menu; a double click there
// closes the dialog, as Close from that menu does.
TEST_P(OnADesktop, ADoubleClickOnTheSystemMenuBoxClosesTheDialog)
{
    program = start({"/c"}, environment());
    configuration = awaitWindow("Lumenfolio");
    ASSERT_NE(configuration.id, xcb_window_t(XCB_NONE)) << "the configuration dialog never showed";
    const std::string x = std::to_string(configuration.frame.left + 8), y = std::to_string(configuration.frame.top + 8);
    run({"mousemove", x, y, "click", "1"});
    ASSERT_NE(awaitWindow("").id, xcb_window_t(XCB_NONE)) << "a press on the box opened no menu";
    run({"key", "Escape"});
    ASSERT_TRUE(eventually([&] { return titled("").empty(); }, patience));
    ASSERT_FALSE(titled("Lumenfolio").empty()) << "Escape closed the dialog along with the menu";

    run({"mousemove", x, y, "click", "--repeat", "2", "--delay", "120", "1"});
    Finished f = finish(program, 10s);
    program = {};
    EXPECT_EQ(f.exitCode, 1) << f.errors;
    EXPECT_EQ(f.signal, 0) << "the dialog stayed open";
}

// Every window the desktop lists shows the program's own icon, from its
// icon resource: each 32 x 32 image's corner is left out by the mask, the
// rest in the icon's colours; WM_HINTS names its pixmap and mask too.
TEST_P(OnADesktop, EveryWindowShowsTheProgramsIcon)
{
    openChangePassword();
    run({"key", "F1"});
    ProgramWindow help = awaitWindow("Help");
    ASSERT_NE(help.id, xcb_window_t(XCB_NONE)) << "help never showed";
    struct Known {
        int x, y;
        std::uint32_t argb;
    };
    const Known known[] = {{0, 0, 0x00000000},  {10, 1, 0xFF000000}, {11, 2, 0xFFFFFFFF}, {31, 2, 0xFF808080},
                           {14, 4, 0xFF0000FF}, {17, 13, 0xFFFFFF00}, {5, 24, 0xFF00FF00}, {31, 31, 0x00000000}};
    for (auto [what, w] : {std::pair{"the configuration dialog", configuration},
                           std::pair{"the change-password dialog", changePassword}, std::pair{"help", help}}) {
        SCOPED_TRACE(what);
        std::vector<std::uint32_t> icon = probe->words(w.id, "_NET_WM_ICON");
        ASSERT_EQ(icon.size(), 2u + 32 * 32) << "one image, as the resource holds";
        EXPECT_EQ(icon[0], 32u);
        EXPECT_EQ(icon[1], 32u);
        for (const Known& k : known)
            EXPECT_EQ(icon[2 + std::size_t(k.y * 32 + k.x)], k.argb) << k.x << "," << k.y;
        std::vector<std::uint32_t> hints = probe->words(w.id, "WM_HINTS");
        ASSERT_EQ(hints.size(), 9u);
        EXPECT_EQ(hints[0] & (4 | 32), 4u | 32u) << "the icon pixmap and its mask";
        const Probe::PixmapImage pixmap = probe->pixmap(hints[3]), mask = probe->pixmap(hints[7]);
        EXPECT_EQ(pixmap.pixels.size(), (lumen::Size{32, 32}));
        EXPECT_EQ(mask.depth, 1);
        if (pixmap.pixels.size() == lumen::Size{32, 32} && mask.pixels.size() == lumen::Size{32, 32})
            for (const Known& k : known) {
                EXPECT_EQ(mask.pixels.at(k.x, k.y), k.argb >> 24 ? 1u : 0u) << k.x << "," << k.y;
                if (k.argb >> 24) {
                    EXPECT_EQ(pixmap.pixels.at(k.x, k.y), k.argb & 0xFFFFFF) << k.x << "," << k.y;
                }
            }
    }
    cancelBoth();
}

// The help topic the program ships reads with the keyboard once help has
// it: Page Down and Page Up move the text and back, Escape closes help and
// gives the keyboard back to the change-password dialog.
TEST_P(OnADesktop, HelpsTopicScrollsWithTheKeysAndEscapeClosesIt)
{
    openChangePassword();
    run({"key", "F1"});
    ProgramWindow help = awaitWindow("Help");
    ASSERT_NE(help.id, xcb_window_t(XCB_NONE)) << "help never showed";
    run({"mousemove", std::to_string(help.frame.left + 40), std::to_string(help.frame.top + 60), "click", "1"});
    ASSERT_TRUE(eventually([&] { return drawnActive(help); }, patience));
    const Rect text = Rect{help.frame.left + 8, help.frame.top + 40, help.frame.right - 40, help.frame.bottom - 20};
    const lumen::Surface top = probe->read(text);
    run({"key", "Next"});
    EXPECT_TRUE(eventually([&] { return probe->read(text).pixels() != top.pixels(); }, patience))
        << "Page Down moved nothing";
    run({"key", "Prior"});
    EXPECT_TRUE(eventually([&] { return probe->read(text).pixels() == top.pixels(); }, patience))
        << "Page Up did not come back to the top";
    run({"key", "Escape"});
    EXPECT_TRUE(eventually([&] { return titled("Help").empty(); }, patience)) << "Escape left help open";
    EXPECT_TRUE(eventually([&] { return drawnActive(changePassword); }, patience));
    EXPECT_TRUE(eventually([&] { return probe->focus() == changePassword.id; }, patience));
    setPasswordAndLeave("Evening");
}

} // namespace

// When the desktop moves a window itself (a window manager's drag, another
// client), the program follows: a press on the system-menu box where the
// window now lies opens its system menu there.
TEST_P(OnADesktop, AWindowTheDesktopMovesIsWhereThePressesFindIt)
{
    program = start({"/c"}, environment());
    ProgramWindow configuration = awaitWindow("Lumenfolio");
    ASSERT_NE(configuration.id, xcb_window_t(XCB_NONE)) << "the configuration dialog never showed";
    const Point to{400, 300};
    ASSERT_NE(configuration.frame.origin(), to);
    run({"windowmove", std::to_string(configuration.id), std::to_string(to.x), std::to_string(to.y)});
    ASSERT_TRUE(eventually([&] { return awaitWindow("Lumenfolio").frame.origin() == to; }, patience))
        << "the desktop did not move the dialog";

    run({"mousemove", std::to_string(to.x + 8), std::to_string(to.y + 8), "click", "1"});
    ProgramWindow menu = awaitWindow("");
    ASSERT_NE(menu.id, xcb_window_t(XCB_NONE)) << "no system menu opened where the dialog now lies";
    EXPECT_LT(std::abs(menu.frame.left - to.x), 10) << "the menu opened at " << menu.frame.left;
    run({"key", "Escape"});
    ASSERT_TRUE(eventually([&] { return titled("").empty(); }, patience));
    run({"key", "Escape"});
    Finished f = finish(program, 10s);
    program.pid = -1;
    EXPECT_EQ(f.exitCode, 1) << f.errors;
}
