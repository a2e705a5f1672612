// The morvante executable as a user starts it: its set-up from the
// environment, the headless screen's snapshots in real time, and, on a
// private X server, the saver covering the screen with the first photo.
#include "display/headless.h"
#include "password/password.h"
#include "kernel/resfile.h"
#include "morvanteResources.h"
#include "xvfb.h"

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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using lumen::test::eventually;
using lumen::test::onPath;

struct Running {
    pid_t pid = -1;
    int errorFd = -1;
};

// Starts the program with exactly `env` as its environment.
Running start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<std::string> envText;
        for (const auto& [k, v] : env)
            envText.push_back(k + "=" + v);
        std::vector<char*> argv{const_cast<char*>(MORVANTE_PATH)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(MORVANTE_PATH, argv.data(), envp.data());
        _exit(127);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

struct Finished {
    int exitCode = -1;
    std::string errors;
};

Finished finish(Running r, std::chrono::seconds limit = 20s)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(r.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(r.pid, SIGKILL);
            waitpid(r.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    Finished f;
    char buffer[512];
    ssize_t n;
    while ((n = read(r.errorFd, buffer, sizeof buffer)) > 0)
        f.errors.append(buffer, std::size_t(n));
    close(r.errorFd);
    f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

void stop(Running r)
{
    kill(r.pid, SIGTERM);
    finish(r);
}

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/lumenfolio-program-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The environment of a program on the headless screen, writing its
// snapshots to `shots`.
std::map<std::string, std::string> headless(const TempDir& home, const TempDir& shots)
{
    return {{"LUMENFOLIO_HOME", home.path()},
            {"LUMENFOLIO_DISPLAY", "headless"},
            {"LUMENFOLIO_SNAPSHOTS", shots.path()},
            {"XDG_RUNTIME_DIR", home.path()}};
}

// Photo 301 of the program's module, a packed device-independent bitmap;
// the module is parsed once.
const std::byte* photo301()
{
    static std::vector<std::byte> all(reinterpret_cast<std::byte*>(morvanteResources),
                                      reinterpret_cast<std::byte*>(morvanteResources) + morvanteResourcesSize);
    static const std::byte* dib = [] {
        auto module = lumen::kernel::ResourceModule::parse(all);
        return module->find(lumen::kernel::ResourceId::number(2), lumen::kernel::ResourceId::number(301))->data.data();
    }();
    return dib;
}

// The colour of pixel (x, y), from the top-left corner, of photo 301.
std::uint32_t photo301Pixel(int x, int y)
{
    const std::byte* dib = photo301();
    std::int32_t width, height;
    std::memcpy(&width, dib + 4, 4);
    std::memcpy(&height, dib + 8, 4);
    std::size_t stride = (std::size_t(width) + 3) & ~std::size_t(3);
    auto index = std::to_integer<unsigned>(dib[40 + 1024 + std::size_t(height - 1 - y) * stride + std::size_t(x)]);
    const std::byte* q = dib + 40 + index * 4;
    return (std::to_integer<std::uint32_t>(q[2]) << 16) | (std::to_integer<std::uint32_t>(q[1]) << 8) |
           std::to_integer<std::uint32_t>(q[0]);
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

// Reads pixels of an X display's root window, what the screen shows.
class RootPixels {
public:
    explicit RootPixels(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr))
    {
        if (!xcb_connection_has_error(c_))
            root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~RootPixels() { xcb_disconnect(c_); }
    bool connected() const { return root_ != 0; }
    std::uint32_t at(int x, int y) const
    {
        xcb_get_image_reply_t* img = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
            nullptr);
        if (!img)
            return 0xFFFFFFFF;
        std::uint32_t p;
        std::memcpy(&p, xcb_get_image_data(img), 4);
        free(img);
        return p & 0x00FFFFFF;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

// How long, in real time, the program is given to show what a test waits for.
constexpr auto patience = 10s;

bool xdotool(const std::string& display, const std::vector<std::string>& args)
{
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>("xdotool")};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp("xdotool", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A private X server and a settings directory of its own for each test.
class OnAnXServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lumen::test::Xvfb::installed())
            GTEST_SKIP() << "Xvfb is not installed, so there is no X server to test against";
        std::string error;
        server = lumen::test::Xvfb::start({1024, 768, 24, {}, 90}, &error);
        ASSERT_TRUE(server) << error;
    }

    // For the tests that type: skips the test where xdotool is missing.
    bool xdotoolMissing() const { return !onPath("xdotool"); }

    const std::string& display() const { return server->display(); }
    std::map<std::string, std::string> environment() const
    {
        return {{"LUMENFOLIO_HOME", home.path()}, {"DISPLAY", display()}, {"XDG_RUNTIME_DIR", home.path()}};
    }

    std::unique_ptr<lumen::test::Xvfb> server;
    TempDir home;
};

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
                   Case{"LUMENFOLIO_DISPLAY", "wayland"}}) {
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
// exit code 0 and shows nothing; a saver that was killed leaves no lock behind.
TEST(Program, ASecondSaverEndsAtOnceAndAKilledOneLeavesNoLock)
{
    TempDir home, firstShots, secondShots, thirdShots;
    Running first = start({"/s"}, headless(home, firstShots));
    ASSERT_TRUE(eventually([&] { return fs::exists(firstShots.path() / "0001.png"); }, patience));

    Finished second = finish(start({"-S"}, headless(home, secondShots)), 10s);
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_TRUE(fs::is_empty(secondShots.path())) << "the second saver showed something";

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

TEST_F(OnAnXServer, TheSaverEndsWhenItsXServerGoesAway)
{
    Running r = start({"/s"}, environment());
    std::this_thread::sleep_for(300ms);
    server->stop();
    Finished f = finish(r, 10s);
    EXPECT_EQ(f.exitCode, 0) << f.errors;
}


TEST_F(OnAnXServer, AKeyWakesTheSaverAndTheRightPasswordEndsIt)
{
    if (xdotoolMissing())
        GTEST_SKIP() << "xdotool is not installed, so there is no way to type";
    // The stored form of "secret", as the change-password dialog writes it.
    char stored[21] = "SECRET";
    ScramblePassword(stored);
    std::ofstream(home.path() / "control.ini", std::ios::binary)
        << "[ScreenSaver.Lumenfol]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" << stored << "\r\n";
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
                                               {"key", "Return"},
                                               {"sleep", "0.5"},
                                               {"key", "Return"}})
        ASSERT_TRUE(xdotool(display, step));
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
