// The morvante executable as a user starts it: its set-up from the
// environment, the headless screen's snapshots in real time, and, on a
// private X server, the saver covering the screen with the first photo.
#include "display/headless.h"
#include "password/password.h"
#include "kernel/resfile.h"
#include "morvanteResources.h"
#include "launch.h"
#include "xprobe.h"

#include <gtest/gtest.h>
#include <png.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using namespace lumen::test;

// The environment of a program on the headless screen, writing its
// snapshots to `shots`.
std::map<std::string, std::string> headless(const TempDir& home, const TempDir& shots)
{
    return {{"LUMENFOLIO_HOME", home.path()},
            {"LUMENFOLIO_DISPLAY", "headless"},
            {"LUMENFOLIO_SNAPSHOTS", shots.path()},
            {"XDG_RUNTIME_DIR", home.path()}};
}

std::optional<std::uint32_t> pngPixel(const fs::path& file, int x, int y)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return std::nullopt;
    std::size_t at = (std::size_t(y) * image.width + std::size_t(x)) * 3;
    return (std::uint32_t(pixels[at]) << 16) | (std::uint32_t(pixels[at + 1]) << 8) | pixels[at + 2];
}

// Whether a PNG holds palette entries (an indexed PNG) rather than colours.
bool pngIsIndexed(const fs::path& file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return false;
    bool indexed = image.format & PNG_FORMAT_FLAG_COLORMAP;
    png_image_free(&image);
    return indexed;
}

} // namespace

TEST(Program, AMalformedHostSettingEndsAtOnceWithExitCode2)
{
    TempDir home;
    struct Case {
        const char* name;
        const char* value;
    };
    for (Case c : {Case{"LUMENFOLIO_SCREEN", "big"}, Case{"LUMENFOLIO_SCREEN", "1024x768"},
                   Case{"LUMENFOLIO_SCREEN", "0x768x8"}, Case{"LUMENFOLIO_SCREEN", "1024x768x7"},
                   Case{"LUMENFOLIO_SCREEN", "1024x768x8x"}, Case{"LUMENFOLIO_SCREEN", "-1x768x8"},
                   Case{"LUMENFOLIO_DISPLAY", "tv"}, Case{"XSCREENSAVER_WINDOW", "window"},
                   Case{"XSCREENSAVER_WINDOW", "0x"}, Case{"XSCREENSAVER_WINDOW", "-1"},
                   Case{"XSCREENSAVER_WINDOW", "0x1g"}, Case{"XSCREENSAVER_WINDOW", "4294967296"}}) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        std::map<std::string, std::string> env{{"LUMENFOLIO_HOME", home.path()}, {"LUMENFOLIO_DISPLAY", "headless"}};
        env[c.name] = c.value;
        Finished f = finish(start({"/s"}, env));
        EXPECT_EQ(f.exitCode, 2);
        EXPECT_EQ(std::count(f.errors.begin(), f.errors.end(), '\n'), 1) << f.errors;
        EXPECT_NE(f.errors.find(c.name), std::string::npos) << f.errors;
        EXPECT_FALSE(fs::exists(home.path() / "control.ini"));
    }
}

// Without the systemd journal, what the program says on standard error is
// also kept, with a time stamp, in its log file in the user's state folder,
// where it is found when an idle launcher started it.
TEST(Program, WithoutAJournalItsLinesAreKeptInTheLogFile)
{
    if (fs::exists("/run/systemd/journal/socket"))
        GTEST_SKIP() << "the systemd journal is there, so the lines go to it";
    TempDir home;
    const fs::path log = home.path() / "state" / "lumenfolio" / "morvante.log";
    std::map<std::string, std::string> env{{"LUMENFOLIO_HOME", home.path()}, {"LUMENFOLIO_DISPLAY", "tv"},
                                           {"XDG_STATE_HOME", (home.path() / "state").string()}};
    Finished f = finish(start({"/s"}, env));
    ASSERT_EQ(f.exitCode, 2);
    ASSERT_TRUE(f.errors.starts_with("morvante: ")) << f.errors;
    std::ifstream in(log);
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << "nothing in " << log;
    EXPECT_EQ(line.substr(line.find(' ') + 1) + "\n", f.errors.substr(std::string("morvante: ").size()));

    // HOME alone: ~/.local/state; a folder that cannot be made: standard error
    // only, and the program ends as it would.
    env.erase("XDG_STATE_HOME");
    env["HOME"] = (home.path() / "control.ini.not-a-folder").string();
    std::ofstream(env["HOME"]) << "a file";
    Finished unlogged = finish(start({"/s"}, env));
    EXPECT_EQ(unlogged.exitCode, 2);
    EXPECT_NE(unlogged.errors.find("morvante: messages go to standard error only: cannot make "), std::string::npos)
        << unlogged.errors;
    env["HOME"] = home.path().string();
    EXPECT_EQ(finish(start({"/s"}, env)).exitCode, 2);
    EXPECT_TRUE(fs::exists(home.path() / ".local" / "state" / "lumenfolio" / "morvante.log"));
}

