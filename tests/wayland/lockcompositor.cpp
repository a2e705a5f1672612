/*
 * Runs a small compositor in a thread of its own, which holds clients to ext-session-lock-v1,
 * plays the keyboard and pointer, and works out what each output shows. start() prepares
 * everything before the thread begins; from then on the public methods reach the changing state
 * through State::run(), which queues work for that thread and waits. Clients' requests alter a
 * Lock, its LockSurfaces and their WlSurfaces. Those changes lead to sendLockedWhenShown(), which
 * grants the lock, and updateFocus(), which gives no surface input before that.
 */
#include "lockcompositor.h"

#include "ext-session-lock-v1-server-protocol.h"

#include <wayland-server-core.h>
#include <wayland-server-protocol.h>
#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace lumen::test {

namespace {

constexpr int compositorVersion = 4; // damage_buffer; no wl_surface.offset
constexpr int seatVersion = 7;       // the keymap is mapped privately by the client
constexpr int outputVersion = 4;     // name and description

// Milliseconds cut to the 32 bits an event carries, so they wrap after some 49 days; Wayland gives
// event times no fixed start.
std::uint32_t nowMs()
{
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Serves as the destroy or release request of most interfaces here. The cleanup sits in each
// resource's destroy function, so it runs the same way when a client dies.
void destroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

struct Output;
struct WlSurface;
struct LockSurface;
struct Lock;

// A wl_output global and the resources clients bound of it. Kept until the
// compositor ends even when removed, so that a client's late requests on
// it find something to refuse.
struct Output {
    Output(LockCompositor::State* state, const WaylandOutput& wanted) : state(state), wanted(wanted) {}

    LockCompositor::State* state;
    WaylandOutput wanted;
    wl_global* global = nullptr;
    // Resources leave this list when they are destroyed, or all together when the output is
    // removed.
    std::vector<wl_resource*> resources;
    bool removed = false;

    // The size in layout units, which configures and pointer positions use: 1920 pixels at scale 2
    // are 960.
    int logicalWidth() const { return wanted.width / wanted.scale; }
    int logicalHeight() const { return wanted.height / wanted.scale; }
};

// What a wl_surface resource stands for: made in createSurface() and deleted in surfaceGone() when
// the resource goes.
struct WlSurface {
    enum class Role { None, LockSurface, Cursor };

    WlSurface(LockCompositor::State* state, wl_resource* resource) : state(state), resource(resource) {}

    LockCompositor::State* state;
    wl_resource* resource;
    // Once given, a role stays, even after the lock surface itself is destroyed.
    Role role = Role::None;
    // Null before get_lock_surface and again after the lock surface is gone.
    LockSurface* lockSurface = nullptr;

    // Double-buffered state, applied by commit.
    struct Pending {
        // Tells a null buffer attached, which takes the content away, from no attach at all.
        bool attached = false;
        wl_resource* buffer = nullptr;
        int scale = 0; // 0: unchanged
        // Frame callbacks waiting for the next commit; until then each has this surface as its
        // user data.
        std::vector<wl_resource*> frames;
    } pending;
    // Linked into the pending buffer's destroy signal exactly while `pending.buffer` is set.
    wl_listener pendingBufferGone{};

    bool hadBuffer = false; // a buffer was ever attached or committed
    int scale = 1;
    int bufferWidth = 0; // of the buffer committed last
    int bufferHeight = 0;
    Surface image;       // what that buffer showed
    // The scale of the last commit, by which shown() finds the image's pixels.
    int imageScale = 1;
    bool hasImage = false;
};

// One configure event as it was sent, with its size in layout units.
struct Configure {
    std::uint32_t serial;
    int width;
    int height;
};

// Its lock and its wl_surface may each go first, and the pointer to them is then set to null. The
// output's pointer needs no such care, since Outputs are kept to the end.
struct LockSurface {
    LockSurface(LockCompositor::State* state, wl_resource* resource, Lock* lock, WlSurface* surface, Output* output)
        : state(state), resource(resource), lock(lock), surface(surface), output(output)
    {
    }

    LockCompositor::State* state;
    wl_resource* resource;
    Lock* lock;
    WlSurface* surface;
    Output* output;
    std::deque<Configure> sent; // not yet acked
    bool acked = false;
    // Its size is the one commits are measured against; it means nothing until `acked` is true.
    Configure current{};        // the configure acked last
    // Never taken back, because a lock surface may not commit a null buffer afterwards.
    bool committed = false;     // a buffer was committed after an ack
};

// One ext_session_lock_v1 object, which takeLock() either makes the holder or finishes at once.
struct Lock {
    Lock(LockCompositor::State* state, wl_resource* resource) : state(state), resource(resource) {}

    LockCompositor::State* state;
    wl_resource* resource;
    bool active = false; // this lock holds the session
    // The turning point of a lock: from here on input flows, and only unlock_and_destroy may end
    // it.
    bool lockedSent = false;
    bool finished = false;
    // How the object is ending, read by State::lockGone(). Neither set means that its client went
    // away or broke the protocol.
    bool unlockAsked = false;
    bool destroyAsked = false;
    std::vector<LockSurface*> surfaces;

    // At most one can match, as getLockSurface() refuses a second for the same output.
    LockSurface* surfaceOn(const Output* output) const
    {
        for (LockSurface* s : surfaces)
            if (s->output == output)
                return s;
        return nullptr;
    }
};

} // namespace

// Everything the compositor's thread works on. The test's thread touches it directly only before
// that thread starts and after it has been joined, save for the queue and the socket's names.
struct LockCompositor::State {
    std::filesystem::path socketPath;
    std::string socketName;

    wl_display* display = nullptr;
    wl_event_loop* loop = nullptr;
    std::thread thread;

    // Work sent from the test's thread, run in the compositor's.
    int wakeFd = -1;
    wl_event_source* wakeSource = nullptr;
    std::mutex queueMutex;
    std::deque<std::function<void()>> queue;
    // Changed by work run in the compositor's own thread, so it needs no lock.
    bool running = true;

    std::vector<std::unique_ptr<Output>> outputs; // in layout order, removed ones too

    // Null while `held` is true means a session left locked, waiting for another client to take it
    // over.
    Lock* holder = nullptr;  // the lock object that holds the session
    bool held = false;       // the session is locked or being locked
    // Stays true when a new lock takes over, until that lock is unlocked.
    bool abandoned = false;  // its holder went away without unlocking
    int refused = 0;
    std::vector<ProtocolError> errors;

    xkb_context* xkbContext = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* xkbState = nullptr;
    int keymapFd = -1;
    std::size_t keymapSize = 0;
    std::vector<wl_resource*> keyboards;
    std::vector<wl_resource*> pointers;
    // The evdev codes of the keys held, which a surface is told of when the keyboard enters it.
    std::vector<std::uint32_t> keysDown;
    // Both focus pointers are cleared in surfaceGone() before the surface they point to is
    // deleted.
    WlSurface* keyboardFocus = nullptr;
    WlSurface* pointerFocus = nullptr;
    int pointerX = 0; // in the layout
    int pointerY = 0;
    int pointerLocalX = 0; // on the surface under it
    int pointerLocalY = 0;

