#include "xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace lumen::test {

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// ":90" for display 90. (Built by appending: GCC 12 warns, wrongly, of an
// overlapping copy in ":" + std::to_string(number).)
std::string displayName(int number)
{
    std::string name = ":";
    name += std::to_string(number);
    return name;
}

std::string socketPath(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }
std::string lockPath(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

bool exists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

bool accepts(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The process that holds a display's lock file, 0 if none.
pid_t lockHolder(int number)
{
    std::ifstream lock(lockPath(number));
    long pid = 0;
    lock >> pid;
    return pid_t(pid);
}

// A display is taken while a live process holds its lock. The lock of a
// server that died is stale: a new server clears it, and its socket too.
bool displayInUse(int number)
{
    if (!exists(lockPath(number)))
        return false;
    pid_t holder = lockHolder(number);
    return holder <= 0 || ::kill(holder, 0) == 0 || errno == EPERM;
}

// Whether the child has ended; reaps it if so, and keeps how it ended in
// `status`.
bool ended(pid_t pid, int* status = nullptr)
{
    int ignored = 0;
    return ::waitpid(pid, status ? status : &ignored, WNOHANG) == pid;
}

// "exit status 1", "signal 9": how a reaped child ended.
std::string howItEnded(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Where `program` is on $PATH, empty if nowhere.
std::string findServer(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return dir + "/" + program;
    return {};
}

// The server is told to end with the test process, so that a test that
// crashes leaves no server behind.
pid_t spawnServer(const std::string& program, int number, const Xvfb::Options& options)
{
    std::vector<std::string> args = {options.program, displayName(number), "-nolisten", "tcp", "-noreset"};
    if (options.program == "Xvfb")
        args.insert(args.end(), {"-screen", "0",
                                 std::to_string(options.width) + "x" + std::to_string(options.height) + "x"
                                     + std::to_string(options.depth)});
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    return spawnQuietly(program, args, options.environment);
}

enum class Outcome { Ready, Ended, DisplayTaken, Failed };

// Waits until the server on `number` takes connections. Another server may
// win the display's lock at the same moment; then ours ends, or the socket
// that answers is not ours.
Outcome awaitServer(pid_t pid, int number, int* status)
{
    auto giveUp = SteadyClock::now() + 10s;
    while (SteadyClock::now() < giveUp) {
        if (ended(pid, status))
            return Outcome::Ended;
        if (accepts(socketPath(number))) {
            pid_t holder = lockHolder(number);
            if (holder == pid)
                return Outcome::Ready;
            if (holder != 0)
                return Outcome::DisplayTaken;
        }
        std::this_thread::sleep_for(10ms);
    }
    return Outcome::Failed;
}

void terminate(pid_t pid)
{
    ::kill(pid, SIGTERM);
    auto giveUp = SteadyClock::now() + 5s;
    while (SteadyClock::now() < giveUp) {
        if (ended(pid))
            return;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace

bool onPath(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    auto giveUp = SteadyClock::now() + limit;
    while (!condition()) {
        if (SteadyClock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

pid_t spawnQuietly(const std::string& program, std::vector<std::string> args,
                   const std::vector<std::pair<std::string, std::string>>& environment)
{
    std::vector<std::string> environ_;
    for (char** e = ::environ; *e; ++e) {
        std::string_view entry(*e);
        bool replaced = std::any_of(environment.begin(), environment.end(), [&](const auto& v) {
            return entry.substr(0, entry.find('=')) == v.first;
        });
        if (!replaced)
            environ_.emplace_back(entry);
    }
    for (const auto& [name, value] : environment)
        environ_.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : environ_)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // In the child only async-signal-safe calls until exec.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(127);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvpe(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
}

bool Xvfb::installed(const std::string& program) { return !findServer(program).empty(); }

std::unique_ptr<Xvfb> Xvfb::start(const Options& options, std::string* error)
{
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    const std::string program = findServer(options.program);
    const std::string& name = options.program;
    if (program.empty()) {
        reason = name + " is not installed";
        return nullptr;
    }
    // A server may also end at once on a display that nobody holds by the
    // time we look (it lost the display to another server, ended since):
    // then the next display is tried. One that ends at once on display
    // after display is reported.
    constexpr int displaysToTry = 200;
    constexpr int endingsToAccept = 8;
    int endings = 0;
    std::string lastEnding;
    for (int number = options.firstDisplay; number < options.firstDisplay + displaysToTry; ++number) {
        if (displayInUse(number))
            continue;
        pid_t pid = spawnServer(program, number, options);
        if (pid < 0) {
            reason = "cannot run " + name;
            return nullptr;
        }
        int status = 0;
        switch (awaitServer(pid, number, &status)) {
        case Outcome::Ready:
            return std::unique_ptr<Xvfb>(new Xvfb(pid, number));
        case Outcome::Ended:
            if (lockHolder(number) != 0)
                continue; // another server took the display first
            lastEnding = name + " on :" + std::to_string(number) + " ended at once (" + howItEnded(status) + ")";
            if (++endings < endingsToAccept)
                continue;
            reason = lastEnding + ", as on " + std::to_string(endings - 1) + " displays before it";
            return nullptr;
        case Outcome::DisplayTaken:
            terminate(pid);
            continue;
        case Outcome::Failed:
            terminate(pid);
            reason = name + " on :" + std::to_string(number) + " did not take connections within 10 s";
            return nullptr;
        }
    }
    reason = "no free X display from :" + std::to_string(options.firstDisplay) + " to :"
             + std::to_string(options.firstDisplay + displaysToTry - 1);
    if (!lastEnding.empty())
        reason += "; last, " + lastEnding;
    return nullptr;
}

Xvfb::Xvfb(pid_t pid, int number) : pid_(pid), number_(number), display_(displayName(number)) {}

Xvfb::~Xvfb() { stop(); }

void Xvfb::stop()
{
    if (pid_ <= 0)
        return;
    terminate(pid_);
    pid_ = 0;
}

} // namespace lumen::test
