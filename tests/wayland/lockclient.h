// A Wayland lock client of the tests' own (ext-session-lock-v1), to hold
// a compositor to the protocol and to take the session lock from another
// client.
#pragma once

#include "ext-session-lock-v1-client-protocol.h"
#include "solidbuffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lumen::test {

// A lock client made of the generated client code, driven a request at a
// time by a test in its own thread: it binds the compositor, shared memory,
// every output (by name), the seat's keyboard and pointer, and the lock
// manager.
class LockClient {
public:
    // The last configure heard for one lock surface, beside the objects it is for. Its address is
    // the listener's user data, so each record stays in its own allocation while `surfaces_`
    // grows.
    struct LockSurface {
        LockClient* client;
        wl_surface* surface = nullptr;
        ext_session_lock_surface_v1* lockSurface = nullptr;
        // The serial of the newest configure, which show() acks; 0 until one is heard.
        std::uint32_t serial = 0;
        int width = 0;
        int height = 0;
        // Lets a test tell that a further configure came, even one of the same size.
        int configures = 0;
    };

    // A failed connection leaves `display_` null and everything else unset; connected() then says
    // false.
    explicit LockClient(const std::filesystem::path& socket) : display_(wl_display_connect(socket.c_str()))
    {
        if (!display_)
            return;
        registry_ = own(wl_display_get_registry(display_));
        wl_registry_add_listener(registry_, &registryListener, this);
        // This first roundtrip brings the globals, and global() binds them as they come. What the
        // compositor answers to those binds comes after this sync, hence a second one.
        wl_display_roundtrip(display_);
        wl_display_roundtrip(display_); // the outputs' names, and the keymap
    }
    ~LockClient() { disconnect(); }

    // Ends the connection as a client that dies does: its objects are
    // freed on its own side only, with no request sent for them.
    void disconnect()
    {
        // Lets the destructor run after a test has already ended the connection itself.
        if (!display_)
            return;
        // The lock is not in `owned_`, because its two destroying requests free the proxy
        // themselves; here only a lock still standing is left to free.
        if (lock_)
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(lock_));
        lock_ = nullptr;
        // wl_proxy_destroy sends nothing. The proxies have to go before wl_display_disconnect
        // frees the display they belong to.
        for (wl_proxy* p : owned_)
            wl_proxy_destroy(p);
        owned_.clear();
        if (xkbState_)
            xkb_state_unref(xkbState_);
        if (keymap_)
            xkb_keymap_unref(keymap_);
        xkb_context_unref(xkb_);
        xkbState_ = nullptr;
        keymap_ = nullptr;
        xkb_ = nullptr;
        wl_display_disconnect(display_);
        display_ = nullptr;
    }

    // False after a failed connection, after disconnect(), or when the compositor lacks one of the
    // globals the tests need. Keyboard and pointer are made along with the seat, so they need no
    // test here.
    bool connected() const { return display_ && compositor_ && shm_ && manager_ && seat_; }
    // Whether the connection still stands after a roundtrip.
    bool roundtrip() { return wl_display_roundtrip(display_) >= 0; }
    // The code of the protocol error that ended the connection, -1 for
    // none. (The client knows no interface for it when the error was raised
    // on an object its request destroyed on the client's side.)
    long protocolError() const
    {
        // The error is known only once the client has read it, so a roundtrip has to come first. A
        // connection lost in another way, say a closed socket, gives -1 too.
        if (wl_display_get_error(display_) != EPROTO)
            return -1;
        const wl_interface* interface = nullptr;
        std::uint32_t id;
        return long(wl_display_get_protocol_error(display_, &interface, &id));
    }

    // Throws std::out_of_range for a name not heard yet. An output added later needs one roundtrip
    // for its global and another for its name.
    wl_output* output(const std::string& name) const { return outputs_.at(name); }
    bool hasOutput(const std::string& name) const { return outputs_.count(name) != 0; }

    // Asks for the session lock (one at a time).
    void lock()
    {
        // Only makes the object and queues the request; whether the answer is `locked` or
        // `finished` is heard in a later roundtrip.
        lock_ = ext_session_lock_manager_v1_lock(manager_);
        ext_session_lock_v1_add_listener(lock_, &lockListener, this);
    }
    // The lock's two ways to go: with the session unlocked, or only the
    // object destroyed (the answer to `finished`).
    void unlockAndDestroy()
    {
        // The request frees the proxy as well, so the pointer is cleared to keep disconnect() from
        // freeing it again.
        ext_session_lock_v1_unlock_and_destroy(lock_);
        lock_ = nullptr;
    }
    void destroyLock()
    {
        ext_session_lock_v1_destroy(lock_);
        lock_ = nullptr;
    }
    bool lockedHeard() const { return locked_; }
    bool finishedHeard() const { return finished_; }

    wl_surface* surface() { return own(wl_compositor_create_surface(compositor_)); }

    // With no `surface` given it makes a fresh one; a test passes its own to try one that has a
    // role or a buffer already. The pointer returned holds until the LockClient is destroyed, even
    // past disconnect().
    LockSurface* lockSurface(const std::string& output, wl_surface* surface = nullptr)
    {
        auto ls = std::make_unique<LockSurface>();
        ls->client = this;
        ls->surface = surface ? surface : this->surface();
        ls->lockSurface = own(ext_session_lock_v1_get_lock_surface(lock_, ls->surface, this->output(output)));
        // Moving the unique_ptr into the vector below leaves the record where it is, so this
        // pointer stays right.
        ext_session_lock_surface_v1_add_listener(ls->lockSurface, &lockSurfaceListener, ls.get());
        surfaces_.push_back(std::move(ls));
        return surfaces_.back().get();
    }

    // Attaches a buffer of `width` × `height` pixels all of `colour`.
    void attach(wl_surface* surface, int width, int height, std::uint32_t colour, int scale = 1)
    {
        // `width` and `height` are buffer pixels, already multiplied by the scale. ASSERT_NE
        // returns from the function it stands in, which must therefore return void.
        wl_buffer* buffer = solidBuffer(shm_, width, height, colour);
        ASSERT_NE(buffer, nullptr);
        own(buffer);
        wl_surface_attach(surface, buffer, 0, 0);
        // A new surface has scale 1 already, so the request goes out only for another one.
        if (scale != 1)
            wl_surface_set_buffer_scale(surface, scale);
        // Damage in buffer pixels needs wl_compositor version 4, the version global() binds.
        wl_surface_damage_buffer(surface, 0, 0, width, height);
    }

    // The usual answer to a configure: ack it, and commit a buffer of its size.
    void show(LockSurface* ls, std::uint32_t colour, int scale = 1)
    {
        // The ack has to go before the commit, which is measured against the configure acked last.
        // For a configure of 960 × 540 at scale 2 the buffer is 1920 × 1080. At least one
        // configure must have been heard.
        ext_session_lock_surface_v1_ack_configure(ls->lockSurface, ls->serial);
        attach(ls->surface, ls->width * scale, ls->height * scale, colour, scale);
        wl_surface_commit(ls->surface);
    }

    // What the keyboard typed, by the keymap the compositor sent; and where
    // the keyboard and the pointer are.
    std::string typed;
    // Null while no surface of this client has the focus; compare them with a LockSurface's
    // `surface`.
    wl_surface* keyboardFocus = nullptr;
    wl_surface* pointerFocus = nullptr;
    // Whole surface-local units; -1 until the pointer first enters. A leave keeps the last
    // position.
    int pointerX = -1;
    int pointerY = -1;
    std::vector<std::uint32_t> buttonsPressed;

