#include "display/x11screen.h"

#include "display/x11blanking.h"
#include "display/x11colormap.h"
#include "display/x11cursor.h"
#include "display/x11focus.h"
#include "display/x11grab.h"
#include "display/x11host.h"
#include "display/x11keyboard.h"
#include "display/x11monitors.h"
#include "display/x11pixelformat.h"
#include "display/x11reply.h"
#include "display/x11stack.h"
#include "display/x11upload.h"
#include "display/x11wayland.h"
#include "display/x11wmhints.h"

#include <xcb/bigreq.h>
#include <xcb/randr.h>
#include <xcb/screensaver.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
// The XKB protocol header names a structure member after a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <poll.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

namespace lumen::display {

namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// ------------------------------------------------------------ pixel format

const xcb_visualtype_t* rootVisual(const xcb_screen_t& screen)
{
    for (auto depth = xcb_screen_allowed_depths_iterator(&screen); depth.rem; xcb_depth_next(&depth))
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual))
            if (visual.data->visual_id == screen.root_visual)
                return visual.data;
    return nullptr;
}

const xcb_format_t* pixmapFormat(const xcb_setup_t* setup, std::uint8_t depth)
{
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format))
        if (format.data->depth == depth)
            return format.data;
    return nullptr;
}

// A screen of 8 bits per pixel shows the system palette's entries through
// a colormap of the program's own, so it must let a colormap's 256 cells
// be set (PseudoColor), and keep each pixel in a byte.
std::optional<std::string> unsupportedPaletteFormat(const xcb_setup_t* setup, const xcb_screen_t& screen)
{
    const xcb_visualtype_t* visual = rootVisual(screen);
    if (!visual || visual->_class != XCB_VISUAL_CLASS_PSEUDO_COLOR || visual->colormap_entries < 256)
        return std::string("the screen has 8-bit colour but is not a 256-colour PseudoColor screen");
    const xcb_format_t* format = pixmapFormat(setup, screen.root_depth);
    if (!format || format->bits_per_pixel != 8 || format->scanline_pad != 32)
        return std::string("the screen does not keep 8-bit pixels in bytes");
    return std::nullopt;
}

// A true-colour screen of 15 or 16 bits gets the surfaces' colours
// converted to its own pixels, laid out as its visual's masks say; nullopt
// for a screen of any other depth, or one whose pixels cannot be made so.
std::optional<PackedPixelFormat> packedFormat(const xcb_setup_t* setup, const xcb_screen_t& screen)
{
    if (screen.root_depth != 15 && screen.root_depth != 16)
        return std::nullopt;
    const xcb_visualtype_t* visual = rootVisual(screen);
    const xcb_format_t* format = pixmapFormat(setup, screen.root_depth);
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || !format || format->bits_per_pixel != 16
        || format->scanline_pad != 32)
        return std::nullopt;
    return PackedPixelFormat::make({visual->red_mask, visual->green_mask, visual->blue_mask},
                                   setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST);
}

// On a true-colour screen of 24 or 32 bits surfaces are copied to the
// server word for word, so the screen has to keep pixels as 32-bit
// 0x00RRGGBB words in this machine's byte order.
std::optional<std::string> unsupportedFormat(const xcb_setup_t* setup, const xcb_screen_t& screen)
{
    if (screen.root_depth == 8)
        return unsupportedPaletteFormat(setup, screen);
    if (screen.root_depth == 15 || screen.root_depth == 16) {
        if (!packedFormat(setup, screen))
            return "the screen has " + std::to_string(screen.root_depth)
                + "-bit colour but is not a TrueColor screen of 16-bit pixels";
        return std::nullopt;
    }
    if (screen.root_depth != 24 && screen.root_depth != 32)
        return "the screen has " + std::to_string(screen.root_depth)
            + "-bit colour; an 8-bit PseudoColor or a 15-, 16-, 24- or 32-bit TrueColor screen is needed";
    const xcb_visualtype_t* visual = rootVisual(screen);
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xFF0000
        || visual->green_mask != 0x00FF00 || visual->blue_mask != 0x0000FF)
        return std::string("the screen is not an 8-bit-per-channel RGB TrueColor screen");
    const xcb_format_t* format = pixmapFormat(setup, screen.root_depth);
    if (!format || format->bits_per_pixel != 32 || format->scanline_pad != 32)
        return std::string("the screen does not keep pixels in 32-bit words");
    bool serverLittle = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    if (serverLittle != (std::endian::native == std::endian::little))
        return std::string("the screen keeps pixels in the other byte order");
    return std::nullopt;
}

