// A small Wayland compositor of the tests' own, on libwayland-server, that
// offers ext-session-lock-v1 (which no compositor of the system offers) and
// holds its clients to that protocol's text: outputs, shared-memory buffers,
// a seat with a keyboard and a pointer, and the session lock. It runs in a
// thread of its own; a test reads what each output shows, whether the session
// is locked, adds and removes outputs, types and clicks.
//
// Outputs stand side by side, left to right in the order they were added,
// in the compositor's layout (in logical pixels: an output's size divided by
// its scale). While the session is not locked each output shows `desktop`;
// while it is, each shows the lock surface made for it, or black where there
// is none.
#pragma once

#include "base/surface.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::test {

struct WaylandOutput {
    std::string name;
    int width = 1024; // in pixels
    int height = 768;
    int scale = 1;
};

enum class SessionState {
    Unlocked,
    Locking, // a lock was asked for; `locked` is not yet sent
    Locked,
};

// A protocol error the compositor raised on a client's object.
struct ProtocolError {
    std::string interface; // "ext_session_lock_v1"
    unsigned code;
};

class LockCompositor {
public:
    static constexpr Pixel desktop = 0x336699;

    // Listens on a socket of its own in `runtimeDir` (a client's
    // XDG_RUNTIME_DIR, with socketName() as its WAYLAND_DISPLAY) and shows
    // `outputs`.
    static std::unique_ptr<LockCompositor> start(const std::filesystem::path& runtimeDir,
                                                 const std::vector<WaylandOutput>& outputs, std::string* error);
    ~LockCompositor();
    LockCompositor(const LockCompositor&) = delete;
    LockCompositor& operator=(const LockCompositor&) = delete;

    const std::string& socketName() const;
    const std::filesystem::path& socketPath() const;

    void addOutput(const WaylandOutput& output);
    void removeOutput(const std::string& name);

    SessionState session() const;
    bool locked() const { return session() == SessionState::Locked; }
    // Whether a lock client went away without unlocking while it held the
    // lock, so that the session stayed locked; cleared by the next unlock.
    bool leftLockedByDeadClient() const;
    // How many lock objects were told `finished` at once because another
    // held the lock.
    int locksRefused() const;
    std::vector<ProtocolError> protocolErrors() const;

    // Whether the lock that holds the session has a surface on `output`.
    bool hasLockSurface(const std::string& output) const;
    // What `output` shows, at its size in pixels (0x00RRGGBB).
    Surface shown(const std::string& output) const;

    // Input goes to the lock surfaces once the session is locked; the
    // keyboard's focus is the lock surface of the first output. Each call
    // says whether a surface had the focus to receive it.
    bool key(unsigned evdevCode, bool pressed);
    bool tap(unsigned evdevCode);
    // Types `text` with the keymap's keys ("us"), Shift where a character
    // needs it; '\n' is Return.
    bool type(std::string_view text);
    // Moves the pointer to (x, y) of the layout.
    bool pointerTo(int x, int y);
    bool click(unsigned button = 0x110 /* BTN_LEFT */);

    // Checks `condition` now and then, in the test's own thread, until it
    // holds or `limit` passes; whether it held.
    static bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

    struct State;

private:
    explicit LockCompositor(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace lumen::test
