/*
 * Asks the compositor for a session lock, follows its answer as a State, and keeps one covering
 * surface for each output. begin() has to come before cover(), because a cover is built from the
 * lock object that begin() makes. Events reach the objects through the static listener tables: a
 * configure gives a cover its size and flags it for drawing, while the lock's events move the
 * state on from Pending. The layer shell has no such event, so there the caller reports through
 * shown(). end() takes everything down and may be called twice.
 */
#include "display/waylandlock.h"
#include "display/waylandprotocols.h"


#include <algorithm>
#include <utility>

namespace lumen::display {

// Every event of the interfaces' versions bound, even those nothing needs.
struct LockSurfaceEvents {
    static LockSurface& of(void* data) { return *static_cast<LockSurface*>(data); }

    static constexpr ext_session_lock_surface_v1_listener lockSurface = {
        .configure =
            [](void* data, ext_session_lock_surface_v1* s, std::uint32_t serial, std::uint32_t width,
               std::uint32_t height) {
                // The acknowledgement goes out first, so that the next commit, made when the cover
                // is drawn, applies to this configure.
                ext_session_lock_surface_v1_ack_configure(s, serial);
                of(data).configure(serial, {int(width), int(height)});
            },
    };

    static constexpr zwlr_layer_surface_v1_listener layerSurface = {
        .configure =
            [](void* data, zwlr_layer_surface_v1* s, std::uint32_t serial, std::uint32_t width,
               std::uint32_t height) {
                zwlr_layer_surface_v1_ack_configure(s, serial);
                of(data).configure(serial, {int(width), int(height)});
            },
        .closed = [](void* data, zwlr_layer_surface_v1*) { of(data).closed_ = true; },
    };
};

struct SessionLockEvents {
    static constexpr ext_session_lock_v1_listener lock = {
        .locked =
            [](void* data, ext_session_lock_v1*) {
                auto& l = *static_cast<SessionLock*>(data);
                // Nothing but a pending lock becomes Locked, so this event cannot revive one that
                // was refused.
                if (l.state_ == SessionLock::State::Pending)
                    l.state_ = SessionLock::State::Locked;
            },
        .finished =
            [](void* data, ext_session_lock_v1*) {
                auto& l = *static_cast<SessionLock*>(data);
                l.state_ = l.state_ == SessionLock::State::Locked ? SessionLock::State::Ended
                                                                  : SessionLock::State::Refused;
            },
    };
};

LockSurface::LockSurface(const LockGlobals& globals, Output& output, ext_session_lock_v1* lock,
                         const std::string& name)
    : output_(output), surface_(wl_compositor_create_surface(globals.compositor))
{
    // Buffers are made at the output's integer scale, so that the photos
    // stay pixel for pixel.
    wl_surface_set_buffer_scale(surface_, output.scale);
    // A lock surface gets its first configure without a commit, and the protocol forbids a commit
    // before that configure is acknowledged; hence the early return.
    if (lock) {
        lockSurface_ = ext_session_lock_v1_get_lock_surface(lock, surface_, output.output);
        ext_session_lock_surface_v1_add_listener(lockSurface_, &LockSurfaceEvents::lockSurface, this);
        return;
    }
    layerSurface_ = zwlr_layer_shell_v1_get_layer_surface(globals.layerShell, surface_, output.output,
                                                          ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, (name + "-lock").c_str());
    zwlr_layer_surface_v1_add_listener(layerSurface_, &LockSurfaceEvents::layerSurface, this);
    zwlr_layer_surface_v1_set_anchor(layerSurface_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
                                                        | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT
                                                        | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Over every panel's exclusive zone too.
    zwlr_layer_surface_v1_set_exclusive_zone(layerSurface_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface_,
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    // This commit carries no buffer: it hands over the settings above and makes the compositor
    // send the first configure.
    wl_surface_commit(surface_);
}

LockSurface::~LockSurface()
{
    // The role object goes before its wl_surface. The member `buffers` is destroyed after this
    // body, when the surface no longer exists.
    if (lockSurface_)
        ext_session_lock_surface_v1_destroy(lockSurface_);
    if (layerSurface_)
        zwlr_layer_surface_v1_destroy(layerSurface_);
    wl_surface_destroy(surface_);
}

void LockSurface::configure(std::uint32_t, Size size)
{
    // A layer surface anchored everywhere may be told 0 x 0 for "the
    // output's size".
    if (size.width <= 0 || size.height <= 0)
        size = output_.logical();
    // For an output of 3840 x 2160 pixels at scale 2, a configure of 0 x 0 gives 1920 x 1080 here,
    // and bufferSize() makes that 3840 x 2160 again.
    size_ = size;
    configured_ = true;
    needsDraw = true;
}

SessionLock::SessionLock(const LockGlobals& globals, std::string name) : globals_(globals), name_(std::move(name)) {}

SessionLock::~SessionLock()
{
    end();
}

SessionLock::Way SessionLock::way() const
{
    // The globals were copied at construction, so the answer stays the same for the life of this
    // object. The layer shell counts only together with the inhibitor, since covers alone would
    // not keep input from other clients.
    if (globals_.sessionLock)
        return Way::SessionLock;
    if (globals_.layerShell && globals_.inhibitor)
        return Way::LayerShell;
    return Way::None;
}

void SessionLock::begin()
{
    state_ = State::Pending;
    if (way() == Way::SessionLock) {
        lock_ = ext_session_lock_manager_v1_lock(globals_.sessionLock);
        ext_session_lock_v1_add_listener(lock_, &SessionLockEvents::lock, this);
    } else if (way() == Way::LayerShell) {
        inhibitor_ = zwlr_input_inhibit_manager_v1_get_inhibitor(globals_.inhibitor);
    } else {
        state_ = State::Refused;
    }
}

void SessionLock::shown()
{
    // Under ext-session-lock this does nothing: there the `locked` event decides.
    if (way() == Way::LayerShell && state_ == State::Pending)
        state_ = State::Locked;
}

bool SessionLock::refusedBy(const wl_interface* interface) const
{
    // A null interface, meaning no protocol error, matches neither.
    return interface == &zwlr_input_inhibit_manager_v1_interface || interface == &ext_session_lock_manager_v1_interface;
}

LockSurface& SessionLock::cover(Output& output)
{
    // Outputs are compared by address, so an Output must stay where it is while its cover exists.
    // With the layer shell `lock_` is null, which makes the constructor take its layer surface
    // branch.
    for (auto& s : surfaces_)
        if (&s->output() == &output)
            return *s;
    surfaces_.push_back(std::make_unique<LockSurface>(globals_, output, lock_, name_));
    return *surfaces_.back();
}

void SessionLock::uncover(const Output& output)
{
    std::erase_if(surfaces_, [&](const auto& s) { return &s->output() == &output; });
}

void SessionLock::end()
{
    // The session is unlocked before its covers go, so that no output
    // shows the compositor's own colour in between.
    if (lock_) {
        if (state_ == State::Locked)
            ext_session_lock_v1_unlock_and_destroy(lock_);
        else
            ext_session_lock_v1_destroy(lock_);
        // Cleared so that the destructor, which calls end() again, does not destroy the object
        // twice.
        lock_ = nullptr;
    }
    if (inhibitor_) {
        zwlr_input_inhibitor_v1_destroy(inhibitor_);
        inhibitor_ = nullptr;
    }
    surfaces_.clear();
    state_ = State::Unlocked;
}

} // namespace lumen::display
