/*
 * Shows the program's windows on a locked Wayland session and turns the compositor's events into
 * input for the program. present() composes the windows into one frame for the platform's output,
 * locks the session the first time, and marks what changed as stale in that output's cover; draw()
 * then copies the stale parts into a free buffer and commits it. waitForInput() runs the event
 * loop, which also draws covers that had to wait for a configure or a released buffer. An empty
 * stack unlocks. Everything runs in the calling thread, and failures are kept in fields that
 * failure() reads.
 */
#include "display/waylandscreen.h"

#include "base/staticcolors.h"
#include "display/compose.h"
#include "display/waylandbuffers.h"
#include "display/waylandlock.h"
#include "display/waylandprotocols.h"
#include "display/waylandoutputs.h"
#include "display/waylandseat.h"


#include <wayland-client.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace lumen::display {

namespace {

// Holds the connection inside open() until the finished screen takes it over.
struct DisplayCloser {
    void operator()(wl_display* d) const { wl_display_disconnect(d); }
};

// The versions whose requests and events the screen knows.
constexpr std::uint32_t compositorVersion = 4; // wl_surface.damage_buffer
constexpr std::uint32_t layerShellVersion = 4;

// How long the compositor may take to lock the session once asked.
constexpr Tick lockTimeout = 10000;

const std::string lockHeldElsewhere = "another program holds the lock, or the compositor refused it";

// libwayland looks for a socket named relatively in XDG_RUNTIME_DIR, and
// where that is not an absolute path it says so on standard error itself,
// beside the program's own line. Found here, it is said in that one line.
// (A socket handed over in WAYLAND_SOCKET needs no folder.)
bool needsRuntimeDir(const char* name)
{
    // With the name "wayland-1" and the variable unset or relative this gives true; a name that is
    // itself an absolute path needs no folder.
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return !std::getenv("WAYLAND_SOCKET") && name[0] != '/' && !(dir && dir[0] == '/');
}

bool sameStack(std::span<const ScreenWindow> a, std::span<const ScreenWindow> b)
{
    // Order counts as well: the same windows stacked differently compare unequal, which makes
    // present() compose the whole frame again.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ScreenWindow& x, const ScreenWindow& y) {
        return x.id == y.id && x.frame == y.frame && x.pixels == y.pixels;
    });
}

} // namespace

// ===================================================================== Impl