private:
    // Keeps `proxy` to be freed when the connection ends.
    template <class Proxy>
    Proxy* own(Proxy* proxy)
    {
        // The protocol's object types are all wl_proxy underneath, which is what makes one list
        // for them possible.
        owned_.push_back(reinterpret_cast<wl_proxy*>(proxy));
        return proxy;
    }

    // Runs for each global announced, in the constructor's roundtrips and later ones alike; an
    // interface not named here is passed over.
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        auto* self = static_cast<LockClient*>(data);
        // A std::string makes the comparisons below compare text and not addresses.
        std::string i = interface;
        if (i == wl_compositor_interface.name)
            self->compositor_ =
                self->own(static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4)));
        else if (i == wl_shm_interface.name)
            self->shm_ = self->own(static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1)));
        else if (i == ext_session_lock_manager_v1_interface.name)
            self->manager_ = self->own(static_cast<ext_session_lock_manager_v1*>(
                wl_registry_bind(registry, name, &ext_session_lock_manager_v1_interface, 1)));
        else if (i == wl_output_interface.name) {
            // The name event came with version 4. An output offered at a lower version is bound
            // all the same, but never gets into `outputs_`.
            auto* output = self->own(static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u))));
            wl_output_add_listener(output, &outputListener, self);
        } else if (i == wl_seat_interface.name) {
            self->seat_ = self->own(static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 7)));
            // Keyboard and pointer are asked for without waiting for the seat's capabilities, so
            // that the constructor's second roundtrip already brings the keymap.
            self->keyboard_ = self->own(wl_seat_get_keyboard(self->seat_));
            wl_keyboard_add_listener(self->keyboard_, &keyboardListener, self);
            self->pointer_ = self->own(wl_seat_get_pointer(self->seat_));
            wl_pointer_add_listener(self->pointer_, &pointerListener, self);
        }
    }
    // A removed output stays in `outputs_`, so a test can still ask for a lock surface on it.
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener registryListener = {global, globalRemove};

    static void outputName(void* data, wl_output* output, const char* name)
    {
        static_cast<LockClient*>(data)->outputs_[name] = output;
    }
    // The events of no interest need handlers all the same: libwayland aborts when an event
    // arrives whose listener entry is null.
    static void geometry(void*, wl_output*, int, int, int, int, int, const char*, const char*, int) {}
    static void mode(void*, wl_output*, std::uint32_t, int, int, int) {}
    static void done(void*, wl_output*) {}
    static void scale(void*, wl_output*, int) {}
    static void description(void*, wl_output*, const char*) {}
    // The entries stand in the order of the protocol's events, by which libwayland picks them.
    static constexpr wl_output_listener outputListener = {geometry, mode, done, scale, outputName, description};

    static void locked(void* data, ext_session_lock_v1*) { static_cast<LockClient*>(data)->locked_ = true; }
    static void finished(void* data, ext_session_lock_v1*) { static_cast<LockClient*>(data)->finished_ = true; }
    static constexpr ext_session_lock_v1_listener lockListener = {locked, finished};

    // Only records the configure. The ack is left to the test, so that it can also leave it out or
    // commit too early.
    static void configure(void* data, ext_session_lock_surface_v1*, std::uint32_t serial, std::uint32_t width,
                          std::uint32_t height)
    {
        auto* ls = static_cast<LockSurface*>(data);
        ls->serial = serial;
        ls->width = int(width);
        ls->height = int(height);
        ++ls->configures;
    }
    static constexpr ext_session_lock_surface_v1_listener lockSurfaceListener = {configure};

    static void keymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size)
    {
        auto* self = static_cast<LockClient*>(data);
        // MAP_PRIVATE is what wl_seat asks for from version 7 on.
        void* text = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)
                                                                 : MAP_FAILED;
        // The descriptor is this client's own to close, whatever the format; the mapping lives on
        // without it.
        close(fd);
        if (text == MAP_FAILED)
            return;
        self->xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        // Parses up to a terminating NUL, which the compositor counts in `size`.
        self->keymap_ = xkb_keymap_new_from_string(self->xkb_, static_cast<const char*>(text),
                                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
        munmap(text, size);
        if (self->keymap_)
            self->xkbState_ = xkb_state_new(self->keymap_);
    }
    static void keyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*)
    {
        static_cast<LockClient*>(data)->keyboardFocus = surface;
    }
    static void keyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*)
    {
        static_cast<LockClient*>(data)->keyboardFocus = nullptr;
    }
    // Key codes come as evdev's, and xkb's are 8 higher: KEY_A is 30 and becomes 38. A key with no
    // character leaves `text` empty and adds nothing; Enter adds "\r". Shift counts through
    // modifiers(), not through its own key event.
    static void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state)
    {
        auto* self = static_cast<LockClient*>(data);
        if (!self->xkbState_ || state != WL_KEYBOARD_KEY_STATE_PRESSED)
            return;
        char text[8] = {};
        xkb_state_key_get_utf8(self->xkbState_, key + 8, text, sizeof text);
        self->typed += text;
    }
    static void modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                          std::uint32_t locked, std::uint32_t group)
    {
        auto* self = static_cast<LockClient*>(data);
        // The group goes in as the locked layout, with the depressed and latched layouts at 0.
        if (self->xkbState_)
            xkb_state_update_mask(self->xkbState_, depressed, latched, locked, 0, 0, group);
    }
    static void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
    static constexpr wl_keyboard_listener keyboardListener = {keymap, keyboardEnter, keyboardLeave, key, modifiers,
                                                              repeatInfo};

    static void pointerEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
    {
        auto* self = static_cast<LockClient*>(data);
        self->pointerFocus = surface;
        self->pointerX = wl_fixed_to_int(x);
        self->pointerY = wl_fixed_to_int(y);
    }
    static void pointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*)
    {
        static_cast<LockClient*>(data)->pointerFocus = nullptr;
    }
    static void motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
    {
        auto* self = static_cast<LockClient*>(data);
        self->pointerX = wl_fixed_to_int(x);
        self->pointerY = wl_fixed_to_int(y);
    }
    static void button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state)
    {
        if (state == WL_POINTER_BUTTON_STATE_PRESSED)
            static_cast<LockClient*>(data)->buttonsPressed.push_back(button);
    }
    static void axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
    static void frame(void*, wl_pointer*) {}
    static void axisSource(void*, wl_pointer*, std::uint32_t) {}
    static void axisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
    static void axisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
    static void axisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
    // In the protocol's order too. A seat bound at version 7 sends no axis_value120; its handler
    // only fills the entry.
    static constexpr wl_pointer_listener pointerListener = {pointerEnter, pointerLeave, motion,   button,
                                                            axis,         frame,        axisSource, axisStop,
                                                            axisDiscrete, axisValue120};

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    ext_session_lock_manager_v1* manager_ = nullptr;
    ext_session_lock_v1* lock_ = nullptr;
    std::map<std::string, wl_output*> outputs_;
    std::vector<std::unique_ptr<LockSurface>> surfaces_;
    std::vector<wl_proxy*> owned_; // every object but the lock
    // Once heard, both stay set, also after the lock object is gone.
    bool locked_ = false;
    bool finished_ = false;
    // These three stay null when no usable keymap came; key() then types nothing, while the focus
    // is still followed.
    xkb_context* xkb_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* xkbState_ = nullptr;
};

} // namespace lumen::test
