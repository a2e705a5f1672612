// Starting the morvante executable as a user starts it, on the headless
// screen or on a private X server, and reading what it shows.
#pragma once

#include "base/geometry.h"
#include "kernel/resfile.h"
#include "password/password.h"
#include "support/tempdir.h"
#include "morvanteResources.h"
#include "xvfb.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumen::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Running {
    pid_t pid = -1;
    int errorFd = -1;
};

// Starts `program` (a path) with exactly `env` as its environment; its
// standard error is kept for finish().
inline Running startProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env)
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
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

// Starts the program with exactly `env` as its environment.
inline Running start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
{
    return startProgram(MORVANTE_PATH, args, env);
}

struct Finished {
    int exitCode = -1;
    int signal = 0; // the signal that ended it, 0 when it exited
    std::string errors;
};

inline Finished finish(Running r, std::chrono::seconds limit = 20s)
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
    f.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return f;
}

inline void stop(Running r)
{
    kill(r.pid, SIGTERM);
    finish(r);
}

// A photo (bitmap 301 or 302) of the program's module, a packed
// device-independent bitmap; the module is parsed once.
inline const std::byte* photo(std::uint16_t id)
{
    static std::vector<std::byte> all(reinterpret_cast<std::byte*>(morvanteResources),
                                      reinterpret_cast<std::byte*>(morvanteResources) + morvanteResourcesSize);
    static auto module = lumen::kernel::ResourceModule::parse(all);
    return module->find(lumen::kernel::ResourceId::number(2), lumen::kernel::ResourceId::number(id))->data.data();
}

inline const std::byte* photo301() { return photo(301); }

// The size of a photo of the module.
inline lumen::Size photoSize(std::uint16_t id)
{
    std::int32_t width, height;
    std::memcpy(&width, photo(id) + 4, 4);
    std::memcpy(&height, photo(id) + 8, 4);
    return {int(width), int(height)};
}

// The colour of pixel (x, y), from the top-left corner, of photo `id`.
inline std::uint32_t photoPixel(std::uint16_t id, int x, int y)
{
    const std::byte* dib = photo(id);
    std::int32_t width, height;
    std::memcpy(&width, dib + 4, 4);
    std::memcpy(&height, dib + 8, 4);
    std::size_t stride = (std::size_t(width) + 3) & ~std::size_t(3);
    auto index = std::to_integer<unsigned>(dib[40 + 1024 + std::size_t(height - 1 - y) * stride + std::size_t(x)]);
    const std::byte* q = dib + 40 + index * 4;
    return (std::to_integer<std::uint32_t>(q[2]) << 16) | (std::to_integer<std::uint32_t>(q[1]) << 8) |
           std::to_integer<std::uint32_t>(q[0]);
}

inline std::uint32_t photo301Pixel(int x, int y) { return photoPixel(301, x, y); }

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
inline constexpr auto patience = 10s;

// A settings file in `home` that protects the saver with `password`, kept
// in its stored form as the change-password dialog writes it, and, when
// `seconds` is given, changes the photos that often.
inline void protectWith(const TempDir& home, const char* password, int seconds = 0)
{
    char stored[21] = {};
    std::strncpy(stored, password, 20);
    ScramblePassword(stored);
    std::ofstream settings(home.path() / "control.ini", std::ios::binary);
    settings << "[ScreenSaver.Lumenfol]\r\nPWProtected=1\r\n";
    if (seconds)
        settings << "Speed=" << seconds << "\r\n";
    settings << "[ScreenSaver]\r\nPassword=" << stored << "\r\n";
}

// Runs a program from $PATH on `display` and waits for it; whether it
// succeeded.
inline bool runOn(const std::string& display, const std::string& program, const std::vector<std::string>& args)
{
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool xdotool(const std::string& display, const std::vector<std::string>& args)
{
    return runOn(display, "xdotool", args);
}

// A private X server and a settings directory of its own for each test.
class OnAnXServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lumen::test::Xvfb::installed())
            GTEST_SKIP() << "Xvfb is not installed, so there is no X server to test against";
        std::string error;
        server = lumen::test::Xvfb::start(serverOptions(), &error);
        ASSERT_TRUE(server) << error;
    }

    virtual lumen::test::Xvfb::Options serverOptions() const { return {1024, 768, 24, {}, 90}; }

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

} // namespace lumen::test