std::string connectionFailure(int error)
{
    switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR: return "the display name is not valid";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the display has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
    default: return "no X server answers there";
    }
}

// What the screen's parts ask the server when they are made, sent before
// the keyboard reads its keymap, so that the answers come with the
// keyboard's instead of one round trip after another.
struct SetUpQuestions {
    ServerBlanking::Question blanking;
    std::optional<Monitors::Questions> monitors; // none inside a host window
};

bool coversScreen(const Rect& frame, const ScreenFormat& format)
{
    return frame.left <= 0 && frame.top <= 0 && frame.right >= format.width && frame.bottom >= format.height;
}

} // namespace

// ===================================================================== Impl

class X11Screen::Impl {
public:
    // `host`: the host window to show in, if any; `windowClass`: the
    // windows' value of WM_CLASS; `warn`: hears that a Wayland session
    // around the X server is not locked.
    Impl(Connection connection, const xcb_screen_t& screen, const HostWindow* host, Clock& clock,
         std::unique_ptr<Keyboard> keyboard, std::string where, std::string windowClass, WaylandSession wayland,
         std::unique_ptr<XwaylandQuery> xwayland, const SetUpQuestions& asked,
         std::function<void(const std::string&)> warn)
        : connection_(std::move(connection)), c_(connection_.get()), where_(std::move(where)), root_(screen.root),
          parent_(host ? host->id : screen.root), inHost_(host != nullptr), clock_(clock), atoms_(internAtoms(c_)),
          gc_(createGc()),
          cursors_(c_, root_), keyboard_(std::move(keyboard)),
          colormap_(screen.root_depth == 8 ? std::make_unique<Colormap>(c_, root_, screen.root_visual) : nullptr),
          uploader_(c_, gc_, screen.root_depth, {screen.width_in_pixels, screen.height_in_pixels},
                    packedFormat(xcb_get_setup(c_), screen)),
          grab_(c_, root_), blanking_(c_, asked.blanking),
          focus_(c_, root_, atoms_, clock_, [this](xcb_window_t xid) { return windows_.idOf(xid).has_value(); }),
          windows_(c_, parent_, inHost_ ? WindowStack::Parent::Host : WindowStack::Parent::Root, screen.root_visual,
                   colormap_ ? colormap_->id() : XCB_NONE, atoms_, uploader_, std::move(windowClass),
                   [this] { return cursor(); }),
          wayland_(wayland), xwayland_(std::move(xwayland)), warn_(std::move(warn))
    {
        // A 15-bit screen keeps its pixels in 16 bits and counts as a 16-bit
        // one: the platform's 16-bit pixels are 5-5-5 or 5-6-5 alike.
        format_.bitsPerPixel = screen.root_depth == 15 ? 16 : screen.root_depth;
        if (host) {
            // adoptHostWindow has asked for the host's events already.
            format_.width = host->size.width;
            format_.height = host->size.height;
        } else {
            monitors_.emplace(c_, root_, *asked.monitors);
            placeOnPrimary();
            // Root ConfigureNotify tells when the screen changes size (and
            // often when the monitors change); those of its children, and
            // their MapNotify, when another client's window may have come
            // over a topmost one; focus events on the root tell when the
            // server ends the keyboard grab; its properties, when a window
            // manager comes or goes.
            const std::uint32_t rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY
                | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &rootEvents);
            focus_.readWindowManager();
        }
        xcb_flush(c_);
    }

    ~Impl()
    {
        grab_.release();
        windows_.destroyAll();
        xcb_free_gc(c_, gc_);
        xcb_flush(c_);
    }

    ScreenFormat format() const { return format_; }
    void setPalette(const std::array<Pixel, 256>& colors)
    {
        if (colormap_)
            pendingColors_ = colors;
    }
    bool sharedMemory() { return uploader_.sharedMemory(); }

    bool connectionLost()
    {
        if (!lost_ && xcb_connection_has_error(c_))
            lost_ = true;
        return lost_;
    }

    std::optional<ScreenFailure> failure()
    {
        if (lockRefused_)
            return ScreenFailure{ScreenFailure::Kind::LockRefused, "cannot lock the screen of " + where_ + ": " +
                                                                       *lockRefused_};
        if (hostGone_)
            return ScreenFailure{ScreenFailure::Kind::DisplayLost, "the window " + windowName(parent_) +
                                                                       " it showed in on " + where_ + " went away"};
        if (connectionLost())
            return ScreenFailure{ScreenFailure::Kind::DisplayLost, "lost the connection to " + where_ +
                                                                       ": the display went away"};
        return std::nullopt;
    }

    void present(std::span<const ScreenWindow> stack, std::span<const Damage> damage)
    {
        if (connectionLost() || lockRefused_)
            return;
        // The lock comes before what it covers: without both grabs nothing
        // of the full-screen window is shown.
        std::optional<std::uint32_t> locker = lockingWindow(stack);
        if (locker && !grab_.locked()) {
            if (xwayland_)
                wayland_.xwayland = std::exchange(xwayland_, nullptr)->isXwayland();
            std::optional<std::string> why = wayland_.lockRefusal();
            if (!why)
                why = grab_.take(cursor());
            if (why) {
                lockRefused_ = *why;
                xcb_flush(c_);
                return;
            }
            blanking_.suspend();
            warnOfWaylandSession();
        }
        lockWindow_ = locker;
        presented_.assign(stack.begin(), stack.end());
        show(damage);
        if (!locker && grab_.locked()) {
            grab_.release();
            blanking_.resume();
        }
        xcb_flush(c_);
    }

    std::optional<InputEvent> waitForInput(std::optional<Tick> deadline)
    {
        for (;;) {
            if (connectionLost())
                return std::nullopt;
            handlePendingEvents();
            if (grab_.locked() && !grab_.held())
                grab_.retake(cursor());
            if (!input_.empty()) {
                InputEvent event = input_.front();
                input_.pop_front();
                // The platform answers the desktop's choice with a present,
                // and a press too, after which the keyboard is to be with
                // the window it leaves active.
                if (event.kind == InputEvent::Kind::Activate)
                    focus_.answerNextPresent();
                if (event.kind == InputEvent::Kind::ButtonDown && !pressTimes_.empty()) {
                    focus_.pressed(pressTimes_.front());
                    pressTimes_.pop_front();
                }
                return event;
            }
            if (connectionLost())
                return std::nullopt;
            int timeout = -1;
            if (deadline) {
                Tick now = clock_.now();
                if (now >= *deadline)
                    return std::nullopt;
                timeout = int(std::min<Tick>(*deadline - now, INT_MAX));
            }
            // A lost grab is tried again until it is back.
            if (grab_.locked() && !grab_.held())
                timeout = timeout < 0 ? int(regrabInterval.count()) : std::min(timeout, int(regrabInterval.count()));
            if (!sleepOnConnection(timeout))
                return std::nullopt;
        }
    }

    void setCursor(const CursorImage* image)
    {
        xcb_cursor_t made = cursors_.cursorFor(image);
        if (made == cursor_)
            return;
        cursor_ = made;
        windows_.setCursor(cursor_);
        grab_.setCursor(cursor_);
        xcb_flush(c_);
    }

    // Inside a host window the pointer is the host's to move.
    void movePointer(Point to)
    {
        if (inHost_)
            return;
        xcb_warp_pointer(c_, XCB_NONE, root_, 0, 0, 0, 0, std::int16_t(origin_.x + to.x),
                         std::int16_t(origin_.y + to.y));
        xcb_flush(c_);
    }

