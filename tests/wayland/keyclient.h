// A Wayland client of the tests' own that stands for the user's other
// programs: one xdg-shell toplevel, shown in one colour, that counts the
// keys its keyboard receives (only a surface with the keyboard's focus
// receives any). It reads its events in a thread of its own,
// so that the compositor's events are taken while the test waits on
// something else.
#pragma once

#include "solidbuffer.h"
#include "xdg-shell-client-protocol.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace lumen::test {

class KeyClient {
public:
    // Connects to the socket `socket` (a path) and shows a toplevel of
    // `colour`; connected() says whether all of it could be had.
    KeyClient(const std::filesystem::path& socket, std::uint32_t colour)
        : display_(wl_display_connect(socket.c_str())), colour_(colour)
    {
        if (!display_)
            return;
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &registryListener, this);
        wl_display_roundtrip(display_);
        if (!compositor_ || !shm_ || !wmBase_ || !seat_)
            return;
        surface_ = wl_compositor_create_surface(compositor_);
        xdgSurface_ = xdg_wm_base_get_xdg_surface(wmBase_, surface_);
        xdg_surface_add_listener(xdgSurface_, &xdgSurfaceListener, this);
        toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
        xdg_toplevel_set_title(toplevel_, "keys");
        wl_surface_commit(surface_); // asks for the first configure
        if (wl_display_roundtrip(display_) < 0)
            return;
        stop_ = eventfd(0, EFD_CLOEXEC);
        reader_ = std::thread([this] { read(); });
    }
    ~KeyClient()
    {
        if (reader_.joinable()) {
            eventfd_write(stop_, 1);
            reader_.join();
        }
        if (stop_ >= 0)
            close(stop_);
        if (!display_)
            return;
        if (keyboard_)
            wl_keyboard_release(keyboard_);
        if (buffer_)
            wl_buffer_destroy(buffer_);
        if (toplevel_)
            xdg_toplevel_destroy(toplevel_);
        if (xdgSurface_)
            xdg_surface_destroy(xdgSurface_);
        if (surface_)
            wl_surface_destroy(surface_);
        if (seat_)
            wl_seat_release(seat_);
        if (wmBase_)
            xdg_wm_base_destroy(wmBase_);
        if (shm_)
            wl_shm_destroy(shm_);
        if (compositor_)
            wl_compositor_destroy(compositor_);
        wl_registry_destroy(registry_);
        wl_display_flush(display_);
        wl_display_disconnect(display_);
    }
    KeyClient(const KeyClient&) = delete;
    KeyClient& operator=(const KeyClient&) = delete;

    bool connected() const { return reader_.joinable(); }
    // How many keys were pressed on its toplevel since it connected.
    int keysPressed() const { return keysPressed_; }
    // Whether the connection still stands.
    bool alive() const { return !failed_; }

private:
    // Dispatches the compositor's events until the destructor says stop.
    void read()
    {
        const int fd = wl_display_get_fd(display_);
        for (;;) {
            while (wl_display_prepare_read(display_) != 0)
                if (wl_display_dispatch_pending(display_) < 0)
                    return fail();
            wl_display_flush(display_);
            pollfd fds[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 || fds[1].revents) {
                wl_display_cancel_read(display_);
                return;
            }
            if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0)
                return fail();
        }
    }
    void fail() { failed_ = true; }

    // A buffer of `width` × `height` pixels of the client's colour.
    void show(int width, int height)
    {
        wl_buffer* buffer = solidBuffer(shm_, width, height, colour_);
        if (!buffer)
            return;
        if (buffer_)
            wl_buffer_destroy(buffer_);
        buffer_ = buffer;
        wl_surface_attach(surface_, buffer_, 0, 0);
        wl_surface_damage_buffer(surface_, 0, 0, width, height);
    }

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
    {
        auto* self = static_cast<KeyClient*>(data);
        const std::string i = interface;
        if (i == wl_compositor_interface.name)
            self->compositor_ =
                static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
        else if (i == wl_shm_interface.name)
            self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        else if (i == xdg_wm_base_interface.name) {
            self->wmBase_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
            xdg_wm_base_add_listener(self->wmBase_, &wmBaseListener, self);
        } else if (i == wl_seat_interface.name && !self->seat_) {
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
            wl_seat_add_listener(self->seat_, &seatListener, self);
        }
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener registryListener = {global, globalRemove};

    // A keyboard comes and goes with the seat's capability: in a headless
    // compositor there is one only while wtype types.
    static void capabilities(void* data, wl_seat* seat, std::uint32_t caps)
    {
        auto* self = static_cast<KeyClient*>(data);
        const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
        if (keyboard && !self->keyboard_) {
            self->keyboard_ = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(self->keyboard_, &keyboardListener, self);
        } else if (!keyboard && self->keyboard_) {
            wl_keyboard_release(self->keyboard_);
            self->keyboard_ = nullptr;
        }
    }
    static void seatName(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener seatListener = {capabilities, seatName};

    static void ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
    static constexpr xdg_wm_base_listener wmBaseListener = {ping};

    // The toplevel takes whatever size the compositor gives it (sway tiles
    // it over the whole output).
    static void configure(void* data, xdg_surface* surface, std::uint32_t serial)
    {
        auto* self = static_cast<KeyClient*>(data);
        xdg_surface_ack_configure(surface, serial);
        if (!self->buffer_) {
            self->show(640, 480);
            wl_surface_commit(self->surface_);
        }
    }
    static constexpr xdg_surface_listener xdgSurfaceListener = {configure};

    static void keymap(void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t) { close(fd); }
    static void enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
    static void leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
    static void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state)
    {
        if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
            ++static_cast<KeyClient*>(data)->keysPressed_;
    }
    static void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                          std::uint32_t)
    {
    }
    static void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
    static constexpr wl_keyboard_listener keyboardListener = {keymap, enter, leave, key, modifiers, repeatInfo};

    wl_display* display_;
    std::uint32_t colour_;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    int stop_ = -1;
    std::thread reader_;
    std::atomic<int> keysPressed_ = 0;
    std::atomic<bool> failed_ = false;
};

} // namespace lumen::test