class WaylandScreen::Impl final : public Seat::Sink {
public:
    Impl(wl_display* display, std::string where, const Options& options, Clock& clock)
        : display_(display), where_(std::move(where)), clock_(clock), wantedOutput_(options.output),
          name_(options.name), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)),
          outputs_([this](Output& o) { outputChanged(o); })
    {
        // At 8 bits the palette starts with the static colours at their own indices; the other
        // entries stay 0 until setPalette() brings new ones.
        format_.bitsPerPixel = options.bitsPerPixel;
        if (format_.bitsPerPixel == 8)
            for (const gdi::StaticColor& s : gdi::staticColors)
                palette_[s.index] = s.pixel();
        registry_ = wl_display_get_registry(display_);
        // Nothing arrives yet: the globals are announced during the roundtrips in open(), when
        // this object is complete.
        wl_registry_add_listener(registry_, &registryListener, this);
    }

    ~Impl()
    {
        // Unlocking needs a working connection and the bound globals, so it comes first. It also
        // ends the covers, which refer to records in `outputs_`.
        if (lock_)
            unlock();
        // The seats were given a plain pointer to the xkb context, so they go while it still
        // exists.
        seats_.clear();
        if (shm_)
            wl_shm_destroy(shm_);
        if (lockGlobals_.compositor)
            wl_compositor_destroy(lockGlobals_.compositor);
        if (lockGlobals_.sessionLock)
            ext_session_lock_manager_v1_destroy(lockGlobals_.sessionLock);
        if (lockGlobals_.layerShell)
            zwlr_layer_shell_v1_destroy(lockGlobals_.layerShell);
        if (lockGlobals_.inhibitor)
            zwlr_input_inhibit_manager_v1_destroy(lockGlobals_.inhibitor);
        wl_registry_destroy(registry_);
        wl_display_flush(display_);
    }

    // After the first roundtrips: what the screen needs, or why it cannot be.
    std::optional<std::string> ready()
    {
        // An older wl_compositor is never bound, so it ends up here too.
        if (!lockGlobals_.compositor)
            return std::string("the compositor offers no wl_compositor of version 4");
        if (!shm_)
            return std::string("the compositor offers no shared-memory buffers (wl_shm)");
        if (!context_)
            return std::string("cannot start xkbcommon");
        // An output counts once its `done` event has come, which is why this runs after the second
        // roundtrip.
        if (wantedOutput_ && !outputs_.chosen(&*wantedOutput_)) {
            std::string names;
            for (auto& o : outputs_.all())
                names += (names.empty() ? "" : ", ") + o->name;
            return "it has no output named " + *wantedOutput_ + " (it has " + (names.empty() ? "none" : names) + ")";
        }
        // `platform_` is set by the first output that is completely described.
        if (!platform_)
            return std::string("it has no output");
        return std::nullopt;
    }

    wl_display* display() const { return display_; }
    ScreenFormat format() const { return format_; }

    void setPalette(const std::array<Pixel, 256>& colors)
    {
        // The colours wait for the next present(); a second call before that replaces the first.
        // Deeper screens have no palette, so there the call does nothing.
        if (format_.bitsPerPixel == 8)
            pendingPalette_ = colors;
    }

    std::optional<ScreenFailure> failure() const
    {
        // The refusal is looked at before the lost connection: a refused inhibitor also breaks the
        // connection with a protocol error, and the caller is to learn the cause.
        if (lockRefused_)
            return ScreenFailure{ScreenFailure::Kind::LockRefused,
                                 "cannot lock the session of " + where_ + ": " + *lockRefused_};
        if (lockEnded_)
            return ScreenFailure{ScreenFailure::Kind::DisplayLost,
                                 "the compositor of " + where_ + " ended the session's lock"};
        if (lost())
            return ScreenFailure{ScreenFailure::Kind::DisplayLost,
                                 "lost the connection to " + where_ + ": the Wayland display went away"
                                     + protocolError()};
        return std::nullopt;
    }

    void present(std::span<const ScreenWindow> stack, std::span<const Damage> damage)
    {
        if (lost() || lockRefused_ || lockEnded_)
            return;
        // An empty stack means the program shows nothing, so the session is given back. The
        // remembered stack is emptied too, and the next windows compose a whole frame.
        if (stack.empty()) {
            presented_.clear();
            if (lock_)
                unlock();
            wl_display_flush(display_);
            return;
        }
        // New colours and the pixels drawn in them make one frame.
        bool recoloured = pendingPalette_ && *pendingPalette_ != palette_;
        if (pendingPalette_)
            palette_ = *std::exchange(pendingPalette_, std::nullopt);
        std::vector<Rect> changed;
        // New colours touch every pixel, and a changed stack may uncover anything, so the damage
        // list is not consulted in either case.
        if (recoloured || !sameStack(stack, presented_)) {
            changed.push_back(frame_.bounds());
        } else {
            for (const Damage& d : damage) {
                // Damage is given relative to its window. An area of {0, 0, 20, 10} in a window
                // whose frame starts at 100, 50 becomes {100, 50, 120, 60}, cut to the frame.
                // Damage for a window that is not in the stack is dropped.
                auto w = std::find_if(stack.begin(), stack.end(), [&](const ScreenWindow& s) { return s.id == d.id; });
                if (w != stack.end())
                    changed.push_back(d.area.offset(w->frame.left, w->frame.top).intersect(w->frame));
            }
        }
        // Stored before composing, which reads it; choosePlatformOutput() composes from it again
        // when the output's size changes.
        presented_.assign(stack.begin(), stack.end());
        for (const Rect& r : changed)
            composeStack(presented_, r, 0, frame_);
        // The frame is composed by now, and new buffers start stale all over, so the covers made
        // while locking show it without being marked.
        if (!lock_) {
            // The lock comes before what it covers: nothing is shown
            // unless the session is locked.
            lockSession();
            return;
        }
        // The other covers are black throughout and need no marks. Frame pixels and buffer pixels
        // coincide, so the rectangles are used as they are.
        if (LockSurface* cover = platformCover())
            for (const Rect& r : changed)
                cover->buffers.markStale(r);
        drawAll();
        wl_display_flush(display_);
    }

    std::optional<InputEvent> waitForInput(std::optional<Tick> deadline)
    {
        for (;;) {
            // Checked before the queue, so events still waiting are not handed out once the
            // connection is lost. The caller learns the reason from failure().
            if (lost() || lockEnded_)
                return std::nullopt;
            dispatchPending();
            Tick now = clock_.now();
            // Repeats run before the queue is looked at, so what they pass to input() is returned
            // in this same round.
            for (auto& seat : seats_)
                seat->repeat(now);
            if (!input_.empty()) {
                InputEvent event = input_.front();
                input_.pop_front();
                return event;
            }
            // Tested after the queue: input that is already there is returned even when the
            // deadline has passed.
            if (deadline && now >= *deadline)
                return std::nullopt;
            // The sleep ends at the deadline or the earliest key repeat, whichever is sooner. At
            // 1000 with a deadline of 1500 and a repeat due at 1030, the timeout is 30.
            std::optional<Tick> wake = deadline;
            for (auto& seat : seats_)
                if (std::optional<Tick> due = seat->repeatDue())
                    wake = wake ? std::min(*wake, *due) : *due;
            // A time already past gives 0, so poll() returns at once; -1 is kept for having
            // nothing to wake for.
            int timeout = wake ? int(std::min<Tick>(*wake > now ? *wake - now : 0, INT_MAX)) : -1;
            wait(timeout);
        }
    }

    void setCursor(const CursorImage* image)
    {
        cursorHidden_ = image == nullptr;
        // Before the pointer has entered there is no serial to send, so the wish is just
        // remembered and pointerEntered() applies it.
        for (auto& seat : seats_)
            if (seat->pointer() && pointerSerial_)
                applyCursor(seat->pointer(), *pointerSerial_);
        wl_display_flush(display_);
    }

