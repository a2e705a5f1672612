/*
 * Starts a headless compositor as a child process in a temporary runtime folder, and drives it
 * with command-line tools run as further children. Everything is tied together by that folder: it
 * holds the sockets, the compositor's log, the tools' output and the screenshots, and the
 * environment given to each tool points there. Starting waits first for the sockets and then for a
 * client to be answered, so callers get an object only once it can be used. Destroying the object
 * stops the process and then removes the folder.
 */
#include "compositor.h"

#include "xvfb.h"

#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace lumen::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Starts `args` with the test's environment and `env` over it, its
// output to `log`; the child's pid, or -1.
pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const std::string& log)
{
    // The pid only says that the fork worked: a program that cannot be executed shows up later, as
    // a child that exited with 127.
    pid_t pid = fork();
    if (pid == 0) {
        // A compositor started inside another session would nest in it.
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DISPLAY");
        // Set after the two removals above, so a WAYLAND_DISPLAY in `env` reaches the tools that
        // are meant to be clients.
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Leaves without the exit handlers and stream flushing that belong to the test process
        // this child was forked from.
        _exit(127);
    }
    return pid;
}

// The name of the first socket in `dir` that starts with `prefix`. The type check matters because
// a lock file such as "wayland-1.lock" has the same prefix.
std::optional<std::string> socketIn(const fs::path& dir, const std::string& prefix)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_socket() && entry.path().filename().string().starts_with(prefix))
            return entry.path().filename().string();
    return std::nullopt;
}

} // namespace

bool Compositor::installed(Kind kind)
{
    if (!onPath("grim"))
        return false;
    if (kind == Kind::Sway)
        return onPath("sway") && onPath("swaymsg") && onPath("wtype") && onPath("unshare");
    return onPath("weston") && onPath("weston-info");
}

std::unique_ptr<Compositor> Compositor::start(Kind kind, int width, int height, std::string* error)
{
    char pattern[] = "/tmp/lumen-wayland-XXXXXX";
    if (!mkdtemp(pattern)) {
        *error = "cannot make a runtime folder";
        return nullptr;
    }
    const std::string dir = pattern;
    chmod(dir.c_str(), 0700);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::map<std::string, std::string> env{{"XDG_RUNTIME_DIR", dir}};
    std::vector<std::string> args;
    std::string socket;
    if (kind == Kind::Sway) {
        // sway refuses to run as root; in a user namespace of its own it is
        // not root.
        std::ofstream(dir + "/sway.conf") << "output HEADLESS-1 resolution " << size << "\n";
        env.insert({{"WLR_BACKENDS", "headless"}, {"WLR_RENDERER", "pixman"}, {"WLR_LIBINPUT_NO_DEVICES", "1"}});
        // Without a fork option unshare executes sway in its own place, so the pid from spawn is
        // sway's and the destructor's signals reach it.
        args = {"unshare", "--map-user=1000", "--map-group=1000", "sway", "-c", dir + "/sway.conf"};
    } else {
        socket = "wayland-test";
        args = {"weston", "--backend=headless-backend.so", "--socket=" + socket, "--width=" + std::to_string(width),
                "--height=" + std::to_string(height), "--idle-time=0"};
    }
    pid_t pid = spawn(args, env, dir + "/compositor.log");
    if (pid < 0) {
        *error = "cannot start " + args[0];
        return nullptr;
    }
    std::string ipc;
    bool up = eventually(
        [&] {
            // sway picks the names of its sockets itself, so they are looked up; weston was told
            // its name above.
            if (kind == Kind::Sway) {
                auto wl = socketIn(dir, "wayland-");
                auto sw = socketIn(dir, "sway-ipc");
                if (!wl || !sw)
                    return false;
                socket = *wl;
                ipc = dir + "/" + *sw;
                return true;
            }
            return fs::exists(dir + "/" + socket);
        },
        10s);
    // Made before success is known, so that the failure return below also stops the process and
    // removes the folder.
    std::unique_ptr<Compositor> made(new Compositor(pid, dir, socket, ipc));
    // sway takes clients once grim can read its outputs; weston, which
    // offers grim nothing to read, once a client's roundtrip is answered.
    auto answers = [&] {
        return kind == Kind::Sway ? made->screenshot().has_value() : made->run({"weston-info"});
    };
    if (!up || !eventually(answers, 10s)) {
        // The log has to be read here, since returning destroys `made` and the folder with it.
        std::ifstream log(dir + "/compositor.log");
        std::string last, line;
        while (std::getline(log, line))
            last = line;
        *error = args[0] + " did not start: " + last;
        return nullptr;
    }
    return made;
}

Compositor::Compositor(pid_t pid, std::string runtimeDir, std::string socket, std::string ipc)
    : pid_(pid), runtimeDir_(std::move(runtimeDir)), socket_(std::move(socket)), ipc_(std::move(ipc))
{
}

Compositor::~Compositor()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // waitpid gives 0 while the child still runs; the pid, or -1 on an error, ends the wait.
        bool ended = eventually([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, 5s);
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    std::error_code ec;
    fs::remove_all(runtimeDir_, ec);
}

std::map<std::string, std::string> Compositor::environment(std::map<std::string, std::string> more) const
{
    // insert leaves existing keys alone, which is how the caller's entries win over these.
    more.insert({{"XDG_RUNTIME_DIR", runtimeDir_}, {"WAYLAND_DISPLAY", socket_}});
    if (!ipc_.empty())
        more.insert({"SWAYSOCK", ipc_});
    return more;
}

bool Compositor::run(const std::vector<std::string>& args, std::string* output) const
{
    // Each run truncates this one file, so `output` holds just the latest tool's text, standard
    // output and errors mixed.
    const std::string log = runtimeDir_ + "/tool.log";
    pid_t pid = spawn(args, environment(), log);
    if (pid < 0)
        return false;
    int status = 0;
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) != 0; }, 10s)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
    }
    if (output) {
        std::ifstream in(log);
        output->assign(std::istreambuf_iterator<char>(in), {});
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Compositor::type(const std::string& text, const std::vector<std::string>& keys) const
{
    // Without a delay wtype's first key is sometimes lost.
    std::vector<std::string> args{"wtype", "-s", "100"};
    if (!text.empty())
        args.push_back(text);
    // With text "ab" and keys {"Return"} the command becomes: wtype -s 100 ab -k Return.
    for (const std::string& k : keys) {
        args.push_back("-k");
        args.push_back(k);
    }
    return run(args);
}

std::optional<Picture> Compositor::screenshot() const
{
    const std::string file = runtimeDir_ + "/screen.png";
    if (!run({"grim", file}))
        return std::nullopt;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return std::nullopt;
    // Set before the buffer is sized, because PNG_IMAGE_SIZE depends on the format: three bytes a
    // pixel here, rows without padding.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        return std::nullopt;
    Picture p{int(image.width), int(image.height), {}};
    p.pixels.resize(std::size_t(p.width) * std::size_t(p.height));
    // Pixel 2 takes bytes 6, 7 and 8; the values 0x12, 0x34, 0x56 there give 0x00123456.
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = std::uint32_t(bytes[3 * i]) << 16 | std::uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return p;
}

} // namespace lumen::test
