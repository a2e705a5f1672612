// The saver's lock on a real X server, tried as another program on the
// desktop would try it: it cannot uncover the saver or its prompt, cannot
// read the keys typed there, and cannot make the saver run without the
// keyboard and the pointer, nor lock inside a Wayland session, where X
// grabs lock nothing; losing the display is not an unlock; the process
// keeps its secrets out of core files; one saver runs per display.
#include "launch.h"
#include "password/password.h"
#include "xprobe.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using namespace lumen::test;
using Clock = std::chrono::steady_clock;

// How soon the saver must have undone what another client did to it. It
// answers within a few milliseconds; the margin is for a loaded machine.
constexpr auto restoreLimit = 1000ms;

// Whether the program has not ended yet (it is not waited for).
bool stillRunning(const Running& program)
{
    siginfo_t info{};
    return waitid(P_PID, id_t(program.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Waits for a saver that is to refuse the lock to end; whether it showed
// any override-redirect window meanwhile.
bool showedAnythingUntilEnded(const Running& saver, Probe& probe)
{
    auto began = Clock::now();
    bool showedAnything = false;
    while (stillRunning(saver) && Clock::now() - began < patience) {
        showedAnything = showedAnything || !probe.overrideRedirectShown().empty();
        std::this_thread::sleep_for(5ms);
    }
    return showedAnything;
}

std::size_t lines(const std::string& text) { return std::size_t(std::count(text.begin(), text.end(), '\n')); }

struct Attack {
    const char* name;
    std::function<void(Probe&, xcb_window_t)> act;
};

const Attack attacks[] = {
    {"unmap", [](Probe& p, xcb_window_t w) { p.unmap(w); }},
    {"resize", [](Probe& p, xcb_window_t w) { p.resize(w, {10, 10}); }},
    {"move", [](Probe& p, xcb_window_t w) { p.move(w, {100, 100}); }},
    {"lower", [](Probe& p, xcb_window_t w) { p.lower(w); }},
    {"raise another window over it", [](Probe& p, xcb_window_t) { p.raiseOwnWindow(); }},
    {"reparent", [](Probe& p, xcb_window_t w) { p.reparentIntoOwnWindow(w); }},
    {"destroy", [](Probe& p, xcb_window_t w) { p.destroy(w); }},
};

class TheLock : public OnAnXServer {
protected:
    void SetUp() override
    {
        OnAnXServer::SetUp();
        if (IsSkipped())
            return;
        if (xdotoolMissing())
            GTEST_SKIP() << "xdotool is not installed, so there is no way to type";
        probe = std::make_unique<Probe>(display());
    }

    // The shown override-redirect window with this frame, topmost first.
    std::optional<Probe::WindowInfo> shownWith(const lumen::Rect& frame)
    {
        for (const Probe::WindowInfo& w : probe->overrideRedirectShown())
            if (w.frame == frame)
                return w;
        return std::nullopt;
    }

    lumen::Rect wholeScreen() const { return lumen::Rect::fromSize({0, 0}, probe->screenSize()); }

    // The window is shown where it was, above every other client's window,
    // and nobody else can take the keyboard or the pointer.
    bool locked(const lumen::Rect& g)
    {
        std::optional<Probe::WindowInfo> w = shownWith(g);
        return w && probe->onTop(w->id) && !probe->canGrabKeyboard() && !probe->canGrabPointer();
    }

    // Does each attack to the window of geometry `g` and waits for the
    // saver to undo it; how long each took.
    std::string sufferAttacks(const lumen::Rect& g)
    {
        std::string took;
        for (const Attack& attack : attacks) {
            SCOPED_TRACE(attack.name);
            // The probe's window, just shown, or the attack before may still
            // be being undone.
            EXPECT_TRUE(eventually([&] { return locked(g); }, restoreLimit)) << "not locked before the attack";
            std::optional<Probe::WindowInfo> target = shownWith(g);
            if (!target)
                continue;
            auto began = Clock::now();
            attack.act(*probe, target->id);
            // Looked at every millisecond, to measure how long it took.
            bool undone = false;
            while (!(undone = locked(g)) && Clock::now() - began < restoreLimit)
                std::this_thread::sleep_for(1ms);
            long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count());
            EXPECT_TRUE(undone) << "still not undone after " << ms << " ms";
            took += std::string(took.empty() ? "" : ", ") + attack.name + " " + std::to_string(ms) + " ms";
        }
        return took;
    }

    std::unique_ptr<Probe> probe;
};

} // namespace

TEST_F(TheLock, AnotherClientCannotUncoverTheSaverOrThePromptNorReadTheirKeys)
{
    protectWith(home, "secret");
    Running saver = start({"/s"}, environment());
    RootPixels screen(display());
    const std::uint32_t corner = photo301Pixel(0, 0);
    ASSERT_TRUE(eventually([&] { return screen.at(192, 156) == corner; }, patience)) << "the slideshow never showed";
    probe->showFocusedWindow();

    std::string saverTook = sufferAttacks(wholeScreen());
    EXPECT_TRUE(eventually([&] { return screen.at(192, 156) == corner; }, patience)) << "the photo did not come back";

    ASSERT_TRUE(xdotool(display(), {"key", "a"}));
    std::optional<lumen::Rect> prompt;
    ASSERT_TRUE(eventually(
        [&] {
            std::vector<Probe::WindowInfo> shown = probe->overrideRedirectShown();
            if (shown.size() == 2 && shown[0].frame != wholeScreen())
                prompt = shown[0].frame;
            return prompt.has_value();
        },
        patience))
        << "the prompt never came up";
    std::string promptTook = sufferAttacks(*prompt);
    EXPECT_TRUE(shownWith(wholeScreen())) << "the saver left the screen while its prompt was attacked";

    // What the user types still goes to the prompt, and nowhere else.
    ASSERT_TRUE(xdotool(display(), {"type", "--delay", "20", "xyz"}));
    ASSERT_TRUE(xdotool(display(), {"key", "BackSpace", "BackSpace", "BackSpace"}));
    ASSERT_TRUE(xdotool(display(), {"type", "--delay", "20", "secret"}));
    ASSERT_TRUE(xdotool(display(), {"key", "Return"}));
    Finished f = finish(saver, 10s);
    EXPECT_EQ(f.exitCode, 0) << f.errors;
    EXPECT_EQ(probe->keysReceived(), 0) << "keys reached another client";
    std::printf("undone, the saver: %s\nundone, the prompt: %s\n", saverTook.c_str(), promptTook.c_str());
}

// Another client can send any window keys, clicks and motion of its own
// making. They are not the user's: sent to the saver they do not wake it,
// sent to its prompt they type nothing and end nothing, however often the
// right password comes; only what the user types does.
TEST_F(TheLock, InputAnotherClientSendsIsNoInput)
{
    protectWith(home, "secret");
    Running saver = start({"/s"}, environment());
    RootPixels screen(display());
    const std::uint32_t corner = photo301Pixel(0, 0);
    ASSERT_TRUE(eventually([&] { return screen.at(192, 156) == corner; }, patience)) << "the slideshow never showed";
    std::optional<Probe::WindowInfo> slideshow = shownWith(wholeScreen());
    ASSERT_TRUE(slideshow);
    // Any reaction shows within a few milliseconds; a second is to spare.
    auto stillAsleep = [&] {
        bool stirred = eventually(
            [&] { return !stillRunning(saver) || probe->overrideRedirectShown().size() != 1; }, 1000ms);
        return !stirred && screen.at(192, 156) == corner;
    };

    probe->sendMotion(slideshow->id, {100, 100});
    probe->sendMotion(slideshow->id, {900, 700});
    probe->sendClick(slideshow->id, {512, 384});
    probe->sendKeys(slideshow->id, "a");
    EXPECT_TRUE(stillAsleep()) << "made-up input woke the saver";
    for (int guess = 0; guess < 20; ++guess)
        probe->sendKeys(slideshow->id, "secret\n");
    EXPECT_TRUE(stillAsleep()) << "made-up keys woke or ended the saver";

    ASSERT_TRUE(xdotool(display(), {"key", "a"}));
    std::optional<Probe::WindowInfo> prompt;
    ASSERT_TRUE(eventually(
        [&] {
            std::vector<Probe::WindowInfo> shown = probe->overrideRedirectShown();
            if (shown.size() == 2 && shown[0].frame != wholeScreen())
                prompt = shown[0];
            return prompt.has_value();
        },
        patience))
        << "the prompt never came up";
    for (int guess = 0; guess < 20; ++guess) {
        probe->sendKeys(prompt->id, "secret\n");
        probe->sendKeys(slideshow->id, "secret\n");
    }
    EXPECT_FALSE(eventually([&] { return !stillRunning(saver) || !shownWith(prompt->frame); }, 1000ms))
        << "made-up keys ended the saver or its prompt";

    // Had any made-up key reached the prompt's field, this would be wrong.
    ASSERT_TRUE(xdotool(display(), {"type", "--delay", "20", "secret"}));
    ASSERT_TRUE(xdotool(display(), {"key", "Return"}));
    Finished f = finish(saver, 10s);
    EXPECT_EQ(f.exitCode, 0) << f.errors;
}

// Without both grabs there is no lock: the saver shows nothing and ends,
// saying why, with an exit code of its own.
TEST_F(TheLock, AGrabHeldByAnotherClientMeansNoSaver)
{
    struct Case {
        const char* held;
        std::uint8_t (Probe::*grab)() const;
    };
    for (Case c : {Case{"keyboard", &Probe::grabKeyboard}, Case{"pointer", &Probe::grabPointer}}) {
        SCOPED_TRACE(c.held);
        Probe holder(display());
        ASSERT_EQ((holder.*c.grab)(), XCB_GRAB_STATUS_SUCCESS);
        auto began = Clock::now();
        Running saver = start({"/s"}, environment());
        bool showedAnything = showedAnythingUntilEnded(saver, *probe);
        Finished f = finish(saver);
        EXPECT_EQ(f.exitCode, 3) << f.errors;
        EXPECT_FALSE(showedAnything) << "the saver showed itself without the " << c.held;
        EXPECT_EQ(std::count(f.errors.begin(), f.errors.end(), '\n'), 1) << f.errors;
        EXPECT_NE(f.errors.find("cannot lock the screen"), std::string::npos) << f.errors;
        EXPECT_NE(f.errors.find(c.held), std::string::npos) << f.errors;
        EXPECT_LT(Clock::now() - began, 5s) << "the saver kept trying for too long";
    }
}

// In a Wayland session an X grab holds only what reaches Xwayland: the
// compositor still shows and serves every other window. So the saver
// refuses to lock there as it does without the grabs, while the
// configuration dialog, which locks nothing, opens as anywhere; a user who
// chose the X11 display gets the X lock, and is told the session is not
// locked.
TEST_F(TheLock, InAWaylandSessionTheSaverLocksOnlyWhenX11IsChosen)
{
    protectWith(home, "secret");
    struct Case {
        const char* variable;
        const char* value;
        int exitCode;
        const char* said;
    };
    // With the session's variable only, the saver is on the X11 screen,
    // which refuses the lock. WAYLAND_DISPLAY sends the saver to the
    // Wayland screen; where no compositor listens it ends, and never falls
    // back to the X display.
    for (Case c : {Case{"XDG_SESSION_TYPE", "wayland", 3, "cannot lock the screen"},
                   Case{"WAYLAND_DISPLAY", "lumenfolio-test-nowhere", 2, "cannot use the Wayland display"}}) {
        SCOPED_TRACE(c.variable);
        std::map<std::string, std::string> session = environment();
        session[c.variable] = c.value;
        Running saver = start({"/s"}, session);
        bool showedAnything = showedAnythingUntilEnded(saver, *probe);
        Finished f = finish(saver);
        EXPECT_EQ(f.exitCode, c.exitCode) << f.errors;
        EXPECT_FALSE(showedAnything) << "the saver showed itself in a Wayland session";
        EXPECT_NE(f.errors.find(c.said), std::string::npos) << f.errors;
        EXPECT_NE(f.errors.find("Wayland"), std::string::npos) << f.errors;

        Running dialog = start({"/c"}, session);
        EXPECT_TRUE(xdotool(display(), {"search", "--sync", "--name", "^Lumenfolio$"}));
        stop(dialog);
    }

    std::map<std::string, std::string> chosen = environment();
    chosen["XDG_SESSION_TYPE"] = "wayland";
    chosen["WAYLAND_DISPLAY"] = "lumenfolio-test-nowhere";
    chosen["LUMENFOLIO_DISPLAY"] = "x11";
    Running saver = start({"/s"}, chosen);
    ASSERT_TRUE(eventually([&] { return locked(wholeScreen()); }, patience)) << "the chosen X11 display was not locked";
    ASSERT_TRUE(xdotool(display(), {"key", "a"}));
    ASSERT_TRUE(eventually([&] { return probe->overrideRedirectShown().size() == 2; }, patience))
        << "the prompt never came up";
    ASSERT_TRUE(xdotool(display(), {"type", "--delay", "20", "secret"}));
    ASSERT_TRUE(xdotool(display(), {"key", "Return"}));
    Finished f = finish(saver, 10s);
    EXPECT_EQ(f.exitCode, 0) << f.errors;
    EXPECT_EQ(lines(f.errors), 1u) << f.errors;
    EXPECT_NE(f.errors.find("not the Wayland session"), std::string::npos) << f.errors;
}

// A Wayland session tells itself by its X server, too: on an Xwayland
// (here on a headless weston), with no Wayland variable in the
// environment, the saver refuses the lock and the dialog opens.
TEST(TheLockUnderXwayland, RefusesWithoutTheSessionsVariables)
{
    for (const char* needed : {"Xwayland", "weston", "xdotool"})
        if (!onPath(needed))
            GTEST_SKIP() << needed << " is not installed, so there is no Xwayland to test against";
    TempDir runtime("xwayland");
    const std::string socket = "wayland-lumenfolio-" + std::to_string(getpid());
    struct Compositor {
        pid_t pid;
        ~Compositor()
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } weston{spawnQuietly("weston", {"weston", "--backend=headless-backend.so", "--socket=" + socket},
                          {{"XDG_RUNTIME_DIR", runtime.path()}})};
    ASSERT_GT(weston.pid, 0);
    ASSERT_TRUE(eventually([&] { return fs::exists(runtime.path() / socket); }, patience)) << "weston did not start";
    Xvfb::Options options;
    options.program = "Xwayland";
    options.environment = {{"XDG_RUNTIME_DIR", runtime.path()}, {"WAYLAND_DISPLAY", socket}};
    std::string error;
    std::unique_ptr<Xvfb> server = Xvfb::start(options, &error);
    ASSERT_TRUE(server) << error;
    Probe probe(server->display());

    TempDir home;
    protectWith(home, "secret");
    const std::map<std::string, std::string> environment{
        {"LUMENFOLIO_HOME", home.path()}, {"DISPLAY", server->display()}, {"XDG_RUNTIME_DIR", home.path()}};
    Running saver = start({"/s"}, environment);
    bool showedAnything = showedAnythingUntilEnded(saver, probe);
    Finished f = finish(saver);
    EXPECT_EQ(f.exitCode, 3) << f.errors;
    EXPECT_FALSE(showedAnything) << "the saver showed itself on Xwayland";
    EXPECT_EQ(lines(f.errors), 1u) << f.errors;
    EXPECT_NE(f.errors.find("the X server is Xwayland"), std::string::npos) << f.errors;

    Running dialog = start({"/c"}, environment);
    EXPECT_TRUE(xdotool(server->display(), {"search", "--sync", "--name", "^Lumenfolio$"}));
    stop(dialog);
}

// Losing the display is not an unlock: the saver says so and ends with the
// host-error code, which a program that started it can tell from 0.
TEST_F(TheLock, LosingTheDisplayIsToldAndIsNotAnUnlock)
{
    struct Case {
        const char* how;
        bool killServer;
    };
    for (Case c : {Case{"xdotool windowkill", false}, Case{"the X server killed", true}}) {
        SCOPED_TRACE(c.how);
        if (c.killServer)
            SetUp(); // a server of its own, since this case ends it
        protectWith(home, "secret");
        Running saver = start({"/s"}, environment());
        ASSERT_TRUE(eventually([&] { return !probe->overrideRedirectShown().empty(); }, patience));
        xcb_window_t window = probe->overrideRedirectShown().front().id;
        if (c.killServer)
            server->stop();
        else
            ASSERT_TRUE(xdotool(display(), {"windowkill", std::to_string(window)}));
        Finished f = finish(saver, 10s);
        EXPECT_EQ(f.exitCode, 2) << f.errors;
        EXPECT_NE(f.errors.find("the display went away"), std::string::npos) << f.errors;
    }
}

// One saver per user and display: a configuration dialog on one display
// does not keep the saver from starting on another, but a second copy on
// the same display ends at once, saying why.
TEST_F(TheLock, OneCopyRunsPerDisplayAndARefusalIsSaid)
{
    std::string error;
    std::unique_ptr<Xvfb> other = Xvfb::start({1024, 768, 24, {}, server->number() + 1}, &error);
    ASSERT_TRUE(other) << error;
    // Without XDG_RUNTIME_DIR the lock lies in /tmp, shared by every login.
    std::map<std::string, std::string> here{{"LUMENFOLIO_HOME", home.path()}, {"DISPLAY", display()}};
    std::map<std::string, std::string> there = here;
    there["DISPLAY"] = other->display();

    Running dialog = start({"/c"}, here);
    ASSERT_TRUE(xdotool(display(), {"search", "--sync", "--name", "^Lumenfolio$"}));
    Running saver = start({"/s"}, there);
    RootPixels screen(other->display());
    EXPECT_TRUE(eventually([&] { return screen.at(192, 156) == photo301Pixel(0, 0); }, patience))
        << "the dialog on one display kept the saver from starting on another";

    Finished second = finish(start({"/s"}, here), 10s);
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_EQ(std::count(second.errors.begin(), second.errors.end(), '\n'), 1) << second.errors;
    EXPECT_NE(second.errors.find("another copy"), std::string::npos) << second.errors;
    stop(saver);
    stop(dialog);
}

// Reads one line of /proc/PID/limits.
std::string limitLine(pid_t pid, const std::string& name)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.rfind(name, 0) == 0)
            return line;
    return {};
}