private:
    xcb_gcontext_t createGc()
    {
        xcb_gcontext_t gc = xcb_generate_id(c_);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(c_, gc, root_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        return gc;
    }

    // Said once, at the first lock.
    void warnOfWaylandSession()
    {
        if (std::optional<std::string> line = wayland_.lockWarning(where_); line && warn_ && !warned_) {
            warned_ = true;
            warn_(*line);
        }
    }

    // Until the program sets one, the windows show the root window's cursor.
    xcb_cursor_t cursor() const { return cursor_; }

    // The window the screen is locked for: a topmost window that covers
    // the screen takes the lock, and keeps it for as long as it is shown,
    // whatever becomes of the screen's size meanwhile (a screen that grew
    // under it is covered, not unlocked). Inside a host window nothing is a
    // lock.
    std::optional<std::uint32_t> lockingWindow(std::span<const ScreenWindow> stack) const
    {
        if (inHost_)
            return std::nullopt;
        auto shown = [&](std::uint32_t id) {
            return std::any_of(stack.begin(), stack.end(), [id](const ScreenWindow& w) { return w.id == id; });
        };
        if (grab_.locked() && lockWindow_ && shown(*lockWindow_))
            return lockWindow_;
        auto covering = std::find_if(stack.begin(), stack.end(), [this](const ScreenWindow& w) {
            return w.topmost && coversScreen(w.frame, format_);
        });
        return covering == stack.end() ? std::nullopt : std::optional<std::uint32_t>(covering->id);
    }

    // ------------------------------------------------------ where it shows

    // Shows the stack last presented as the X server is to show it: frames
    // in the parent's coordinates and, while locked, covers over every part
    // of the root that the locking window does not show, beneath the
    // program's topmost windows.
    void show(std::span<const Damage> damage)
    {
        shown_.clear();
        for (ScreenWindow window : presented_) {
            window.frame = window.frame.offset(origin_.x, origin_.y);
            shown_.push_back(std::move(window));
        }
        if (lockWindow_ && monitors_) {
            auto locker = std::find_if(shown_.begin(), shown_.end(),
                                       [this](const ScreenWindow& w) { return w.id == *lockWindow_; });
            std::vector<ScreenWindow> covers = monitors_->covers(locker != shown_.end() ? locker->frame : Rect{});
            auto beneathTopmost =
                std::find_if(shown_.begin(), shown_.end(), [](const ScreenWindow& w) { return !w.topmost; });
            shown_.insert(beneathTopmost, covers.begin(), covers.end());
        }
        windows_.arrange(shown_);
        // Inside a host window the keyboard stays where the host has it.
        if (!inHost_)
            focus_.follow(windows_.focusTarget(shown_));
        // New colours and the pixels drawn in them reach the server while
        // it serves no other client, so that nothing (a screenshot, another
        // client's drawing) sees the old pixels in the new colours.
        bool recolour = colormap_ && pendingColors_;
        if (recolour) {
            xcb_grab_server(c_);
            colormap_->store(*std::exchange(pendingColors_, std::nullopt));
            colormap_->install();
        }
        windows_.drawChanged(shown_, damage);
        uploader_.finish();
        if (recolour)
            xcb_ungrab_server(c_);
        windows_.destroyLeftOut();
    }

    // The platform's screen is the primary monitor; whether its size is
    // another than before.
    bool placeOnPrimary()
    {
        const Rect& primary = monitors_->primary();
        origin_ = primary.origin();
        bool resized = format_.width != primary.width() || format_.height != primary.height();
        format_.width = primary.width();
        format_.height = primary.height();
        return resized;
    }

    // The monitors or the root window may have changed: at once, before the
    // platform hears of it, the windows follow the primary monitor and,
    // while locked, what the locking window does not show is covered; the
    // platform is then told when the screen's size changed, to fit its
    // windows to it.
    void monitorsChanged()
    {
        if (!monitors_->reread())
            return;
        bool resized = placeOnPrimary();
        show({});
        if (resized)
            screenResized();
    }

    // The host window is the screen: its size is the screen's.
    void hostResized(int width, int height)
    {
        if (width == format_.width && height == format_.height)
            return;
        format_.width = width;
        format_.height = height;
        screenResized();
    }

    void screenResized()
    {
        InputEvent resized;
        resized.kind = InputEvent::Kind::ScreenResized;
        resized.time = clock_.now();
        input_.push_back(resized);
    }

    Point toPlatform(int x, int y) const { return {x - origin_.x, y - origin_.y}; }

    // The platform is told where the desktop put one of its windows.
    void desktopMoved(const WindowStack::Moved& moved)
    {
        InputEvent event;
        event.kind = InputEvent::Kind::Moved;
        event.window = moved.id;
        event.position = toPlatform(moved.origin.x, moved.origin.y);
        event.time = clock_.now();
        input_.push_back(event);
    }

    // ------------------------------------------------------------ events

    void handlePendingEvents()
    {
        while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c_)})
            handle(*event);
        uploader_.finish();
        xcb_flush(c_);
    }

    // Sleeps until the server sends something or `timeout` ms (-1: no end)
    // have passed; false when the time ran out.
    bool sleepOnConnection(int timeout)
    {
        pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
        int ready = poll(&fd, 1, timeout);
        if (ready < 0 && errno != EINTR)
            lost_ = true;
        return ready != 0;
    }

    // Any client may send any event to any window (SendEvent, which sets
    // the high bit of its type): such an event is that client's claim, not
    // the server's report. Only two kinds mean something when sent: a
    // window manager's word of where it put a window (ConfigureNotify, as
    // the window manager conventions have it) and client messages
    // (WM_DELETE_WINDOW, WM_TAKE_FOCUS), which are always sent. Keys,
    // buttons, motion, focus and everything else the server reports itself
    // are never taken from another client, for any of the program's windows:
    // a key sent to the saver's window neither wakes it nor types into its
    // prompt, and one sent to a dialog types nothing there either.
    static bool takenWhenSent(std::uint8_t type)
    {
        return type == XCB_CONFIGURE_NOTIFY || type == XCB_CLIENT_MESSAGE;
    }

    void handle(const xcb_generic_event_t& event)
    {
        std::uint8_t type = event.response_type & 0x7F;
        bool sent = (event.response_type & 0x80) != 0;
        if (sent && !takenWhenSent(type))
            return;
        switch (type) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
            focus_.userActed(e.time);
            input_.push_back(keyboard_->translate(e, type == XCB_KEY_PRESS, clock_.now()));
            input_.back().position = toPlatform(e.root_x, e.root_y);
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            handleButton(reinterpret_cast<const xcb_button_press_event_t&>(event), type == XCB_BUTTON_PRESS);
            break;
        case XCB_MOTION_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
            input_.push_back(pointerEvent(InputEvent::Kind::Motion, e.root_x, e.root_y, e.state));
            break;
        }
        case XCB_EXPOSE:
            windows_.exposed(reinterpret_cast<const xcb_expose_event_t&>(event));
            break;
        case XCB_VISIBILITY_NOTIFY:
            windows_.visibilityChanged(reinterpret_cast<const xcb_visibility_notify_event_t&>(event));
            break;
        case XCB_CLIENT_MESSAGE: {
            const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
            if (e.type == atoms_.wmProtocols && e.format == 32 && e.data.data32[0] == atoms_.wmDeleteWindow)
                if (auto id = windows_.idOf(e.window)) {
                    InputEvent close;
                    close.kind = InputEvent::Kind::CloseRequest;
                    close.window = *id;
                    close.time = clock_.now();
                    input_.push_back(close);
                }
            if (e.type == atoms_.wmProtocols && e.format == 32 && e.data.data32[0] == atoms_.wmTakeFocus && !inHost_
                && windows_.idOf(e.window))
                if (auto chosen = focus_.takeFocus(e.window, e.data.data32[1]))
                    desktopChose(*chosen);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (e.window == parent_ && inHost_) {
                if (!sent)
                    hostResized(e.width, e.height);
            } else if (e.window == parent_) {
                monitorsChanged();
            } else if (e.event == parent_) {
                windows_.otherWindowChanged(e.window);
            } else {
                if (!inHost_)
                    if (std::optional<WindowStack::Moved> moved = windows_.movedByDesktop(e))
                        desktopMoved(*moved);
                windows_.defend(type, event);
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (e.event == parent_)
                windows_.otherWindowChanged(e.window);
            else if (e.event == e.window && windows_.noticeShown(e.window, true) && !inHost_)
                focus_.shown(e.window);
            break;
        }
        case XCB_UNMAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_DESTROY_NOTIFY: {
            // The parent hears of these too; the window's own report counts.
            const auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
            if (inHost_ && type == XCB_DESTROY_NOTIFY && e.window == parent_)
                hostGone_ = lost_ = true;
            else if (e.event != parent_)
                windows_.defend(type, event);
            if (type == XCB_UNMAP_NOTIFY && e.event == e.window)
                windows_.noticeShown(e.window, false);
            if (type == XCB_DESTROY_NOTIFY && e.event == e.window)
                focus_.gone(e.window);
            break;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
            if (e.event == root_)
                grab_.noticeFocusEvent(e.mode);
            else if (!inHost_ && windows_.idOf(e.event))
                if (auto chosen = focus_.focusEvent(e, event.full_sequence, type == XCB_FOCUS_IN))
                    desktopChose(*chosen);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (e.window == root_ && !inHost_ && focus_.watches(e.atom))
                focus_.readWindowManager();
            break;
        }
        default:
            // Core MappingNotify needs nothing: the XKB events carry the
            // same news to the keyboard. Errors about windows already
            // destroyed need nothing either.
            if (monitors_ && monitors_->owns(event))
                monitorsChanged();
            else if (keyboard_->owns(event))
                keyboard_->handle(event);
            break;
        }
    }

    void handleButton(const xcb_button_press_event_t& e, bool press)
    {
        focus_.userActed(e.time);
        // Buttons 4 to 7 are the wheels.
        static constexpr std::optional<MouseButton> buttons[] = {std::nullopt, MouseButton::Left,
                                                                 MouseButton::Middle, MouseButton::Right};
        if (e.detail >= std::size(buttons) || !buttons[e.detail])
            return;
        InputEvent event = pointerEvent(press ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp, e.root_x,
                                        e.root_y, e.state);
        event.button = *buttons[e.detail];
        input_.push_back(event);
        if (press)
            pressTimes_.push_back(e.time);
    }

    // The desktop gave the keyboard to one of the program's windows, or to
    // another client's (XCB_NONE): the platform is told, once for each
    // choice in a row. While the screen is locked the keyboard stays.
    void desktopChose(xcb_window_t xid)
    {
        if (xid == XCB_NONE) {
            if (grab_.locked())
                return;
            InputEvent left;
            left.kind = InputEvent::Kind::Deactivate;
            left.time = clock_.now();
            input_.push_back(left);
            return;
        }
        std::optional<std::uint32_t> id = windows_.idOf(xid);
        if (!id)
            return;
        if (!input_.empty() && input_.back().kind == InputEvent::Kind::Activate && input_.back().window == *id)
            return;
        InputEvent activate;
        activate.kind = InputEvent::Kind::Activate;
        activate.window = *id;
        activate.time = clock_.now();
        input_.push_back(activate);
    }

    InputEvent pointerEvent(InputEvent::Kind kind, int x, int y, std::uint16_t state) const
    {
        InputEvent event;
        event.kind = kind;
        event.position = toPlatform(x, y);
        event.modifiers = modifiersOf(state);
        event.time = clock_.now();
        return event;
    }

    // How often a lost grab is tried again while the lock is on.
    static constexpr std::chrono::milliseconds regrabInterval{100};

    Connection connection_;
    xcb_connection_t* c_;
    std::string where_; // "the X display :0", for messages
    xcb_window_t root_;
    xcb_window_t parent_; // of the program's windows: the root or the host window
    bool inHost_;
    Clock& clock_;
    Atoms atoms_;
    xcb_gcontext_t gc_;
    CursorCache cursors_;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<Colormap> colormap_; // on a screen of 8 bits per pixel
    std::optional<std::array<Pixel, 256>> pendingColors_; // shown with the next present
    PixelUploader uploader_;
    InputGrab grab_;
    ServerBlanking blanking_;
    DesktopFocus focus_;
    ScreenFormat format_;
    std::optional<Monitors> monitors_; // none inside a host window
    std::optional<std::uint32_t> lockWindow_; // the ScreenWindow id the screen is locked for
    Point origin_;                     // of the platform's coordinates, in the parent's
    // The stack last presented, in platform coordinates; its surfaces live
    // until the next present, as the window stack's copies assume.
    std::vector<ScreenWindow> presented_;
    std::vector<ScreenWindow> shown_;     // scratch: the stack as the server is to show it
    WindowStack windows_;
    std::deque<InputEvent> input_;
    std::deque<xcb_timestamp_t> pressTimes_; // the server's times of the ButtonDown events in input_
    xcb_cursor_t cursor_ = XCB_NONE;
    bool lost_ = false;
    bool hostGone_ = false;
    std::optional<std::string> lockRefused_; // why the lock could not be taken
    WaylandSession wayland_;
    // Whether the server is Xwayland, answered by the first lock (the
    // answers have come by then with those of the set-up's requests).
    std::unique_ptr<XwaylandQuery> xwayland_;
    std::function<void(const std::string&)> warn_;
    bool warned_ = false;
};