private:
    // ------------------------------------------------------------ globals

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        auto& self = *static_cast<Impl*>(data);
        // Binds at the lower of the two versions: a compositor offering 6 where the screen knows 4
        // is bound at 4, and so sends no events newer than that.
        auto bind = [&](const wl_interface& i, std::uint32_t most) {
            return wl_registry_bind(registry, name, &i, std::min(version, most));
        };
        std::string_view is(interface);
        if (is == wl_compositor_interface.name && version >= compositorVersion)
            self.lockGlobals_.compositor = static_cast<wl_compositor*>(bind(wl_compositor_interface, compositorVersion));
        else if (is == wl_shm_interface.name)
            self.shm_ = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
        else if (is == wl_output_interface.name)
            self.outputs_.add(registry, name, version);
        else if (is == wl_seat_interface.name)
            self.seats_.push_back(std::make_unique<Seat>(registry, name, version, self.context_.get(), self, self.clock_));
        else if (is == ext_session_lock_manager_v1_interface.name)
            self.lockGlobals_.sessionLock =
                static_cast<ext_session_lock_manager_v1*>(bind(ext_session_lock_manager_v1_interface, 1));
        else if (is == zwlr_layer_shell_v1_interface.name)
            self.lockGlobals_.layerShell =
                static_cast<zwlr_layer_shell_v1*>(bind(zwlr_layer_shell_v1_interface, layerShellVersion));
        else if (is == zwlr_input_inhibit_manager_v1_interface.name)
            self.lockGlobals_.inhibitor =
                static_cast<zwlr_input_inhibit_manager_v1*>(bind(zwlr_input_inhibit_manager_v1_interface, 1));
    }

    static void globalRemoved(void* data, wl_registry*, std::uint32_t name)
    {
        auto& self = *static_cast<Impl*>(data);
        // The registry gives a bare number, which may belong to a seat, an output or neither; a
        // number unknown to both lists changes nothing.
        std::erase_if(self.seats_, [name](const auto& s) { return s->global() == name; });
        self.outputRemoved(name);
    }

    static constexpr wl_registry_listener registryListener = {&Impl::global, &Impl::globalRemoved};

    // ------------------------------------------------------------ outputs

    void outputChanged(Output& output)
    {
        // An output that comes while the session is locked is covered at once.
        if (lock_ && lock_->state() != SessionLock::State::Unlocked)
            lock_->cover(output);
        // Runs before drawing, as it may replace the frame and mark the covers stale.
        choosePlatformOutput();
        drawAll();
    }

    void outputRemoved(std::uint32_t global)
    {
        auto found = std::find_if(outputs_.all().begin(), outputs_.all().end(),
                                  [global](const auto& o) { return o->global == global; });
        if (found == outputs_.all().end())
            return;
        // The record is needed until the end of this sequence: the cover refers to it and
        // `platform_` may point to it, so both let go before remove() frees it.
        Output* gone = found->get();
        if (lock_)
            lock_->uncover(*gone);
        if (platform_ == gone)
            platform_ = nullptr;
        outputs_.remove(global);
        choosePlatformOutput();
        drawAll();
    }

    // The named output, or the first; when the platform's output goes, the
    // next one takes its place, and a new size is told the platform.
    void choosePlatformOutput()
    {
        // The named output wins whenever it is there, also when it returns after an absence.
        // Otherwise the present platform output stays, and only without one is the first described
        // output taken.
        Output* chosen = wantedOutput_ ? outputs_.chosen(&*wantedOutput_) : nullptr;
        if (!chosen)
            chosen = platform_ ? platform_ : outputs_.chosen(nullptr);
        // With no output left, the format and frame stay as they were until another one comes.
        if (!chosen)
            return;
        bool moved = chosen != platform_;
        platform_ = chosen;
        Size size = chosen->mode;
        if (size == Size{format_.width, format_.height} && !moved)
            return;
        if (size != Size{format_.width, format_.height}) {
            // The first size makes no event, because format() tells it once open() has returned.
            // Later changes are queued as ScreenResized.
            bool told = format_.width > 0;
            format_.width = size.width;
            format_.height = size.height;
            frame_ = Surface(size.width, size.height);
            // The new surface is filled from the windows last presented, so there is a picture to
            // show before the program answers the resize.
            composeStack(presented_, frame_.bounds(), 0, frame_);
            if (told) {
                InputEvent resized;
                resized.kind = InputEvent::Kind::ScreenResized;
                resized.time = clock_.now();
                input_.push_back(resized);
            }
        }
        // Whatever the covers showed, they show anew.
        if (lock_)
            for (auto& s : lock_->surfaces()) {
                // This rectangle stands for the whole buffer: ShmBuffer::markStale() cuts it to
                // each buffer's size.
                s->buffers.markStale({0, 0, INT_MAX / 2, INT_MAX / 2});
                // Stale marks alone would wait for the next drawAll(); the flag lets
                // dispatchPending() draw the cover as well.
                s->needsDraw = true;
            }
    }

    LockSurface* platformCover() const
    {
        if (!lock_)
            return nullptr;
        // Finds nothing while no output is the platform's, as `platform_` is then null and a
        // cover's output is not.
        for (auto& s : lock_->surfaces())
            if (&s->output() == platform_)
                return s.get();
        return nullptr;
    }

    // ------------------------------------------------------------ drawing

    void drawAll()
    {
        if (!lock_)
            return;
        for (auto& s : lock_->surfaces())
            draw(*s);
    }

    // Copies what has changed into a buffer of `cover` the compositor is
    // not reading, and shows it. A cover whose buffers are both read is
    // drawn again once one comes back.
    void draw(LockSurface& cover)
    {
        // A buffer may be attached only after the first acknowledged configure, and a closed layer
        // surface takes no more content.
        if (!cover.configured() || cover.closed())
            return;
        ShmBuffer* buffer = cover.buffers.free(shm_, cover.bufferSize());
        if (!buffer) {
            cover.needsDraw = true;
            return;
        }
        // Nothing stale means there is nothing to copy, but after a configure a commit is still
        // due, and `needsDraw` asks for it.
        if (buffer->stale().empty() && !cover.needsDraw)
            return;
        const bool platform = &cover.output() == platform_;
        // Say A was shown first and B, made new, showed change r2. When r3 comes, A holds r2 and
        // r3 as stale and B holds r3; drawing into A copies both, and B keeps r3 for its turn.
        for (const Rect& r : buffer->stale())
            copyInto(*buffer, r, platform);
        wl_surface_attach(cover.surface(), buffer->buffer(), 0, 0);
        // The stale parts hold at least what differs from the buffer shown now, since later
        // changes were marked in both. They are read here before markFresh() empties them.
        for (const Rect& r : buffer->stale())
            wl_surface_damage_buffer(cover.surface(), r.left, r.top, r.width(), r.height());
        wl_surface_commit(cover.surface());
        // From here free() passes over this buffer until its release event.
        buffer->attached();
        buffer->markFresh();
        cover.needsDraw = false;
    }

    // The part `area` of `buffer`: the platform's frame on its output,
    // through the palette on a screen of 8 bits, and black elsewhere.
    void copyInto(ShmBuffer& buffer, const Rect& area, bool platform)
    {
        // The frame sits in the buffer's top-left corner without scaling. For a buffer 1200 rows
        // high and a frame of 1080, rows 1080 to 1199 are filled with black.
        Rect shown = platform ? area.intersect(frame_.bounds()) : Rect{};
        for (int y = area.top; y < area.bottom; ++y) {
            std::uint32_t* to = buffer.row(y);
            if (shown.empty() || y < shown.top || y >= shown.bottom) {
                std::fill(to + area.left, to + area.right, 0u);
                continue;
            }
            // The two fills blacken what lies in `area` beside the frame on this row; where the
            // frame reaches the area's edge they cover nothing.
            std::fill(to + area.left, to + shown.left, 0u);
            std::fill(to + shown.right, to + area.right, 0u);
            const Pixel* from = frame_.row(y);
            // On an 8-bit screen the frame holds palette indices, and colours are looked up only
            // at this point. Otherwise the pixels are copied as they are.
            if (format_.bitsPerPixel == 8)
                for (int x = shown.left; x < shown.right; ++x)
                    to[x] = palette_[from[x] & 0xFF];
            else
                std::memcpy(to + shown.left, from + shown.left, std::size_t(shown.width()) * sizeof(Pixel));
        }
    }

    // ------------------------------------------------------------ the lock

    void lockSession()
    {
        lock_.emplace(lockGlobals_, name_);
        if (lock_->way() == SessionLock::Way::None) {
            // Once this is set, later calls of present() return at once and failure() reports it.
            lockRefused_ = "the Wayland compositor offers no way to lock the session";
            lock_.reset();
            return;
        }
        // Begins before the covers are made, since they are built on the lock object. Outputs not
        // yet described are covered later by outputChanged().
        lock_->begin();
        for (auto& o : outputs_.all())
            if (o->done)
                lock_->cover(*o);
        choosePlatformOutput();
        // Until the compositor has locked (or each cover is shown, for the
        // layer shell), the program waits here: nothing it does is shown
        // half-locked.
        const Tick until = clock_.now() + lockTimeout;
        for (;;) {
            wl_display_flush(display_);
            // Tested first because a refused inhibitor shows itself as a lost connection; other
            // errors leave `lockRefused_` empty and are reported as a lost display.
            if (lost()) {
                if (lock_->refusedBy(protocolInterface()))
                    lockRefused_ = lockHeldElsewhere;
                lock_.reset();
                return;
            }
            if (lock_->state() == SessionLock::State::Refused) {
                lockRefused_ = lockHeldElsewhere;
                // The reset destroys the lock through its destructor, and the flush below sends
                // those requests.
                lock_.reset();
                wl_display_flush(display_);
                return;
            }
            if (lock_->way() == SessionLock::Way::LayerShell && allCoversShown()) {
                // The inhibitor holds once the compositor has had every
                // request so far without an error.
                if (wl_display_roundtrip(display_) < 0)
                    continue;
                lock_->shown();
            }
            if (lock_->state() == SessionLock::State::Locked)
                return;
            Tick now = clock_.now();
            if (now >= until) {
                lockRefused_ = "the Wayland compositor did not lock the session in time";
                lock_.reset();
                wl_display_flush(display_);
                return;
            }
            // The covers are drawn in here: wait() takes in their configure events and
            // dispatchPending() draws those that are flagged. If the lock was asked for at 5000, a
            // turn at 12000 sleeps 3000 ms at the longest.
            wait(int(until - now));
        }
    }

    bool allCoversShown() const
    {
        // A configure sets `needsDraw` and draw() clears it after its commit, so the two tests
        // together mean the cover was committed with a buffer. With no covers the result is true.
        return std::all_of(lock_->surfaces().begin(), lock_->surfaces().end(),
                           [](const auto& s) { return s->configured() && !s->needsDraw; });
    }

    // Unlocks, and waits until the compositor has heard it, so that the
    // program may end at once.
    void unlock()
    {
        lock_->end();
        // The lock is gone before the roundtrip, so an output event handled during it finds no
        // lock and makes no new cover.
        lock_.reset();
        wl_display_roundtrip(display_);
    }

    // ------------------------------------------------------------ events

    bool lost() const { return lost_ || wl_display_get_error(display_) != 0; }

    const wl_interface* protocolInterface() const
    {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        // libwayland reports a protocol error as EPROTO and can then name the interface at fault.
        // For other errors this stays null, which refusedBy() and protocolError() both accept.
        if (wl_display_get_error(display_) == EPROTO)
            wl_display_get_protocol_error(display_, &interface, &id);
        return interface;
    }

    std::string protocolError() const
    {
        const wl_interface* interface = protocolInterface();
        return interface ? std::string(" (a protocol error on ") + interface->name + ")" : std::string();
    }

    void dispatchPending()
    {
        // Handles events already read and queued, without touching the socket or sleeping.
        if (wl_display_dispatch_pending(display_) < 0)
            lost_ = true;
        // The events just handled may have brought a configure or released a buffer, so flagged
        // covers get another try. The empty member lets both branches yield a reference; the list
        // of unique_ptr could not be copied.
        for (auto& s : lock_ ? lock_->surfaces() : noSurfaces_)
            if (s->needsDraw)
                draw(*s);
        // EAGAIN means the socket is full for now: the rest stays in libwayland's buffer for a
        // later flush, and the connection is sound.
        if (wl_display_flush(display_) < 0 && errno != EAGAIN)
            lost_ = true;
    }

    // Sleeps until the compositor sends something or `timeout` ms (-1: no
    // end) have passed, and handles what came.
    void wait(int timeout)
    {
        // Reading can be prepared only with an empty event queue, so events still waiting are
        // dispatched until it succeeds.
        while (wl_display_prepare_read(display_) != 0)
            if (wl_display_dispatch_pending(display_) < 0) {
                lost_ = true;
                return;
            }
        // Requests have to leave before the sleep, or both sides could wait for each other.
        if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
            // A prepared read must end in either a read or a cancel; each way out below this point
            // does one of them.
            wl_display_cancel_read(display_);
            lost_ = true;
            return;
        }
        pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
        int ready = poll(&fd, 1, timeout);
        if (ready > 0) {
            // This only moves events from the socket to the queue; their handlers run in
            // dispatchPending() below.
            if (wl_display_read_events(display_) < 0)
                lost_ = true;
        } else {
            wl_display_cancel_read(display_);
            // A signal just ends the sleep early; the callers loop and work out their timeout
            // afresh.
            if (ready < 0 && errno != EINTR)
                lost_ = true;
        }
        dispatchPending();
    }

    // ------------------------------------------------------------ input

    void input(const InputEvent& event) override { input_.push_back(event); }

    std::optional<Point> toPlatform(wl_surface* surface, double x, double y) override
    {
        // Without a value the point belongs to no cover, or there is no platform output to measure
        // from.
        if (!lock_ || !platform_)
            return std::nullopt;
        for (auto& s : lock_->surfaces()) {
            if (s->surface() != surface)
                continue;
            // Another output's point lies where the layout puts it beside
            // the platform's output, so that moving there still moves.
            const Output& o = s->output();
            // The result may lie outside the frame: x 1270 on an output placed at -1280, with the
            // platform's at 0, gives -10.
            double lx = x + o.position.x - platform_->position.x;
            double ly = y + o.position.y - platform_->position.y;
            // Scaled before the fraction is cut off, so at scale 2 the position 100.5 gives pixel
            // 201 and not 200.
            return Point{int(lx * platform_->scale), int(ly * platform_->scale)};
        }
        return std::nullopt;
    }

    void pointerEntered(wl_pointer* pointer, std::uint32_t serial) override
    {
        // Kept for setCursor(), since the request to set a cursor has to name the serial of an
        // enter event.
        pointerSerial_ = serial;
        applyCursor(pointer, serial);
    }

    void applyCursor(wl_pointer* pointer, std::uint32_t serial)
    {
        // A null surface makes the compositor show no cursor image for this pointer.
        if (cursorHidden_)
            wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    }

    // Not owned: WaylandScreen disconnects it after this object is gone.
    wl_display* display_;
    std::string where_; // "the Wayland display wayland-1", for messages
    Clock& clock_;
    std::optional<std::string> wantedOutput_;
    const std::string name_; // the program's (Options::name)
    std::unique_ptr<xkb_context, XkbFree> context_;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    LockGlobals lockGlobals_;
    Outputs outputs_;
    std::vector<std::unique_ptr<Seat>> seats_;
    // Points into `outputs_`, or is null while there is no output; outputRemoved() clears it
    // before the record is freed.
    Output* platform_ = nullptr;
    ScreenFormat format_;
    Surface frame_; // the platform's output as the program's windows make it
    std::vector<ScreenWindow> presented_;
    std::array<Pixel, 256> palette_{};
    std::optional<std::array<Pixel, 256>> pendingPalette_;
    std::optional<SessionLock> lock_;
    const std::vector<std::unique_ptr<LockSurface>> noSurfaces_;
    std::deque<InputEvent> input_;
    std::optional<std::uint32_t> pointerSerial_;
    bool cursorHidden_ = false;
    // Stays set once set; lost() also asks libwayland for its own error.
    bool lost_ = false;
    bool lockEnded_ = false;
    std::optional<std::string> lockRefused_;

    friend class WaylandScreen;
};

