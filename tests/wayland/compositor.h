// A private Wayland compositor for tests, started when made and stopped
// when destroyed: Debian's sway on its headless backend (the wlr layer
// shell and input inhibitor, no ext-session-lock), or weston's headless
// backend (neither way to lock). Each runs in a runtime folder of its own,
// so that tests may run side by side; grim reads what it shows, wtype
// types to it and swaymsg changes sway's outputs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumen::test {

// What grim read: 0x00RRGGBB pixels of the whole layout, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

class Compositor {
public:
    enum class Kind { Sway, Weston };

    // Whether the compositor and the tools its tests need are installed.
    static bool installed(Kind kind);
    // Starts it with one output of `width` x `height` and waits until it
    // takes clients; nullptr, and the reason in `error`, when it cannot.
    static std::unique_ptr<Compositor> start(Kind kind, int width, int height, std::string* error);

    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // The environment of a client of the compositor (XDG_RUNTIME_DIR,
    // WAYLAND_DISPLAY), with `more` set over it.
    std::map<std::string, std::string> environment(std::map<std::string, std::string> more = {}) const;
    const std::string& socket() const { return socket_; }

    // Runs a tool against the compositor and waits for it (within a few
    // seconds); whether it exited with 0. Its output goes to `output`.
    bool run(const std::vector<std::string>& args, std::string* output = nullptr) const;
    // sway only: adds another headless output.
    bool addOutput() const { return run({"swaymsg", "create_output"}); }
    // Types `text`, then the keys named in `keys` (wtype -k).
    bool type(const std::string& text, const std::vector<std::string>& keys = {}) const;
    // What every output shows, as grim reads it; nothing when it cannot
    // (weston offers grim no way to read).
    std::optional<Picture> screenshot() const;

private:
    Compositor(pid_t pid, std::string runtimeDir, std::string socket, std::string ipc);
    pid_t pid_;
    std::string runtimeDir_;
    std::string socket_;
    std::string ipc_; // sway's IPC socket, for swaymsg
};

} // namespace lumen::test