// ================================================================ X11Screen

std::unique_ptr<X11Screen> X11Screen::open(const Options& options, Clock& clock, std::string* error)
{
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    const char* displayName = options.displayName;
    const char* shownName = displayName ? displayName : std::getenv("DISPLAY");
    std::string where = shownName ? std::string("the X display ") + shownName : std::string("an X display ($DISPLAY is not set)");

    int screenNumber = 0;
    Connection connection(xcb_connect(displayName, &screenNumber));
    if (int failure = xcb_connection_has_error(connection.get())) {
        reason = "cannot connect to " + where + ": " + connectionFailure(failure);
        return nullptr;
    }
    // Every extension the screen uses is asked about at once, with the
    // XWAYLAND one below, so that all of them are answered in one round trip.
    for (xcb_extension_t* extension : {&xcb_big_requests_id, &xcb_xkb_id, &xcb_randr_id, &xcb_shm_id,
                                       &xcb_screensaver_id})
        xcb_prefetch_extension_data(connection.get(), extension);
    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        reason = "cannot use " + where + ": it has no such screen";
        return nullptr;
    }
    std::optional<HostWindow> host;
    if (options.hostWindow) {
        auto adopted = adoptHostWindow(connection.get(), *options.hostWindow);
        if (const std::string* why = std::get_if<std::string>(&adopted)) {
            reason = "cannot use " + where + ": " + *why;
            return nullptr;
        }
        host = std::get<HostWindow>(adopted);
    }
    const xcb_screen_t& screen = host ? *host->screen : *screens.data;
    auto xwayland = std::make_unique<XwaylandQuery>(connection.get(), screen.root);
    // Waits for those answers; then the larger requests are switched on and
    // RandR asked for its outputs without waiting, answered together with
    // the keyboard's questions.
    xcb_prefetch_maximum_request_length(connection.get());
    xwayland->askOutputs();
    if (auto unsupported = unsupportedFormat(setup, screen)) {
        reason = "cannot use " + where + ": " + *unsupported;
        return nullptr;
    }
    SetUpQuestions asked;
    asked.blanking = ServerBlanking::ask(connection.get());
    if (!host)
        asked.monitors = Monitors::ask(connection.get(), screen.root);
    std::string keyboardFailure;
    auto keyboard = Keyboard::create(connection.get(), &keyboardFailure);
    if (!keyboard) {
        reason = "cannot use " + where + ": " + keyboardFailure;
        return nullptr;
    }
    // The outputs' names are asked for now and read at the first lock.
    xwayland->askNames();
    WaylandSession wayland{options.waylandSession, false, options.lockInWaylandSession};
    return std::unique_ptr<X11Screen>(new X11Screen(std::make_unique<Impl>(
        std::move(connection), screen, host ? &*host : nullptr, clock, std::move(keyboard), where,
        windowClassValue(options.windowInstance, options.windowClass), wayland, std::move(xwayland), asked, options.warn)));
}

X11Screen::X11Screen(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Screen::~X11Screen() = default;

ScreenFormat X11Screen::format() const { return impl_->format(); }

void X11Screen::setPalette(const std::array<Pixel, 256>& colors) { impl_->setPalette(colors); }

void X11Screen::present(std::span<const ScreenWindow> stack, std::span<const Damage> damage)
{
    impl_->present(stack, damage);
}

std::optional<InputEvent> X11Screen::waitForInput(std::optional<Tick> deadline)
{
    return impl_->waitForInput(deadline);
}

void X11Screen::setCursor(const CursorImage* image) { impl_->setCursor(image); }
void X11Screen::movePointer(Point to) { impl_->movePointer(to); }
bool X11Screen::connectionLost() const { return impl_->connectionLost(); }
std::optional<ScreenFailure> X11Screen::failure() const { return impl_->failure(); }
bool X11Screen::usesSharedMemory() const { return impl_->sharedMemory(); }

} // namespace lumen::display