// A crash must not write a typed password to a core file, and no other
// process of the user may read the saver's memory: the process is not
// dumpable (the files of its /proc entry then belong to root, not to its
// user).
TEST(Secrets, TheProcessWritesNoCoreAndCannotBeRead)
{
    TempDir home;
    const uid_t user = getuid() == 0 ? 65534 : getuid();
    ASSERT_EQ(chown(home.path().c_str(), user, user == 65534 ? 65534 : getgid()), 0);
    // A copy of the program where that user may run it, whatever the
    // permissions of the build's own folders.
    const fs::path program = home.path() / "morvante";
    fs::copy_file(MORVANTE_PATH, program);
    pid_t pid = fork();
    if (pid == 0) {
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max; // as a user who allows core files
        setrlimit(RLIMIT_CORE, &core);
        if (getuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            _exit(126);
        std::string homeVar = "LUMENFOLIO_HOME=" + home.path().string();
        std::string runtimeVar = "XDG_RUNTIME_DIR=" + home.path().string();
        char* envp[] = {homeVar.data(), runtimeVar.data(), const_cast<char*>("LUMENFOLIO_DISPLAY=headless"), nullptr};
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("/s"), nullptr};
        execve(program.c_str(), argv, envp);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string core;
    struct stat st {};
    // Both hold from the program's first step on; until then the process
    // may still be the test's own fork.
    bool secretsKept = eventually(
        [&] {
            core = limitLine(pid, "Max core file size");
            std::istringstream fields(core.substr(std::string("Max core file size").size()));
            std::string soft, hard;
            fields >> soft >> hard;
            return soft == "0" && hard == "0" && stat(("/proc/" + std::to_string(pid) + "/environ").c_str(), &st) == 0 &&
                   st.st_uid == 0;
        },
        patience);
    EXPECT_TRUE(secretsKept) << core << "; /proc entry of uid " << st.st_uid;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}