    ~State();

    // Runs `work` in the compositor's thread and waits for it.
    void run(const std::function<void()>& work);
    void serve();
    static int wake(int fd, std::uint32_t mask, void* data);

    // Records the error for the test and sends it, which ends the client's connection. A handler
    // has to return after it. Errors sent by wl_resource_post_error directly do not get into
    // `errors`.
    void postError(wl_resource* resource, std::uint32_t code, const char* message)
    {
        errors.push_back({wl_resource_get_class(resource), code});
        wl_resource_post_error(resource, code, "%s", message);
    }

    // Keeps the layout's order, left to right.
    std::vector<Output*> liveOutputs() const
    {
        std::vector<Output*> live;
        for (const auto& o : outputs)
            if (!o->removed)
                live.push_back(o.get());
        return live;
    }
    // Passes over removed outputs, so a name may be used again for a new one.
    Output* outputNamed(const std::string& name) const
    {
        for (const auto& o : outputs)
            if (!o->removed && o->wanted.name == name)
                return o.get();
        return nullptr;
    }

    void addOutput(const WaylandOutput& wanted);
    void removeOutput(const std::string& name);
    SessionState session() const;
    void takeLock(Lock* lock);
    void lockGone(Lock* lock);
    void sendLockedWhenShown();
    void updateFocus();
    void setKeyboardFocus(WlSurface* surface);
    void setPointerFocus(WlSurface* surface, int x, int y);
    WlSurface* surfaceUnder(int x, int y, int* localX, int* localY) const;
    void surfaceGone(WlSurface* surface);
    bool key(unsigned code, bool pressed);
    bool type(std::string_view text);
    bool pointerTo(int x, int y);
    bool click(unsigned button);
    Surface shown(const Output* output) const;
};

namespace {

using State = LockCompositor::State;

// ---- wl_output --------------------------------------------------------

void sendOutput(wl_resource* r, const Output* o, int x)
{
    // The physical size in millimetres: 1920 pixels give 1920 × 254 / 960 = 508.
    wl_output_send_geometry(r, x, 0, o->wanted.width * 254 / 960, o->wanted.height * 254 / 960, WL_OUTPUT_SUBPIXEL_UNKNOWN,
                            "Lumenfolio", "test output", WL_OUTPUT_TRANSFORM_NORMAL);
    // The mode is in real pixels, not in layout units, and its refresh rate in millihertz.
    wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, o->wanted.width, o->wanted.height, 60000);
    // An event newer than the version bound is unknown to the client, so each is sent only from
    // its own version on.
    if (wl_resource_get_version(r) >= WL_OUTPUT_SCALE_SINCE_VERSION)
        wl_output_send_scale(r, o->wanted.scale);
    if (wl_resource_get_version(r) >= WL_OUTPUT_NAME_SINCE_VERSION) {
        wl_output_send_name(r, o->wanted.name.c_str());
        wl_output_send_description(r, ("test output " + o->wanted.name).c_str());
    }
    // Closes the group, so that the client takes the events above as one change.
    if (wl_resource_get_version(r) >= WL_OUTPUT_DONE_SINCE_VERSION)
        wl_output_send_done(r);
}

// The sum of the logical widths of the live outputs before this one. After one of 1920 pixels at
// scale 2 and one of 1280 at scale 1, the third output starts at 960 + 1280 = 2240.
int layoutX(const State* state, const Output* output)
{
    int x = 0;
    for (const auto& o : state->outputs) {
        if (o.get() == output)
            break;
        if (!o->removed)
            x += o->logicalWidth();
    }
    return x;
}

const struct wl_output_interface outputImpl = {
    .release = destroyResource,
};

void outputResourceGone(wl_resource* r)
{
    if (auto* o = static_cast<Output*>(wl_resource_get_user_data(r)))
        std::erase(o->resources, r);
}

// Also runs for a client that binds an output just after its removal; the Output is still there to
// answer.
void bindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    auto* o = static_cast<Output*>(data);
    wl_resource* r = wl_resource_create(client, &wl_output_interface, int(version), id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(r, &outputImpl, o, outputResourceGone);
    o->resources.push_back(r);
    sendOutput(r, o, layoutX(o->state, o));
}

// ---- wl_surface, wl_region, wl_compositor -----------------------------

WlSurface* surfaceOf(wl_resource* r) { return static_cast<WlSurface*>(wl_resource_get_user_data(r)); }

// The listener may be unlinked only while it is linked, which is what the test of the pointer
// stands for.
void forgetPendingBuffer(WlSurface* s)
{
    if (s->pending.buffer)
        wl_list_remove(&s->pendingBufferGone.link);
    s->pending.buffer = nullptr;
}

// The client destroyed the buffer between attach and commit. `attached` stays set, so the commit
// counts as one of a null buffer, which a lock surface may not make.
void pendingBufferDestroyed(wl_listener* listener, void*)
{
    WlSurface* s = wl_container_of(listener, s, pendingBufferGone);
    wl_list_remove(&s->pendingBufferGone.link);
    s->pending.buffer = nullptr;
}

void surfaceAttach(wl_client*, wl_resource* r, wl_resource* buffer, std::int32_t, std::int32_t)
{
    WlSurface* s = surfaceOf(r);
    // Takes the listener off the buffer attached before, which is replaced without having been
    // committed.
    forgetPendingBuffer(s);
    s->pending.attached = true;
    if (buffer) {
        s->pending.buffer = buffer;
        s->pendingBufferGone.notify = pendingBufferDestroyed;
        wl_resource_add_destroy_listener(buffer, &s->pendingBufferGone);
        // Noted at the attach already, since getLockSurface() refuses a surface with a buffer
        // merely attached.
        s->hadBuffer = true;
    }
}

// Damage is of no use here: a commit copies the whole buffer.
void surfaceDamage(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

// Takes a callback off its surface's list if it goes before it was answered. Its user data is null
// once it has been answered or the surface is gone.
void callbackGone(wl_resource* r)
{
    if (auto* s = static_cast<WlSurface*>(wl_resource_get_user_data(r)))
        std::erase(s->pending.frames, r);
}

void surfaceFrame(wl_client* client, wl_resource* r, std::uint32_t id)
{
    wl_resource* callback = wl_resource_create(client, &wl_callback_interface, 1, id);
    if (!callback) {
        wl_client_post_no_memory(client);
        return;
    }
    // wl_callback has no requests, hence no implementation, only a destroy function.
    wl_resource_set_implementation(callback, nullptr, surfaceOf(r), callbackGone);
    surfaceOf(r)->pending.frames.push_back(callback);
}

// Regions are accepted and ignored; surfaceUnder() takes a lock surface to fill its output.
void surfaceRegion(wl_client*, wl_resource*, wl_resource*) {}

// The pixels of a shared-memory buffer, as 0x00RRGGBB (an ARGB8888 buffer
// holds premultiplied colours, which are what it shows over black).
Surface copyBuffer(wl_shm_buffer* shm)
{
    int width = wl_shm_buffer_get_width(shm);
    int height = wl_shm_buffer_get_height(shm);
    int stride = wl_shm_buffer_get_stride(shm);
    Surface image(width, height);
    // Between begin and end, libwayland turns a read beyond a memory file the client has shrunk
    // into an error for that client, where it would otherwise kill the process.
    wl_shm_buffer_begin_access(shm);
    const auto* data = static_cast<const unsigned char*>(wl_shm_buffer_get_data(shm));
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and may be more than four times the width, so each row is found
        // by it.
        const auto* from = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        Pixel* to = image.row(y);
        // Drops the top byte: 0xFF336699 becomes 0x00336699.
        for (int x = 0; x < width; ++x)
            to[x] = from[x] & 0x00FFFFFF;
    }
    wl_shm_buffer_end_access(shm);
    return image;
}

// A commit of a lock surface, held to ext_session_lock_surface_v1's rules;
// whether it may be applied.
bool lockSurfaceCommitAllowed(WlSurface* s, wl_shm_buffer* shm, int scale)
{
    LockSurface* ls = s->lockSurface;
    State* state = s->state;
    // Comes first because `current`, which the size is measured against below, is empty until an
    // ack.
    if (!ls->acked) {
        state->postError(ls->resource, EXT_SESSION_LOCK_SURFACE_V1_ERROR_COMMIT_BEFORE_FIRST_ACK,
                         "a lock surface was committed before its first configure was acked");
        return false;
    }
    bool attached = s->pending.attached;
    // A null buffer is refused outright. A commit without an attach is fine only once a buffer was
    // committed, whose content then stays.
    if ((attached && !s->pending.buffer) || (!attached && !ls->committed)) {
        state->postError(ls->resource, EXT_SESSION_LOCK_SURFACE_V1_ERROR_NULL_BUFFER,
                         "a lock surface was committed with no buffer");
        return false;
    }
    // Without a new buffer the old one is measured, since a newly acked configure or a new scale
    // may no longer fit it.
    int width = shm ? wl_shm_buffer_get_width(shm) : s->bufferWidth;
    int height = shm ? wl_shm_buffer_get_height(shm) : s->bufferHeight;
    // For a configure of 960 × 540 a buffer of 1920 × 1080 at scale 2 fits. One 1921 wide does
    // not, though 1921 / 2 is 960 too, hence the remainder test.
    if (width % scale != 0 || height % scale != 0 || width / scale != ls->current.width ||
        height / scale != ls->current.height) {
        state->postError(ls->resource, EXT_SESSION_LOCK_SURFACE_V1_ERROR_DIMENSIONS_MISMATCH,
                         "a lock surface's size is not the size its configure asked for");
        return false;
    }
    return true;
}

// Checks everything first and changes the surface only afterwards, so a refused commit leaves it
// as it was.
void surfaceCommit(wl_client*, wl_resource* r)
{
    WlSurface* s = surfaceOf(r);
    // Null both when nothing and when a null buffer was attached; `pending.attached` tells them
    // apart further down.
    wl_resource* buffer = s->pending.attached ? s->pending.buffer : nullptr;
    wl_shm_buffer* shm = buffer ? wl_shm_buffer_get(buffer) : nullptr;
    if (buffer && !shm) {
        wl_resource_post_error(r, WL_DISPLAY_ERROR_INVALID_OBJECT, "only shared-memory buffers are known here");
        return;
    }
    int scale = s->pending.scale ? s->pending.scale : s->scale;
    // A surface whose lock surface is already destroyed keeps the role but is held to no rules of
    // it.
    if (s->role == WlSurface::Role::LockSurface && s->lockSurface && !lockSurfaceCommitAllowed(s, shm, scale))
        return;

    s->scale = scale;
    if (shm) {
        s->bufferWidth = wl_shm_buffer_get_width(shm);
        s->bufferHeight = wl_shm_buffer_get_height(shm);
        // Only a lock surface's pixels are ever shown, so a cursor's are not copied.
        if (s->role == WlSurface::Role::LockSurface) {
            s->image = copyBuffer(shm);
            s->hasImage = true;
        }
        // The pixels needed are copied by now, so the client may use its buffer again at once.
        wl_buffer_send_release(buffer);
    } else if (s->pending.attached) {
        // A null buffer was attached: the surface has no content any more.
        s->hasImage = false;
        s->bufferWidth = s->bufferHeight = 0;
    }
    s->imageScale = scale;
    if (s->lockSurface && s->hasImage)
        s->lockSurface->committed = true;
    // The pending state is used up; the next commit starts from "nothing attached, scale
    // unchanged".
    forgetPendingBuffer(s);
    s->pending.attached = false;
    s->pending.scale = 0;

    std::uint32_t now = nowMs();
    // The list is emptied before the loop, and each callback's user data cleared before it is
    // destroyed, so callbackGone() does not touch the surface's list.
    for (wl_resource* callback : std::exchange(s->pending.frames, {})) {
        wl_resource_set_user_data(callback, nullptr);
        wl_callback_send_done(callback, now);
        wl_resource_destroy(callback);
    }
    // This commit may have been the last one an output was waiting for.
    s->state->sendLockedWhenShown();
}

void surfaceTransform(wl_client*, wl_resource* r, std::int32_t transform)
{
    if (transform != WL_OUTPUT_TRANSFORM_NORMAL)
        wl_resource_post_error(r, WL_SURFACE_ERROR_INVALID_TRANSFORM, "only the normal transform is known here");
}

void surfaceScale(wl_client*, wl_resource* r, std::int32_t scale)
{
    // Keeps 0 free to mean "unchanged", and lets the commit's checks divide by the scale.
    if (scale < 1) {
        wl_resource_post_error(r, WL_SURFACE_ERROR_INVALID_SCALE, "a buffer scale below 1");
        return;
    }
    surfaceOf(r)->pending.scale = scale;
}

// The `offset` entry can be null: the request came with version 5, and libwayland refuses it on
// surfaces of version 4.
const struct wl_surface_interface surfaceImpl = {
    .destroy = destroyResource,
    .attach = surfaceAttach,
    .damage = surfaceDamage,
    .frame = surfaceFrame,
    .set_opaque_region = surfaceRegion,
    .set_input_region = surfaceRegion,
    .commit = surfaceCommit,
    .set_buffer_transform = surfaceTransform,
    .set_buffer_scale = surfaceScale,
    .damage_buffer = surfaceDamage,
    .offset = nullptr,
};

// Everything that points at the surface is cut before it is deleted: the listener inside it that
// hangs on a buffer, the callbacks, the lock surface and the focus.
void surfaceGone(wl_resource* r)
{
    WlSurface* s = surfaceOf(r);
    forgetPendingBuffer(s);
    for (wl_resource* callback : s->pending.frames)
        wl_resource_set_user_data(callback, nullptr);
    if (s->lockSurface)
        s->lockSurface->surface = nullptr;
    // Has to come after the lock surface's pointer is cleared, or updateFocus() would choose this
    // surface again.
    s->state->surfaceGone(s);
    delete s;
}

void regionAdd(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

const struct wl_region_interface regionImpl = {
    .destroy = destroyResource,
    .add = regionAdd,
    .subtract = regionAdd,
};

// The surface takes the version of the wl_compositor it was made from, and gets the State from
// that resource's user data.
void createSurface(wl_client* client, wl_resource* r, std::uint32_t id)
{
    wl_resource* surface = wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(r), id);
    if (!surface) {
        wl_client_post_no_memory(client);
        return;
    }
    auto* s = new WlSurface(static_cast<State*>(wl_resource_get_user_data(r)), surface);
    wl_resource_set_implementation(surface, &surfaceImpl, s, surfaceGone);
}

void createRegion(wl_client* client, wl_resource*, std::uint32_t id)
{
    wl_resource* region = wl_resource_create(client, &wl_region_interface, 1, id);
    if (!region) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(region, &regionImpl, nullptr, nullptr);
}

const struct wl_compositor_interface compositorImpl = {
    .create_surface = createSurface,
    .create_region = createRegion,
};

// `data` is the State given to wl_global_create, passed on as the resource's user data for
// createSurface().
void bindCompositor(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    wl_resource* r = wl_resource_create(client, &wl_compositor_interface, int(version), id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(r, &compositorImpl, data, nullptr);
}

// ---- wl_seat ----------------------------------------------------------

State* stateOf(wl_resource* r) { return static_cast<State*>(wl_resource_get_user_data(r)); }

void pointerSetCursor(wl_client*, wl_resource* r, std::uint32_t, wl_resource* surface, std::int32_t, std::int32_t)
{
    // A null surface only hides the cursor and gives no role.
    if (!surface)
        return;
    WlSurface* s = surfaceOf(surface);
    if (s->role == WlSurface::Role::LockSurface) {
        stateOf(r)->postError(r, WL_POINTER_ERROR_ROLE, "a lock surface cannot be a cursor");
        return;
    }
    // From now on getLockSurface() refuses this surface.
    s->role = WlSurface::Role::Cursor;
}

const struct wl_pointer_interface pointerImpl = {
    .set_cursor = pointerSetCursor,
    .release = destroyResource,
};

const struct wl_keyboard_interface keyboardImpl = {
    .release = destroyResource,
};

const struct wl_touch_interface touchImpl = {
    .release = destroyResource,
};

void pointerGone(wl_resource* r) { std::erase(stateOf(r)->pointers, r); }
void keyboardGone(wl_resource* r) { std::erase(stateOf(r)->keyboards, r); }

// Events naming a surface may go only to resources of the client that owns it. False for a null
// surface, so callers can ask without a focus.
bool sameClient(wl_resource* a, WlSurface* s)
{
    return s && wl_resource_get_client(a) == wl_resource_get_client(s->resource);
}

void sendModifiers(State* state, wl_resource* keyboard, std::uint32_t serial)
{
    wl_keyboard_send_modifiers(keyboard, serial, xkb_state_serialize_mods(state->xkbState, XKB_STATE_MODS_DEPRESSED),
                               xkb_state_serialize_mods(state->xkbState, XKB_STATE_MODS_LATCHED),
                               xkb_state_serialize_mods(state->xkbState, XKB_STATE_MODS_LOCKED),
                               xkb_state_serialize_layout(state->xkbState, XKB_STATE_LAYOUT_EFFECTIVE));
}

// Tells the client of the keys already held, then of the modifiers, so that it can read the next
// key rightly.
void sendKeyboardEnter(State* state, wl_resource* keyboard, WlSurface* surface)
{
    wl_array keys;
    wl_array_init(&keys);
    for (std::uint32_t k : state->keysDown)
        if (auto* p = static_cast<std::uint32_t*>(wl_array_add(&keys, sizeof k)))
            *p = k;
    std::uint32_t serial = wl_display_next_serial(state->display);
    wl_keyboard_send_enter(keyboard, serial, surface->resource, &keys);
    wl_array_release(&keys);
    sendModifiers(state, keyboard, serial);
}

void getPointer(wl_client* client, wl_resource* r, std::uint32_t id)
{
    State* state = stateOf(r);
    wl_resource* pointer = wl_resource_create(client, &wl_pointer_interface, wl_resource_get_version(r), id);
    if (!pointer) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(pointer, &pointerImpl, state, pointerGone);
    state->pointers.push_back(pointer);
    // The pointer may be over this client's surface already; without an enter now, the new object
    // would hear nothing before the focus changes.
    if (sameClient(pointer, state->pointerFocus)) {
        wl_pointer_send_enter(pointer, wl_display_next_serial(state->display), state->pointerFocus->resource,
                              wl_fixed_from_int(state->pointerLocalX), wl_fixed_from_int(state->pointerLocalY));
        if (wl_resource_get_version(pointer) >= WL_POINTER_FRAME_SINCE_VERSION)
            wl_pointer_send_frame(pointer);
    }
}

void getKeyboard(wl_client* client, wl_resource* r, std::uint32_t id)
{
    State* state = stateOf(r);
    wl_resource* keyboard = wl_resource_create(client, &wl_keyboard_interface, wl_resource_get_version(r), id);
    if (!keyboard) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(keyboard, &keyboardImpl, state, keyboardGone);
    state->keyboards.push_back(keyboard);
    // The keymap goes before any enter or key. libwayland sends a duplicate of the descriptor, so
    // one `keymapFd` serves all keyboards.
    wl_keyboard_send_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, state->keymapFd,
                            std::uint32_t(state->keymapSize));
    // 25 repeats a second after 600 milliseconds.
    if (wl_resource_get_version(keyboard) >= WL_KEYBOARD_REPEAT_INFO_SINCE_VERSION)
        wl_keyboard_send_repeat_info(keyboard, 25, 600);
    if (sameClient(keyboard, state->keyboardFocus))
        sendKeyboardEnter(state, keyboard, state->keyboardFocus);
}

// The seat announces no touch, but a client may ask for one; it gets an object that sends nothing.
void getTouch(wl_client* client, wl_resource* r, std::uint32_t id)
{
    wl_resource* touch = wl_resource_create(client, &wl_touch_interface, wl_resource_get_version(r), id);
    if (!touch) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(touch, &touchImpl, nullptr, nullptr);
}

const struct wl_seat_interface seatImpl = {
    .get_pointer = getPointer,
    .get_keyboard = getKeyboard,
    .get_touch = getTouch,
    .release = destroyResource,
};

void bindSeat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    wl_resource* r = wl_resource_create(client, &wl_seat_interface, int(version), id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(r, &seatImpl, data, nullptr);
    wl_seat_send_capabilities(r, WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD);
    if (version >= WL_SEAT_NAME_SINCE_VERSION)
        wl_seat_send_name(r, "seat0");
}

// ---- ext-session-lock-v1 ----------------------------------------------

LockSurface* lockSurfaceOf(wl_resource* r) { return static_cast<LockSurface*>(wl_resource_get_user_data(r)); }
Lock* lockOf(wl_resource* r) { return static_cast<Lock*>(wl_resource_get_user_data(r)); }

// Noted in `sent` along with its size, so that the ack, which carries only the serial, can find
// that size again.
void sendConfigure(LockSurface* ls)
{
    Configure c{wl_display_next_serial(ls->state->display), ls->output->logicalWidth(), ls->output->logicalHeight()};
    ls->sent.push_back(c);
    ext_session_lock_surface_v1_send_configure(ls->resource, c.serial, std::uint32_t(c.width),
                                               std::uint32_t(c.height));
}

void lockSurfaceAck(wl_client*, wl_resource* r, std::uint32_t serial)
{
    LockSurface* ls = lockSurfaceOf(r);
    auto it = std::find_if(ls->sent.begin(), ls->sent.end(), [&](const Configure& c) { return c.serial == serial; });
    // Also refuses a serial acked twice, since an ack takes it off the list.
    if (it == ls->sent.end()) {
        ls->state->postError(r, EXT_SESSION_LOCK_SURFACE_V1_ERROR_INVALID_SERIAL,
                             "the serial acked is of no configure waiting for an ack");
        return;
    }
    ls->current = *it;
    ls->acked = true;
    // An ack covers the configures before it as well: were 5, 7 and 9 waiting, an ack of 7 would
    // leave only 9.
    ls->sent.erase(ls->sent.begin(), it + 1);
}

const struct ext_session_lock_surface_v1_interface lockSurfaceImpl = {
    .destroy = destroyResource,
    .ack_configure = lockSurfaceAck,
};

// Runs whether the client destroys the object or dies, and in either order with its lock and its
// wl_surface, hence the two tests.
void lockSurfaceGone(wl_resource* r)
{
    LockSurface* ls = lockSurfaceOf(r);
    if (ls->surface)
        ls->surface->lockSurface = nullptr; // the wl_surface keeps its role
    if (ls->lock)
        std::erase(ls->lock->surfaces, ls);
    // Copied out because `ls` is deleted before the focus is worked out afresh.
    State* state = ls->state;
    delete ls;
    state->updateFocus();
}

// The surface is checked before any object is made. A finished lock may get lock surfaces too:
// they are configured, but only the holder's are ever counted or shown.
void getLockSurface(wl_client* client, wl_resource* r, std::uint32_t id, wl_resource* surface, wl_resource* output)
{
    Lock* lock = lockOf(r);
    State* state = lock->state;
    WlSurface* s = surfaceOf(surface);
    auto* o = static_cast<Output*>(wl_resource_get_user_data(output));
    // A role is kept for good, so a surface that once was a lock surface or a cursor is refused
    // here.
    if (s->role != WlSurface::Role::None) {
        state->postError(r, EXT_SESSION_LOCK_V1_ERROR_ROLE, "the surface has a role already");
        return;
    }
    if (s->hadBuffer) {
        state->postError(r, EXT_SESSION_LOCK_V1_ERROR_ALREADY_CONSTRUCTED,
                         "the surface has had a buffer attached or committed");
        return;
    }
    if (lock->surfaceOn(o)) {
        state->postError(r, EXT_SESSION_LOCK_V1_ERROR_DUPLICATE_OUTPUT, "the output has a lock surface already");
        return;
    }
    wl_resource* resource = wl_resource_create(client, &ext_session_lock_surface_v1_interface, 1, id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    // An output whose global is gone still gets its configure, so that a
    // client that had not yet heard of the removal breaks no rule; such a
    // lock surface never shows.
    auto* ls = new LockSurface(state, resource, lock, s, o);
    wl_resource_set_implementation(resource, &lockSurfaceImpl, ls, lockSurfaceGone);
    s->role = WlSurface::Role::LockSurface;
    s->lockSurface = ls;
    lock->surfaces.push_back(ls);
    sendConfigure(ls);
}

// Plain destroy is for a lock that was refused or not granted yet; after `locked` it would leave
// it open whether the session is to be unlocked.
void lockDestroy(wl_client*, wl_resource* r)
{
    Lock* lock = lockOf(r);
    if (lock->lockedSent) {
        lock->state->postError(r, EXT_SESSION_LOCK_V1_ERROR_INVALID_DESTROY,
                               "a lock that was locked is destroyed without unlock_and_destroy");
        return;
    }
    // Set before the resource is destroyed, because that call runs lockGone(), which reads it.
    lock->destroyAsked = true;
    wl_resource_destroy(r);
}

void lockUnlockAndDestroy(wl_client*, wl_resource* r)
{
    Lock* lock = lockOf(r);
    if (!lock->lockedSent) {
        lock->state->postError(r, EXT_SESSION_LOCK_V1_ERROR_INVALID_UNLOCK,
                               "unlock_and_destroy on a lock that was never locked");
        return;
    }
    // As in lockDestroy(), the flag has to be set before the destroy function runs.
    lock->unlockAsked = true;
    wl_resource_destroy(r);
}

const struct ext_session_lock_v1_interface lockImpl = {
    .destroy = lockDestroy,
    .get_lock_surface = getLockSurface,
    .unlock_and_destroy = lockUnlockAndDestroy,
};

void lockGone(wl_resource* r)
{
    Lock* lock = lockOf(r);
    // Lock surfaces may outlive their lock; without this they would look for it in
    // lockSurfaceGone() after it is deleted.
    for (LockSurface* ls : lock->surfaces)
        ls->lock = nullptr;
    lock->state->lockGone(lock);
    delete lock;
}

void managerLock(wl_client* client, wl_resource* r, std::uint32_t id)
{
    State* state = stateOf(r);
    wl_resource* resource = wl_resource_create(client, &ext_session_lock_v1_interface, 1, id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    // Also made for a lock about to be refused: the client still has to destroy that object.
    auto* lock = new Lock(state, resource);
    wl_resource_set_implementation(resource, &lockImpl, lock, lockGone);
    state->takeLock(lock);
}

const struct ext_session_lock_manager_v1_interface managerImpl = {
    .destroy = destroyResource,
    .lock = managerLock,
};

void bindManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    wl_resource* r = wl_resource_create(client, &ext_session_lock_manager_v1_interface, int(version), id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(r, &managerImpl, data, nullptr);
}

// The keymap every keyboard gets: "us", in a sealed memory file.
bool makeKeymap(State* state, std::string* error)
{
    // On a failure further down, what was made so far stays in the State, whose destructor frees
    // it.
    state->xkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    if (state->xkbContext)
        state->keymap = xkb_keymap_new_from_names(state->xkbContext, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!state->keymap) {
        *error = "xkbcommon cannot make the \"us\" keymap";
        return false;
    }
    state->xkbState = xkb_state_new(state->keymap);
    char* text = xkb_keymap_get_as_string(state->keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // Counts the terminating NUL, since clients parse the mapped text as a string.
    state->keymapSize = std::strlen(text) + 1;
    state->keymapFd = memfd_create("lumen-test-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The && chain keeps the order: the seals come last because F_SEAL_WRITE would stop the write.
    // Once sealed, no client can change the keymap the others map.
    bool written = state->keymapFd >= 0 &&
                   write(state->keymapFd, text, state->keymapSize) == ssize_t(state->keymapSize) &&
                   fcntl(state->keymapFd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    std::free(text);
    if (!written)
        *error = std::string("cannot keep the keymap in a memory file: ") + std::strerror(errno);
    return written;
}

int listenOn(const std::filesystem::path& path, std::string* error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its NUL: with the 108 bytes Linux has here, 107 are the most. This
    // also bounds the strcpy below.
    if (path.native().size() >= sizeof address.sun_path) {
        *error = "the socket's path is too long: " + path.native();
        return -1;
    }
    std::strcpy(address.sun_path, path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        *error = "cannot listen on " + path.native() + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// ---- the compositor's state ---------------------------------------------

LockCompositor::State::~State()
{
    // Clients go first, while the outputs, the keymap and the rest still stand, because their
    // resources' destroy functions use them. The compositor's thread must have ended, or never
    // started.
    if (display) {
        wl_display_destroy_clients(display);
        // The loop frees only the sources taken off it.
        if (wakeSource)
            wl_event_source_remove(wakeSource);
        wl_display_destroy(display);
    }
    if (wakeFd >= 0)
        close(wakeFd);
    if (keymapFd >= 0)
        close(keymapFd);
    // The xkb objects are null when makeKeymap() failed early; xkbcommon takes a null here and
    // does nothing.
    xkb_state_unref(xkbState);
    xkb_keymap_unref(keymap);
    xkb_context_unref(xkbContext);
    // The display was given a descriptor and no path, so the socket's file is left to be removed
    // here.
    if (!socketPath.empty())
        unlink(socketPath.c_str());
}

// Must not be called from the compositor's own thread, which would then wait for itself.
void LockCompositor::State::run(const std::function<void()>& work)
{
    std::promise<void> done;
    {
        std::lock_guard lock(queueMutex);
        // Capturing by reference holds because run() does not return before the work is done.
        queue.push_back([&] {
            work();
            done.set_value();
        });
    }
    // Written after the work is queued, so that the thread finds it there when it wakes.
    std::uint64_t one = 1;
    (void)!write(wakeFd, &one, sizeof one);
    done.get_future().wait();
}

int LockCompositor::State::wake(int fd, std::uint32_t, void* data)
{
    auto* state = static_cast<State*>(data);
    // Reading sets the counter back to 0. Several writes may have been added up into one wake, so
    // the loop below empties the whole queue.
    std::uint64_t count;
    (void)!read(fd, &count, sizeof count);
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(state->queueMutex);
            if (state->queue.empty())
                break;
            work = std::move(state->queue.front());
            state->queue.pop_front();
        }
        // Run outside the lock, so that other threads can queue work meanwhile.
        work();
    }
    return 0;
}

void LockCompositor::State::serve()
{
    while (running) {
        // Sends what the last turn produced before the thread waits without limit; otherwise a
        // client could be left waiting for its events.
        wl_display_flush_clients(display);
        wl_event_loop_dispatch(loop, -1);
    }
    // Done in this thread while the State is whole. Clients see their connection end.
    wl_display_destroy_clients(display);
}

void LockCompositor::State::addOutput(const WaylandOutput& wanted)
{
    auto output = std::make_unique<Output>(this, wanted);
    // The Output is on the heap, so the pointer the global keeps stays right when `outputs` grows.
    // No client can bind before this thread next dispatches, by when the output is in the list.
    output->global = wl_global_create(display, &wl_output_interface, outputVersion, output.get(), bindOutput);
    outputs.push_back(std::move(output));
    // A session already locked stays locked; the new output may only put the pointer over another
    // place.
    updateFocus();
}

void LockCompositor::State::removeOutput(const std::string& name)
{
    Output* o = outputNamed(name);
    if (!o)
        return;
    // First of all, since the layout, the focus and the wait for `locked` below go by it.
    o->removed = true;
    // Only withdraws the global, so that a client's late bind still finds it.
    wl_global_remove(o->global);
    o->resources.clear(); // they hear of it no more
    // Lock surfaces on it no longer show anything, and every output to its
    // right moves left.
    for (const auto& other : outputs)
        if (!other->removed)
            for (wl_resource* r : other->resources)
                sendOutput(r, other.get(), layoutX(this, other.get()));
    // The output removed may have been the only one without a committed lock surface.
    sendLockedWhenShown();
    // Needed on its own: the call above updates the focus only when it sends `locked`.
    updateFocus();
}

SessionState LockCompositor::State::session() const
{
    if (!held)
        return SessionState::Unlocked;
    // A session left behind by a dead client counts as Locked even while its next holder has not
    // shown its surfaces yet.
    if (holder && !holder->lockedSent && !abandoned)
        return SessionState::Locking;
    return SessionState::Locked;
}

// A new lock object: it takes the session when no live lock holds it (one
// whose client went away without unlocking leaves the session to the next
// lock client), and is finished at once otherwise.
void LockCompositor::State::takeLock(Lock* lock)
{
    if (holder) {
        // Refused for good: the object does not take the session even if the holder goes later.
        lock->finished = true;
        ++refused;
        ext_session_lock_v1_send_finished(lock->resource);
        return;
    }
    // `abandoned` is left as it is: a session taken over from a dead client stays marked until it
    // is unlocked.
    lock->active = true;
    holder = lock;
    held = true;
    updateFocus();
    // With no output at all there is nothing to wait for, and `locked` goes out at once.
    sendLockedWhenShown();
}

void LockCompositor::State::lockGone(Lock* lock)
{
    // A lock that was refused leaves the session alone.
    if (lock != holder)
        return;
    holder = nullptr;
    // Unlocking frees the session in every case. Giving up before `locked` frees it only if it was
    // not taken over from a dead client; otherwise it stays locked for the next one.
    if (lock->unlockAsked) {
        held = false;
        abandoned = false;
    } else if (lock->destroyAsked && !abandoned) {
        held = false; // a lock given up before it was granted
    } else {
        abandoned = true; // its client died, or broke the protocol, while it held the session
    }
    // The lock's surfaces lose keyboard and pointer, since there is no holder now.
    updateFocus();
}

// `locked` goes to the holder once every output shows one of its lock
// surfaces with a buffer committed.
void LockCompositor::State::sendLockedWhenShown()
{
    // Makes `locked` go out at most once for a lock, however often this is called.
    if (!holder || holder->lockedSent)
        return;
    for (Output* o : liveOutputs()) {
        LockSurface* ls = holder->surfaceOn(o);
        // A lock surface whose wl_surface was destroyed no longer shows anything, whatever it
        // committed before.
        if (!ls || !ls->committed || !ls->surface)
            return;
    }
    // Set before updateFocus(), which gives focus only to a lock that has it.
    holder->lockedSent = true;
    ext_session_lock_v1_send_locked(holder->resource);
    updateFocus();
}

// The keyboard goes to the leftmost live output that has a lock surface, the pointer to whatever
// is at its position. Called after changes to locks, surfaces or outputs.
void LockCompositor::State::updateFocus()
{
    WlSurface* keyboardTo = nullptr;
    if (holder && holder->lockedSent) {
        for (Output* o : liveOutputs())
            if (LockSurface* ls = holder->surfaceOn(o); ls && ls->surface) {
                keyboardTo = ls->surface;
                break;
            }
    }
    setKeyboardFocus(keyboardTo);
    int x, y;
    // Tests for a change, as setPointerFocus() on the same surface would send a motion though
    // nothing moved.
    if (WlSurface* over = surfaceUnder(pointerX, pointerY, &x, &y); over != pointerFocus)
        setPointerFocus(over, x, y);
}

void LockCompositor::State::setKeyboardFocus(WlSurface* surface)
{
    // Without this an unchanged focus would be sent as a leave and a second enter.
    if (surface == keyboardFocus)
        return;
    if (keyboardFocus) {
        std::uint32_t serial = wl_display_next_serial(display);
        for (wl_resource* k : keyboards)
            if (sameClient(k, keyboardFocus))
                wl_keyboard_send_leave(k, serial, keyboardFocus->resource);
    }
    keyboardFocus = surface;
    if (surface)
        for (wl_resource* k : keyboards)
            if (sameClient(k, surface))
                sendKeyboardEnter(this, k, surface);
}

// Serves focus changes and plain moves. From one surface to another of the same client, a pointer
// gets leave, enter and one frame; on the same surface, a motion and a frame.
void LockCompositor::State::setPointerFocus(WlSurface* surface, int x, int y)
{
    wl_fixed_t fx = wl_fixed_from_int(x), fy = wl_fixed_from_int(y);
    std::uint32_t serial = wl_display_next_serial(display);
    for (wl_resource* p : pointers) {
        bool frame = false;
        if (surface != pointerFocus && sameClient(p, pointerFocus)) {
            wl_pointer_send_leave(p, serial, pointerFocus->resource);
            frame = true;
        }
        if (sameClient(p, surface)) {
            if (surface != pointerFocus)
                wl_pointer_send_enter(p, serial, surface->resource, fx, fy);
            else
                wl_pointer_send_motion(p, nowMs(), fx, fy);
            frame = true;
        }
        if (frame && wl_resource_get_version(p) >= WL_POINTER_FRAME_SINCE_VERSION)
            wl_pointer_send_frame(p);
    }
    // Only after the loop, which compares with the old focus. The local position is kept for
    // pointers made later.
    pointerFocus = surface;
    pointerLocalX = x;
    pointerLocalY = y;
}

// Clears the focus without sending a leave, as the surface's resource is being destroyed.
// updateFocus() may then pick the lock surface of another output.
void LockCompositor::State::surfaceGone(WlSurface* surface)
{
    if (keyboardFocus == surface)
        keyboardFocus = nullptr;
    if (pointerFocus == surface)
        pointerFocus = nullptr;
    updateFocus();
}

bool LockCompositor::State::key(unsigned code, bool pressed)
{
    // With nobody to hear it the key changes nothing: neither the keys held nor the modifiers.
    if (!keyboardFocus)
        return false;
    if (pressed)
        keysDown.push_back(code);
    else
        std::erase(keysDown, code);
    xkb_mod_mask_t before = xkb_state_serialize_mods(xkbState, XKB_STATE_MODS_EFFECTIVE);
    // xkb's key codes are evdev's plus 8: KEY_LEFTSHIFT, 42, is 50.
    xkb_state_update_key(xkbState, code + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    bool modifiersChanged = xkb_state_serialize_mods(xkbState, XKB_STATE_MODS_EFFECTIVE) != before;
    std::uint32_t serial = wl_display_next_serial(display);
    for (wl_resource* k : keyboards)
        if (sameClient(k, keyboardFocus)) {
            wl_keyboard_send_key(k, serial, nowMs(), code,
                                 pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
            // Follows the key that caused it. An ordinary letter leaves the modifiers alone and
            // sends none.
            if (modifiersChanged)
                sendModifiers(this, k, serial);
        }
    return true;
}

bool LockCompositor::State::type(std::string_view text)
{
    for (char c : text) {
        // Handled apart because the keysym of a newline is Linefeed, not the Return that the Enter
        // key gives.
        if (c == '\n') {
            if (!key(KEY_ENTER, true) || !key(KEY_ENTER, false))
                return false;
            continue;
        }
        // Takes each byte as one character, so text beyond ASCII in UTF-8 is not typed as meant.
        xkb_keysym_t wanted = xkb_utf32_to_keysym(std::uint32_t(static_cast<unsigned char>(c)));
        xkb_keycode_t found = XKB_KEYCODE_INVALID;
        xkb_level_index_t foundLevel = 0;
        xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
        // Looks only at the first layout and its first two levels, plain and shifted. "A" is found
        // at key code 38 on level 1, so it is typed as code 30 with Shift around it.
        for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= last && found == XKB_KEYCODE_INVALID; ++k)
            for (xkb_level_index_t level = 0; level < 2; ++level) {
                const xkb_keysym_t* syms;
                if (xkb_keymap_key_get_syms_by_level(keymap, k, 0, level, &syms) == 1 && syms[0] == wanted) {
                    found = k;
                    foundLevel = level;
                    break;
                }
            }
        // Gives up at the first character the keymap lacks; those before it are typed already.
        if (found == XKB_KEYCODE_INVALID)
            return false;
        unsigned code = found - 8;
        // Stops at the first key not delivered, for example when the focus is lost on the way.
        bool ok = (!foundLevel || key(KEY_LEFTSHIFT, true)) && key(code, true) && key(code, false) &&
                  (!foundLevel || key(KEY_LEFTSHIFT, false));
        if (!ok)
            return false;
    }
    return true;
}

// The pointer at (x, y) of the layout is over the lock surface of the
// output there, once the session is locked.
WlSurface* LockCompositor::State::surfaceUnder(int x, int y, int* localX, int* localY) const
{
    int left = 0;
    for (Output* o : liveOutputs()) {
        // Left and top edges belong to an output, right and bottom ones do not: with two outputs
        // 960 wide, x = 959 is on the first and x = 960 on the second, at local 0.
        if (x >= left && x < left + o->logicalWidth() && y >= 0 && y < o->logicalHeight()) {
            *localX = x - left;
            *localY = y;
            if (holder && holder->lockedSent)
                if (LockSurface* ls = holder->surfaceOn(o); ls && ls->surface)
                    return ls->surface;
            return nullptr;
        }
        left += o->logicalWidth();
    }
    *localX = *localY = 0;
    return nullptr;
}

bool LockCompositor::State::pointerTo(int x, int y)
{
    // Remembered even over nothing, so that updateFocus() can send the enter once a lock surface
    // shows there.
    pointerX = x;
    pointerY = y;
    int localX, localY;
    WlSurface* over = surfaceUnder(x, y, &localX, &localY);
    setPointerFocus(over, localX, localY);
    return over != nullptr;
}

bool LockCompositor::State::click(unsigned button)
{
    // Nothing is sent while the pointer is over no surface.
    if (!pointerFocus)
        return false;
    // Press and release each get a serial and a frame of their own, as two separate events.
    for (auto buttonState : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
        std::uint32_t serial = wl_display_next_serial(display);
        for (wl_resource* p : pointers)
            if (sameClient(p, pointerFocus)) {
                wl_pointer_send_button(p, serial, nowMs(), button, buttonState);
                if (wl_resource_get_version(p) >= WL_POINTER_FRAME_SINCE_VERSION)
                    wl_pointer_send_frame(p);
            }
    }
    return true;
}

Surface LockCompositor::State::shown(const Output* o) const
{
    // An unlocked session shows the desktop colour over the whole output.
    if (!held)
        return Surface(o->wanted.width, o->wanted.height, LockCompositor::desktop);
    // While the session is held, an output without a lock surface's image shows a fresh Surface
    // and not the desktop. So does a session left by a dead client.
    Surface out(o->wanted.width, o->wanted.height);
    LockSurface* ls = holder ? holder->surfaceOn(o) : nullptr;
    if (!ls || !ls->surface || !ls->surface->hasImage)
        return out;
    // The buffer covers the output: its pixel (x, y) is at the output's
    // (x, y) scaled by the output's scale over the buffer's.
    const WlSurface* s = ls->surface;
    for (int y = 0; y < out.height(); ++y) {
        // On an output of scale 2, row 101 shows row 101 × 1 / 2 = 50 of a buffer of scale 1, but
        // row 101 of one of scale 2. Rows beyond the image are left as they were made.
        int sy = y * s->imageScale / o->wanted.scale;
        if (sy >= s->image.height())
            break;
        Pixel* row = out.row(y);
        for (int x = 0; x < out.width(); ++x) {
            int sx = x * s->imageScale / o->wanted.scale;
            if (sx >= s->image.width())
                break;
            row[x] = s->image.at(sx, sy);
        }
    }
    return out;
}

// ---- the test's side ------------------------------------------------------

std::unique_ptr<LockCompositor> LockCompositor::start(const std::filesystem::path& runtimeDir,
                                                      const std::vector<WaylandOutput>& outputs, std::string* error)
{
    // Counts within the process, and the process id tells processes apart, so tests running at
    // once may share a directory.
    static std::atomic<int> count{0};
    // Each early return below destroys this State, and with it whatever was set up so far.
    auto state = std::make_unique<State>();
    state->socketName = "lumen-test-wayland-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    if (!makeKeymap(state.get(), error))
        return nullptr;
    state->display = wl_display_create();
    if (!state->display) {
        *error = "wl_display_create failed";
        return nullptr;
    }
    state->loop = wl_display_get_event_loop(state->display);
    int fd = listenOn(runtimeDir / state->socketName, error);
    if (fd < 0)
        return nullptr;
    // Set only once the socket exists, so that the destructor removes no other file.
    state->socketPath = runtimeDir / state->socketName;
    if (wl_display_add_socket_fd(state->display, fd) != 0) {
        // The descriptor passes to the display only on success; here it is still this function's
        // to close.
        close(fd);
        *error = "libwayland takes no socket";
        return nullptr;
    }
    // Non-blocking, so the read in State::wake() cannot hold up the thread.
    state->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Stops at the first step that fails. The globals' pointers are not kept, as
    // wl_display_destroy frees them with the display.
    if (state->wakeFd < 0 || wl_display_init_shm(state->display) != 0 ||
        !(state->wakeSource =
              wl_event_loop_add_fd(state->loop, state->wakeFd, WL_EVENT_READABLE, &State::wake, state.get())) ||
        !wl_global_create(state->display, &wl_compositor_interface, compositorVersion, state.get(), bindCompositor) ||
        !wl_global_create(state->display, &wl_seat_interface, seatVersion, state.get(), bindSeat) ||
        !wl_global_create(state->display, &ext_session_lock_manager_v1_interface, 1, state.get(), bindManager)) {
        *error = "cannot set up the compositor's globals";
        return nullptr;
    }
    // Called directly and not through run(), which would wait forever while no thread serves the
    // queue. The first client thus finds all outputs at once.
    for (const WaylandOutput& o : outputs)
        state->addOutput(o);
    // The last step, after which the State belongs to this thread. Moving the unique_ptr leaves
    // the State's address as it is.
    state->thread = std::thread([s = state.get()] { s->serve(); });
    return std::unique_ptr<LockCompositor>(new LockCompositor(std::move(state)));
}

LockCompositor::LockCompositor(std::unique_ptr<State> state) : state_(std::move(state)) {}

LockCompositor::~LockCompositor()
{
    // Going through the queue also wakes the thread out of its wait. The join has to follow before
    // `state_` is destroyed.
    state_->run([this] { state_->running = false; });
    state_->thread.join();
}

// Read without run(), as neither name nor path changes after start().
const std::string& LockCompositor::socketName() const { return state_->socketName; }
const std::filesystem::path& LockCompositor::socketPath() const { return state_->socketPath; }

void LockCompositor::addOutput(const WaylandOutput& output)
{
    // The global exists when this returns, but a client hears of it only at its next dispatch.
    state_->run([&] { state_->addOutput(output); });
}

void LockCompositor::removeOutput(const std::string& name)
{
    state_->run([&] { state_->removeOutput(name); });
}

SessionState LockCompositor::session() const
{
    SessionState s{};
    state_->run([&] { s = state_->session(); });
    return s;
}

bool LockCompositor::leftLockedByDeadClient() const
{
    bool left = false;
    // Stays true while another client has taken over such a session, until that one unlocks it.
    state_->run([&] { left = state_->held && state_->abandoned; });
    return left;
}

int LockCompositor::locksRefused() const
{
    int n = 0;
    state_->run([&] { n = state_->refused; });
    return n;
}

std::vector<ProtocolError> LockCompositor::protocolErrors() const
{
    std::vector<ProtocolError> errors;
    // Copied in the compositor's thread, which may add to the list at any moment. The list is
    // never emptied.
    state_->run([&] { errors = state_->errors; });
    return errors;
}

bool LockCompositor::hasLockSurface(const std::string& output) const
{
    bool has = false;
    state_->run([&] {
        Output* o = state_->outputNamed(output);
        // True from the moment the object exists, before any buffer is committed; only the
        // holder's lock surfaces count.
        has = o && state_->holder && state_->holder->surfaceOn(o);
    });
    return has;
}

Surface LockCompositor::shown(const std::string& output) const
{
    Surface s;
    state_->run([&] {
        // A name that is unknown or was removed gives a default Surface.
        if (Output* o = state_->outputNamed(output))
            s = state_->shown(o);
    });
    return s;
}

bool LockCompositor::key(unsigned evdevCode, bool pressed)
{
    bool done = false;
    state_->run([&] { done = state_->key(evdevCode, pressed); });
    return done;
}

// No release is sent when the press found no focus.
bool LockCompositor::tap(unsigned evdevCode) { return key(evdevCode, true) && key(evdevCode, false); }

bool LockCompositor::type(std::string_view text)
{
    bool done = false;
    // The whole text is typed as one piece of work, so no client's request is handled in between.
    state_->run([&] { done = state_->type(text); });
    return done;
}

bool LockCompositor::pointerTo(int x, int y)
{
    bool done = false;
    // The position is in the layout's units, counted from the leftmost output.
    state_->run([&] { done = state_->pointerTo(x, y); });
    return done;
}

bool LockCompositor::click(unsigned button)
{
    bool done = false;
    state_->run([&] { done = state_->click(button); });
    return done;
}

// Polls in the calling thread, so `condition` may itself use the compositor's methods. It is tried
// at least once, even with a limit of 0.
bool LockCompositor::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace lumen::test