// ============================================================ WaylandScreen

std::unique_ptr<WaylandScreen> WaylandScreen::open(const Options& options, Clock& clock, std::string* error)
{
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    // Names the display for the messages and the folder check, in libwayland's own order. The
    // connection gets the option itself, so a null leaves the choice to the library.
    const char* name = options.displayName ? options.displayName : std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name)
        name = "wayland-0";
    std::string where = std::string("the Wayland display ") + name;
    if (needsRuntimeDir(name)) {
        reason = "cannot connect to " + where + ": XDG_RUNTIME_DIR is not set to an absolute path";
        return nullptr;
    }
    std::unique_ptr<wl_display, DisplayCloser> display(wl_display_connect(options.displayName));
    if (!display) {
        reason = "cannot connect to " + where + ": " + std::strerror(errno);
        return nullptr;
    }
    // Declared after `display`, so on an early return it is destroyed first, while the connection
    // its objects need is still open.
    auto impl = std::make_unique<Impl>(display.get(), where, options, clock);
    // The globals, then what the outputs and seats say of themselves.
    if (wl_display_roundtrip(display.get()) < 0 || wl_display_roundtrip(display.get()) < 0) {
        reason = "cannot use " + where + ": the connection failed";
        return nullptr;
    }
    if (std::optional<std::string> why = impl->ready()) {
        reason = "cannot use " + where + ": " + *why;
        return nullptr;
    }
    // From here the screen's destructor disconnects.
    display.release();
    return std::unique_ptr<WaylandScreen>(new WaylandScreen(std::move(impl)));
}

WaylandScreen::WaylandScreen(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WaylandScreen::~WaylandScreen()
{
    wl_display* display = impl_->display();
    // Must come before the disconnect: it unlocks the session with a roundtrip and destroys the
    // objects made on this connection.
    impl_.reset();
    wl_display_disconnect(display);
}

ScreenFormat WaylandScreen::format() const { return impl_->format(); }
void WaylandScreen::setPalette(const std::array<Pixel, 256>& colors) { impl_->setPalette(colors); }

void WaylandScreen::present(std::span<const ScreenWindow> stack, std::span<const Damage> damage)
{
    impl_->present(stack, damage);
}

std::optional<InputEvent> WaylandScreen::waitForInput(std::optional<Tick> deadline)
{
    return impl_->waitForInput(deadline);
}

void WaylandScreen::setCursor(const CursorImage* image) { impl_->setCursor(image); }
// Core Wayland gives a client no request for moving the pointer, so the call has no effect.
void WaylandScreen::movePointer(Point) {}
std::optional<ScreenFailure> WaylandScreen::failure() const { return impl_->failure(); }

} // namespace lumen::display
