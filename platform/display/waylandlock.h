// How the Wayland screen locks the session, through whichever of two ways
// the compositor offers:
//
// - ext-session-lock-v1: the compositor locks the session itself. One lock
//   surface covers each output, at the size its configure gives; the lock
//   holds once the compositor says `locked`, and a `finished` before that
//   is a lock that cannot be had (another program holds it, or the
//   compositor refused). It ends only with unlock_and_destroy.
// - wlr-layer-shell with wlr-input-inhibitor: an overlay layer surface
//   anchored to every edge of each output, that takes the keyboard for
//   itself, while an input inhibitor keeps every other client from input.
//   The compositor refuses a second inhibitor with a protocol error.
//
// A LockSurface is one output's cover, whichever way it came; the screen
// draws into it once it is configured.
#pragma once

#include "display/waylandbuffers.h"
#include "display/waylandoutputs.h"

#include <wayland-client.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ext_session_lock_manager_v1;
struct ext_session_lock_v1;
struct ext_session_lock_surface_v1;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zwlr_input_inhibit_manager_v1;
struct zwlr_input_inhibitor_v1;

namespace lumen::display {

// The compositor's globals that the lock needs.
struct LockGlobals {
    wl_compositor* compositor = nullptr;
    ext_session_lock_manager_v1* sessionLock = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    zwlr_input_inhibit_manager_v1* inhibitor = nullptr;
};

class LockSurface {
public:
    // `name` is the program's (WaylandScreen::Options::name).
    LockSurface(const LockGlobals& globals, Output& output, ext_session_lock_v1* lock, const std::string& name);
    ~LockSurface();
    LockSurface(const LockSurface&) = delete;
    LockSurface& operator=(const LockSurface&) = delete;

    Output& output() const { return output_; }
    wl_surface* surface() const { return surface_; }
    // Whether a configure has come (and was acknowledged): only then may a
    // buffer be attached.
    bool configured() const { return configured_; }
    // The size its buffers have: the configured size in buffer pixels, at
    // the output's integer scale.
    Size bufferSize() const { return {size_.width * scale(), size_.height * scale()}; }
    int scale() const { return output_.scale; }
    // The compositor closed a layer surface (its output went, say).
    bool closed() const { return closed_; }

    BufferPair buffers;
    // Set by a configure; the screen draws the surface and clears it.
    bool needsDraw = false;

private:
    friend struct LockSurfaceEvents;
    void configure(std::uint32_t serial, Size size);

    Output& output_;
    wl_surface* surface_;
    ext_session_lock_surface_v1* lockSurface_ = nullptr;
    zwlr_layer_surface_v1* layerSurface_ = nullptr;
    Size size_;
    bool configured_ = false;
    bool closed_ = false;
};

class SessionLock {
public:
    enum class Way : std::uint8_t { SessionLock, LayerShell, None };
    enum class State : std::uint8_t {
        Unlocked,
        Pending,  // asked for; not yet locked
        Locked,
        Refused,  // the compositor would not lock
        Ended,    // the compositor ended a lock it had given
    };

    SessionLock(const LockGlobals& globals, std::string name);
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    Way way() const;
    State state() const { return state_; }

    // Asks for the lock. The layer shell's lock holds once its surfaces
    // are shown (the caller calls shown()); a refused inhibitor ends the
    // connection with a protocol error, which refusedBy() recognises.
    void begin();
    // Every surface has been drawn once: the layer shell's lock holds.
    void shown();
    // Whether the protocol error on the connection is the compositor's
    // refusal of the lock.
    bool refusedBy(const wl_interface* interface) const;

    // A cover for `output`; none is made twice.
    LockSurface& cover(Output& output);
    // The output has gone: its cover goes too.
    void uncover(const Output& output);
    const std::vector<std::unique_ptr<LockSurface>>& surfaces() const { return surfaces_; }

    // Unlocks and lets every cover go; the caller then waits for the
    // compositor to have heard it (a roundtrip).
    void end();

private:
    friend struct SessionLockEvents;
    LockGlobals globals_;
    std::string name_;
    State state_ = State::Unlocked;
    ext_session_lock_v1* lock_ = nullptr;
    zwlr_input_inhibitor_v1* inhibitor_ = nullptr;
    std::vector<std::unique_ptr<LockSurface>> surfaces_;
};

} // namespace lumen::display