// With the systemd journal there, each line reaches its socket as one
// datagram of the journal's fields, named as the command's, and no log file
// is written. The journal is a socket of the test's own at the journal's
// place, in a user and mount namespace where /run is the test's.
TEST(Program, WithAJournalItsLinesGoToTheJournalsSocket)
{
    TempDir home;
    const fs::path received = home.path() / "received";
    const fs::path said = home.path() / "said";
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    constexpr int cannot = 77;
    pid_t pid = fork();
    if (pid == 0) {
        auto writeTo = [](const char* path, const std::string& text) {
            std::ofstream(path) << text;
        };
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            _exit(cannot);
        writeTo("/proc/self/setgroups", "deny");
        writeTo("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        writeTo("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/run", "tmpfs", 0, nullptr) != 0)
            _exit(cannot);
        mkdir("/run/systemd", 0755);
        mkdir("/run/systemd/journal", 0755);
        int journal = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "/run/systemd/journal/socket");
        if (journal < 0 || bind(journal, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            _exit(cannot);
        timeval wait{5, 0};
        setsockopt(journal, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        Finished f = finish(start({"/s"}, {{"LUMENFOLIO_HOME", home.path()}, {"LUMENFOLIO_DISPLAY", "tv"},
                                          {"XDG_STATE_HOME", (home.path() / "state").string()}}));
        std::ofstream(said) << f.errors;
        char datagram[4096];
        ssize_t n = recv(journal, datagram, sizeof datagram, MSG_DONTWAIT);
        std::ofstream(received) << (n > 0 ? std::string(datagram, std::size_t(n)) : std::string());
        _exit(f.exitCode == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == cannot)
        GTEST_SKIP() << "no user and mount namespaces here, so no journal of the test's own";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the program did not end with exit code 2";
    std::ifstream saidIn(said), receivedIn(received);
    std::string line;
    ASSERT_TRUE(std::getline(saidIn, line));
    ASSERT_TRUE(line.starts_with("morvante: ")) << line;
    std::string fields((std::istreambuf_iterator<char>(receivedIn)), std::istreambuf_iterator<char>());
    EXPECT_NE(fields.find("MESSAGE=" + line.substr(std::string("morvante: ").size()) + "\n"), std::string::npos)
        << fields;
    EXPECT_NE(fields.find("SYSLOG_IDENTIFIER=morvante\n"), std::string::npos) << fields;
    EXPECT_EQ(fields.find("CODE_FILE="), std::string::npos) << fields;
    EXPECT_FALSE(fs::exists(home.path() / "state"));
}

// Where no Wayland compositor can be reached, the saver ends with 2 and
// says why in its one line, with nothing of libwayland's beside it.
TEST(Program, WhereNoWaylandCompositorCanBeReachedTheSaverSaysWhyInOneLine)
{
    TempDir home;
    const std::string prefix = "morvante: cannot use the Wayland display: cannot connect to the Wayland display ";
    const std::string noFolder = "XDG_RUNTIME_DIR is not set to an absolute path\n";
    struct Case {
        const char* runtimeDir; // nullptr: not set
        const char* display;
        std::string said;
    };
    for (const Case& c : {Case{nullptr, "wayland-lumen", "wayland-lumen: " + noFolder},
                          Case{"", "wayland-lumen", "wayland-lumen: " + noFolder},
                          Case{"run", "wayland-lumen", "wayland-lumen: " + noFolder},
                          Case{"home", "wayland-lumen", "wayland-lumen: No such file or directory\n"},
                          Case{nullptr, "/nowhere/wayland-lumen", "/nowhere/wayland-lumen: No such file or directory\n"}}) {
        SCOPED_TRACE(std::string(c.runtimeDir ? c.runtimeDir : "(none)") + ", " + c.display);
        std::map<std::string, std::string> env{{"LUMENFOLIO_HOME", home.path()}, {"WAYLAND_DISPLAY", c.display}};
        if (c.runtimeDir)
            env["XDG_RUNTIME_DIR"] = std::string(c.runtimeDir) == "home" ? home.path().string() : c.runtimeDir;
        Finished f = finish(start({"/s"}, env));
        EXPECT_EQ(f.exitCode, 2);
        EXPECT_EQ(f.errors, prefix + c.said);
    }
}

TEST(Program, WithoutADesktopTheSlideshowIsWrittenAsSnapshotsInRealTime)
{
    TempDir home, shots;
    std::ofstream(home.path() / "control.ini") << "[ScreenSaver.Lumenfol]\nSpeed=5\n";
    auto began = std::chrono::steady_clock::now();
    Running r = start({"/s"}, headless(home, shots));
    auto shotCount = [&] {
        return std::count_if(fs::directory_iterator(shots.path()), fs::directory_iterator(),
                             [](const fs::directory_entry& e) { return e.path().extension() == ".png"; });
    };
    while (shotCount() < 2 && std::chrono::steady_clock::now() - began < 15s)
        std::this_thread::sleep_for(50ms);
    auto took = std::chrono::steady_clock::now() - began;
    stop(r);

    ASSERT_TRUE(fs::exists(shots.path() / "0001.png"));
    ASSERT_TRUE(fs::exists(shots.path() / "0002.png")) << "the second photo never came";
    EXPECT_GE(took, 4500ms) << "the second photo came before its delay: the clock is not real";
    EXPECT_EQ(pngPixel(shots.path() / "0001.png", 192, 156), photo301Pixel(0, 0));
    EXPECT_EQ(pngPixel(shots.path() / "0001.png", 191, 156), 0u);
    EXPECT_EQ(pngPixel(shots.path() / "0001.png", 192 + 639, 156 + 455), photo301Pixel(639, 455));
    EXPECT_NE(pngPixel(shots.path() / "0002.png", 192, 156), photo301Pixel(0, 0));
    EXPECT_TRUE(pngIsIndexed(shots.path() / "0001.png")) << "the 256-colour screen's snapshot is not indexed";
}

// Fonts that cannot be opened, because the program's font module is missing
// or broken, end the saver after its first picture and the configuration
// dialog before it shows, each with exit code 2 and one line that names what
// failed: never a crash, nor a saver left running with no prompt to type into.
TEST(Program, AFontModuleThatCannotBeLoadedEndsTheProgramWithExitCode2)
{
    const fs::path modules = fs::path(MORVANTE_PATH).parent_path() / "lib" / "lumenfolio";
    struct Case {
        const char* what;
        const char* command;
        std::function<void(const fs::path& module)> make; // what stands where fonts.so belongs
        const char* said;
    };
    const Case cases[] = {
        {"missing", "/s", [](const fs::path&) {}, "the program's module fonts.so is missing"},
        {"no module at all", "/c", [](const fs::path& module) { std::ofstream(module) << "not a module\n"; },
         "cannot load "},
        {"another module", "/s",
         [&](const fs::path& module) { fs::copy_file(modules / "snapshots.so", module); },
         "fonts.so has no lumen_open_font_face"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + c.command);
        // The program in the installed layout, its other modules beside it.
        TempDir home, shots, installed;
        fs::create_directories(installed.path() / "bin");
        fs::create_directories(installed.path() / "lib");
        fs::copy_file(MORVANTE_PATH, installed.path() / "bin" / "morvante");
        fs::copy(modules, installed.path() / "lib" / "lumenfolio");
        const fs::path fonts = installed.path() / "lib" / "lumenfolio" / "fonts.so";
        fs::remove(fonts);
        c.make(fonts);

        Finished f = finish(startProgram(installed.path() / "bin" / "morvante", {c.command}, headless(home, shots)));
        EXPECT_EQ(f.signal, 0) << f.errors;
        EXPECT_EQ(f.exitCode, 2) << f.errors;
        EXPECT_EQ(std::count(f.errors.begin(), f.errors.end(), '\n'), 1) << f.errors;
        EXPECT_EQ(f.errors.rfind("morvante: cannot open the fonts: ", 0), 0u) << f.errors;
        EXPECT_NE(f.errors.find(c.said), std::string::npos) << f.errors;
    }
}

// The program's arguments, joined with single blanks, are its command line:
// only a switch alone starts the saver, anything else opens the
// configuration dialog on the desktop.
TEST(Program, TheArgumentsJoinedAreTheCommandLine)
{
    struct Case {
        std::vector<std::string> args;
        bool saver;
    };
    const Case cases[] = {
        {{"/s"}, true}, {{"-S"}, true}, {{}, false}, {{"/s", "x"}, false}, {{"/c"}, false}, {{"/s "}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        TempDir home, shots;
        Running r = start(c.args, headless(home, shots));
        ASSERT_TRUE(eventually([&] { return fs::exists(shots.path() / "0001.png"); }, patience));
        stop(r);
        // The saver covers the desktop with black; the dialog leaves it showing.
        std::optional<std::uint32_t> corner = pngPixel(shots.path() / "0001.png", 1000, 700);
        ASSERT_TRUE(corner);
        EXPECT_EQ(*corner == 0, c.saver) << std::hex << *corner;
    }
}

// One saver at a time per user: a second /s while one runs ends at once with
// exit code 0, shows nothing and says why in one line; a saver that was
// killed leaves no lock behind.
TEST(Program, ASecondSaverEndsAtOnceAndAKilledOneLeavesNoLock)
{
    TempDir home, firstShots, secondShots, thirdShots;
    Running first = start({"/s"}, headless(home, firstShots));
    ASSERT_TRUE(eventually([&] { return fs::exists(firstShots.path() / "0001.png"); }, patience));

    Finished second = finish(start({"-S"}, headless(home, secondShots)), 10s);
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_TRUE(fs::is_empty(secondShots.path())) << "the second saver showed something";
    EXPECT_EQ(std::count(second.errors.begin(), second.errors.end(), '\n'), 1) << second.errors;
    EXPECT_NE(second.errors.find("another copy"), std::string::npos) << second.errors;

    kill(first.pid, SIGKILL);
    finish(first);
    Running third = start({"s"}, headless(home, thirdShots));
    EXPECT_TRUE(eventually([&] { return fs::exists(thirdShots.path() / "0001.png"); }, patience))
        << "the killed saver's lock kept the next one from starting";
    stop(third);
}

TEST_F(OnAnXServer, TheSaverCoversTheScreenWithPhoto301Centred)
{
    Running r = start({"/s"}, environment());

    RootPixels screen(server->display());
    ASSERT_TRUE(screen.connected());
    auto rootPixel = [&](int x, int y) { return screen.at(x, y); };
    struct Probe {
        int x, y;
        std::uint32_t colour;
    };
    std::vector<Probe> probes = {{192, 156, photo301Pixel(0, 0)},     {192 + 639, 156, photo301Pixel(639, 0)},
                                 {192, 156 + 455, photo301Pixel(0, 455)}, {512, 384, photo301Pixel(320, 228)},
                                 {0, 0, 0},                              {1023, 767, 0},
                                 {191, 156, 0},                          {192 + 640, 156 + 455, 0}};
    auto allMatch = [&] {
        for (const Probe& p : probes)
            if (rootPixel(p.x, p.y) != p.colour)
                return false;
        return true;
    };
    eventually(allMatch, patience);
    for (const Probe& p : probes)
        EXPECT_EQ(rootPixel(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    stop(r);
}

TEST_F(OnAnXServer, AKeyWakesTheSaverAndTheRightPasswordEndsIt)
{
    if (xdotoolMissing())
        GTEST_SKIP() << "xdotool is not installed, so there is no way to type";
    protectWith(home, "secret");
    Running r = start({"/s"}, environment());

    RootPixels screen(server->display());
    ASSERT_TRUE(screen.connected());
    auto rootPixel = [&](int x, int y) { return screen.at(x, y); };
    auto waitFor = [&](const std::function<bool()>& condition) { return eventually(condition, patience); };
    const std::uint32_t corner = photo301Pixel(0, 0);
    // The slideshow first, then a key: the prompt's white face comes up over
    // the middle of the photo.
    ASSERT_TRUE(waitFor([&] { return rootPixel(192, 156) == corner; })) << "the slideshow never showed";
    ASSERT_TRUE(xdotool(server->display(), {"key", "a"}));
    ASSERT_TRUE(waitFor([&] { return rootPixel(512, 384) == 0xFFFFFF; })) << "the prompt never came up";
    EXPECT_EQ(rootPixel(192, 156), corner) << "the slideshow is no longer under the prompt";

    ASSERT_TRUE(xdotool(server->display(), {"type", "--delay", "20", "SeCrEt"}));
    ASSERT_TRUE(xdotool(server->display(), {"key", "Return"}));
    Finished f = finish(r, 10s);
    EXPECT_EQ(f.exitCode, 0) << f.errors;
}

TEST_F(OnAnXServer, APasswordSetInConfigurationIsAskedWhenTheSaverWakes)
{
    if (xdotoolMissing())
        GTEST_SKIP() << "xdotool is not installed, so there is no way to type";
    std::map<std::string, std::string> env = environment();
    const std::string& display = server->display();

    // Configuration: tick "Password Protected", "Set Password...", type the
    // new password twice, OK, then OK in the configuration dialog.
    Running configure = start({"/c"}, env);
    for (const std::vector<std::string>& step :
         std::vector<std::vector<std::string>>{{"search", "--sync", "--name", "^Lumenfolio$"},
                                               {"key", "alt+p"},
                                               {"key", "alt+s"},
                                               {"search", "--sync", "--name", "^Change Password$"},
                                               {"type", "--delay", "20", "Evening"},
                                               {"key", "Tab"},
                                               {"type", "--delay", "20", "Evening"},
                                               {"key", "Return"}})
        ASSERT_TRUE(xdotool(display, step));
    // The second Return is for the configuration dialog, once the
    // change-password dialog is gone and the focus is back with it.
    Probe probe(display);
    ASSERT_TRUE(eventually([&] { return probe.property(probe.focus(), "WM_NAME").first == "Lumenfolio"; }, patience))
        << "the focus never came back to the configuration dialog";
    ASSERT_TRUE(xdotool(display, {"key", "Return"}));
    Finished configured = finish(configure, 10s);
    EXPECT_EQ(configured.exitCode, 1) << configured.errors;
    std::ifstream in(home.path() / "control.ini", std::ios::binary);
    std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char stored[21] = "EVENING";
    ScramblePassword(stored);
    EXPECT_NE(settings.find("PWProtected=1"), std::string::npos) << settings;
    EXPECT_NE(settings.find(std::string("Password=") + stored), std::string::npos) << settings;

    // The saver asks for that password when it wakes.
    Running saver = start({"/s"}, env);
    // Once the first photo shows, the saver is up and holds the keyboard.
    RootPixels screen(display);
    const std::uint32_t corner = photo301Pixel(0, 0);
    ASSERT_TRUE(eventually([&] { return screen.at(192, 156) == corner; }, patience))
        << "the slideshow never showed";
    ASSERT_TRUE(xdotool(display, {"key", "space"}));
    ASSERT_TRUE(xdotool(display, {"search", "--sync", "--name", "^Lumenfolio$"}));
    ASSERT_TRUE(xdotool(display, {"type", "--delay", "20", "eVENING"}));
    ASSERT_TRUE(xdotool(display, {"key", "Return"}));
    Finished woke = finish(saver, 10s);
    EXPECT_EQ(woke.exitCode, 0) << woke.errors;
}
