// A private X server for tests: an Xvfb (or an Xwayland) on a display of
// its own, started when made and stopped when destroyed. Tests that run at
// the same time each get their own display.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumen::test {

class Xvfb {
public:
    struct Options {
        int width = 800;
        int height = 600;
        int depth = 24;
        // More server arguments, e.g. {"-extension", "MIT-SHM"}.
        std::vector<std::string> arguments;
        // Displays are tried from this number upwards.
        int firstDisplay = 90;
        // The server: Xvfb, or Xwayland, which shows on the Wayland
        // compositor that `environment` names and has the compositor's
        // size instead of `width`, `height` and `depth`.
        std::string program = "Xvfb";
        // Variables set for the server over the test's environment.
        std::vector<std::pair<std::string, std::string>> environment = {};
    };

    // Whether there is an Xvfb (or `program`) to run on $PATH.
    static bool installed(const std::string& program = "Xvfb");

    // Starts a server on the first free display and waits until it takes
    // connections. nullptr, and the reason in `error`, when it cannot.
    static std::unique_ptr<Xvfb> start(const Options& options, std::string* error);

    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // The display's name for clients, e.g. ":90".
    const std::string& display() const { return display_; }
    int number() const { return number_; }
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }

    // Ends the server (SIGTERM, then SIGKILL if it lingers) and waits for it.
    // Doing it again does nothing.
    void stop();

private:
    Xvfb(pid_t pid, int number);

    pid_t pid_;
    int number_;
    std::string display_;
};

// Whether `program` is on $PATH.
bool onPath(const std::string& program);

// Starts `program` (a path, or a name looked up on $PATH) in the background
// with `args` (args[0] its name), the test's environment with `environment`
// set over it, and its output thrown away; it is ended when the test
// process ends. The child's pid, or -1.
pid_t spawnQuietly(const std::string& program, std::vector<std::string> args,
                   const std::vector<std::pair<std::string, std::string>>& environment = {});

// Waits, in real time, until `condition` holds; whether it did within `limit`.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit);

} // namespace lumen::test
