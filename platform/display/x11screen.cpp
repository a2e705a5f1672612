#include "display/x11screen.h"

#include "display/x11grab.h"
#include "display/x11keys.h"
#include "display/x11reply.h"
#include "kernel/codepage.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>
// The XKB protocol header names a structure member after a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

namespace lumen::display {

namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

constexpr std::uint32_t windowEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS
    | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
    | XCB_EVENT_MASK_POINTER_MOTION;
// A topmost window also hears when another client's window comes over it,
// and when another client unmaps, moves, resizes, restacks, reparents or
// destroys it, so that it can undo that at once.
constexpr std::uint32_t topmostWindowEvents =
    windowEvents | XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

constexpr std::size_t bytesPerPixel = sizeof(Pixel);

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

// Surfaces are copied to the server word for word, so the screen has to
// keep pixels as 32-bit 0x00RRGGBB words in this machine's byte order.
std::optional<std::string> unsupportedFormat(const xcb_setup_t* setup, const xcb_screen_t& screen)
{
    if (screen.root_depth != 24 && screen.root_depth != 32)
        return "the screen has " + std::to_string(screen.root_depth)
            + "-bit colour; a 24- or 32-bit TrueColor screen is needed";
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

// ------------------------------------------------------------------ atoms

struct Atoms {
    xcb_atom_t motifWmHints = XCB_ATOM_NONE;
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowType = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowTypeDialog = XCB_ATOM_NONE;
    xcb_atom_t wmProtocols = XCB_ATOM_NONE;
    xcb_atom_t wmDeleteWindow = XCB_ATOM_NONE;
};

Atoms internAtoms(xcb_connection_t* c)
{
    constexpr const char* names[] = {"_MOTIF_WM_HINTS", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_WINDOW_TYPE",
                                     "_NET_WM_WINDOW_TYPE_DIALOG", "WM_PROTOCOLS", "WM_DELETE_WINDOW"};
    constexpr std::size_t count = std::size(names);
    xcb_intern_atom_cookie_t cookies[count];
    for (std::size_t i = 0; i < count; ++i)
        cookies[i] = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(names[i])), names[i]);
    xcb_atom_t atoms[count];
    for (std::size_t i = 0; i < count; ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6]};
}

// ---------------------------------------------------------- text of titles

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string utf8FromAnsi(std::string_view text)
{
    std::string out;
    for (char32_t c : kernel::ansiToUnicode(text))
        appendUtf8(out, c);
    return out;
}

// WM_NAME is Latin-1: the few code page 1252 characters it lacks become '?'.
std::string latin1FromAnsi(std::string_view text)
{
    std::string out;
    for (char32_t c : kernel::ansiToUnicode(text))
        out += c <= 0xFF ? char(c) : '?';
    return out;
}

// ---------------------------------------------------------- shared memory

// A System V shared memory segment that the X server has attached too.
class SharedSegment {
public:
    // nullptr when there is no memory to share with the server (a remote
    // server, or one that refuses the segment).
    static std::unique_ptr<SharedSegment> create(xcb_connection_t* c, std::size_t bytes)
    {
        int shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shmid < 0)
            return nullptr;
        void* address = shmat(shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(shmid, IPC_RMID, nullptr);
            return nullptr;
        }
        xcb_shm_seg_t id = xcb_generate_id(c);
        Reply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_checked(c, id, shmid, 0)));
        // Marked for removal now, the segment goes once both sides detach,
        // however the program ends.
        shmctl(shmid, IPC_RMID, nullptr);
        if (error || xcb_connection_has_error(c)) {
            shmdt(address);
            return nullptr;
        }
        return std::unique_ptr<SharedSegment>(new SharedSegment(c, id, static_cast<std::uint8_t*>(address), bytes));
    }

    ~SharedSegment()
    {
        xcb_shm_detach(c_, id_);
        shmdt(data_);
    }
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    xcb_shm_seg_t id() const { return id_; }
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    SharedSegment(xcb_connection_t* c, xcb_shm_seg_t id, std::uint8_t* data, std::size_t size)
        : c_(c), id_(id), data_(data), size_(size)
    {
    }

    xcb_connection_t* c_;
    xcb_shm_seg_t id_;
    std::uint8_t* data_;
    std::size_t size_;
};

bool serverSharesMemory(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
    if (!extension || !extension->present)
        return false;
    Reply<xcb_shm_query_version_reply_t> version(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    return version != nullptr;
}

// ------------------------------------------------------------- uploading

// Copies areas of surfaces to windows. Through shared memory the rows of
// each area are gathered into one segment that is used as a ring: an area
// goes after the previous one, and only when the ring is full does the
// copier wait until the server has read what it was given.
class PixelUploader {
public:
    PixelUploader(xcb_connection_t* c, xcb_gcontext_t gc, std::uint8_t depth, Size screen)
        : c_(c), gc_(gc), depth_(depth)
    {
        // The request length counts 4-byte units; keep room for the header.
        maxRequestBytes_ = std::size_t(xcb_get_maximum_request_length(c)) * 4 - 32;
        if (serverSharesMemory(c))
            segment_ = SharedSegment::create(c, std::size_t(screen.width) * std::size_t(screen.height) * bytesPerPixel);
    }

    bool sharedMemory() const { return segment_ != nullptr; }

    // `area` lies inside the surface.
    void copy(xcb_window_t window, const Surface& surface, Rect area)
    {
        if (area.empty())
            return;
        if (segment_ && copyShared(window, surface, area))
            return;
        copyPlain(window, surface, area);
    }

    // Ends a run of copies: the reply to a request sent after them tells
    // when the server has read them all.
    void finish()
    {
        if (!unfenced_)
            return;
        if (fence_)
            xcb_discard_reply(c_, fence_->sequence);
        fence_ = xcb_get_input_focus(c_);
        unfenced_ = false;
    }

private:
    bool copyShared(xcb_window_t window, const Surface& surface, Rect area)
    {
        std::size_t rowBytes = std::size_t(area.width()) * bytesPerPixel;
        std::size_t bytes = rowBytes * std::size_t(area.height());
        if (used_ + bytes > segment_->size()) {
            waitForServer();
            if (bytes > segment_->size() && !grow(bytes))
                return false;
        }
        std::uint8_t* to = segment_->data() + used_;
        for (int y = area.top; y < area.bottom; ++y, to += rowBytes)
            std::memcpy(to, surface.row(y) + area.left, rowBytes);
        xcb_shm_put_image(c_, window, gc_, std::uint16_t(area.width()), std::uint16_t(area.height()), 0, 0,
                          std::uint16_t(area.width()), std::uint16_t(area.height()), std::int16_t(area.left),
                          std::int16_t(area.top), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_->id(),
                          std::uint32_t(used_));
        used_ += bytes;
        unfenced_ = true;
        return true;
    }

    // Waits until the server has read everything in the segment.
    void waitForServer()
    {
        if (unfenced_)
            finish();
        if (fence_)
            Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c_, *fence_, nullptr));
        fence_.reset();
        used_ = 0;
    }

    bool grow(std::size_t bytes)
    {
        std::size_t size = std::max(bytes, segment_->size() * 2);
        segment_.reset();
        segment_ = SharedSegment::create(c_, size);
        return segment_ != nullptr;
    }

    // Without shared memory: as few put-image requests as the server's
    // request length allows, each a band of whole rows where it can.
    void copyPlain(xcb_window_t window, const Surface& surface, Rect area)
    {
        int columns = int(std::min<std::size_t>(std::size_t(area.width()), maxRequestBytes_ / bytesPerPixel));
        int rows = int(std::max<std::size_t>(1, maxRequestBytes_ / (std::size_t(columns) * bytesPerPixel)));
        for (int top = area.top; top < area.bottom; top += rows)
            for (int left = area.left; left < area.right; left += columns) {
                Rect band{left, top, std::min(left + columns, area.right), std::min(top + rows, area.bottom)};
                putBand(window, surface, band);
            }
    }

    void putBand(xcb_window_t window, const Surface& surface, Rect band)
    {
        std::size_t count = std::size_t(band.width()) * std::size_t(band.height());
        const Pixel* data = surface.row(band.top) + band.left;
        if (band.width() != surface.width()) {
            // Rows of a narrower band are not contiguous in the surface.
            if (gathered_.size() < count)
                gathered_.resize(count);
            for (int y = band.top; y < band.bottom; ++y)
                std::memcpy(&gathered_[std::size_t(y - band.top) * std::size_t(band.width())],
                            surface.row(y) + band.left, std::size_t(band.width()) * bytesPerPixel);
            data = gathered_.data();
        }
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc_, std::uint16_t(band.width()),
                      std::uint16_t(band.height()), std::int16_t(band.left), std::int16_t(band.top), 0, depth_,
                      std::uint32_t(count * bytesPerPixel), reinterpret_cast<const std::uint8_t*>(data));
    }

    xcb_connection_t* c_;
    xcb_gcontext_t gc_;
    std::uint8_t depth_;
    std::size_t maxRequestBytes_ = 0;
    std::unique_ptr<SharedSegment> segment_;
    std::size_t used_ = 0;          // bytes of the segment handed to the server since it last caught up
    bool unfenced_ = false;         // copies sent since the last fence
    std::optional<xcb_get_input_focus_cookie_t> fence_;
    std::vector<Pixel> gathered_;   // rows of a band, for the connection
};

// --------------------------------------------------------------- keyboard

struct XkbFree {
    void operator()(xkb_context* p) const { xkb_context_unref(p); }
    void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
    void operator()(xkb_state* p) const { xkb_state_unref(p); }
};

// The part every XKB event starts with.
struct XkbEventHeader {
    std::uint8_t responseType;
    std::uint8_t xkbType;
    std::uint16_t sequence;
    xcb_timestamp_t time;
    std::uint8_t deviceId;
};

std::uint8_t modifiersOf(std::uint16_t state)
{
    std::uint8_t modifiers = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        modifiers |= ModShift;
    if (state & XCB_MOD_MASK_CONTROL)
        modifiers |= ModControl;
    if (state & XCB_MOD_MASK_1)
        modifiers |= ModAlt;
    return modifiers;
}

// The core keyboard as xkbcommon sees it, kept up to date from the
// server's XKB events.
class Keyboard {
public:
    static std::unique_ptr<Keyboard> create(xcb_connection_t* c, std::string* error)
    {
        std::uint8_t firstEvent = 0;
        if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent,
                                         nullptr)) {
            *error = "the X server has no usable XKB extension";
            return nullptr;
        }
        std::int32_t device = xkb_x11_get_core_keyboard_device_id(c);
        std::unique_ptr<Keyboard> keyboard(new Keyboard(c, device, firstEvent));
        if (device < 0 || !keyboard->context_ || !keyboard->reload()) {
            *error = "cannot read the keyboard's keymap from the X server";
            return nullptr;
        }
        keyboard->selectEvents();
        keyboard->detectRepeats();
        return keyboard;
    }

    bool owns(const xcb_generic_event_t& event) const { return (event.response_type & 0x7F) == firstEvent_; }

    void handle(const xcb_generic_event_t& event)
    {
        const auto& header = reinterpret_cast<const XkbEventHeader&>(event);
        if (header.deviceId != device_)
            return;
        switch (header.xkbType) {
        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        case XCB_XKB_MAP_NOTIFY:
            reload();
            break;
        case XCB_XKB_STATE_NOTIFY: {
            const auto& s = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
            xkb_state_update_mask(state_.get(), s.baseMods, s.latchedMods, s.lockedMods, xkb_layout_index_t(s.baseGroup),
                                  xkb_layout_index_t(s.latchedGroup), xkb_layout_index_t(s.lockedGroup));
            break;
        }
        default:
            break;
        }
    }

    // A key press or release; `now` is the event's time.
    InputEvent translate(const xcb_key_press_event_t& e, bool press, Tick now)
    {
        xkb_keycode_t key = e.detail;
        InputEvent event;
        event.kind = press ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
        event.position = {e.root_x, e.root_y};
        event.scanCode = std::uint8_t(key >= 8 ? key - 8 : 0);
        event.modifiers = modifiersOf(e.state);
        event.virtualKey = virtualKeyOf(symsOf(key));
        if (press)
            event.ansi = ansiOf(xkb_state_key_get_utf32(state_.get(), key));
        event.repeat = press && down_.test(key);
        down_.set(key, press);
        event.time = now;
        return event;
    }

private:
    Keyboard(xcb_connection_t* c, std::int32_t device, std::uint8_t firstEvent)
        : c_(c), device_(device), firstEvent_(firstEvent), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS))
    {
    }

    bool reload()
    {
        std::unique_ptr<xkb_keymap, XkbFree> keymap(
            xkb_x11_keymap_new_from_device(context_.get(), c_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (!keymap)
            return false;
        std::unique_ptr<xkb_state, XkbFree> state(xkb_x11_state_new_from_device(keymap.get(), c_, device_));
        if (!state)
            return false;
        keymap_ = std::move(keymap);
        state_ = std::move(state);
        return true;
    }

    void selectEvents()
    {
        constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
            | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
            | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS
            | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        constexpr std::uint16_t stateParts = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH
            | XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH
            | XCB_XKB_STATE_PART_GROUP_LOCK;
        xcb_xkb_select_events_details_t details{};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.affectState = stateParts;
        details.stateDetails = stateParts;
        xcb_xkb_select_events_aux(c_, xcb_xkb_device_spec_t(device_), events, 0, 0, mapParts, mapParts, &details);
    }

    // Holding a key then gives repeated presses without releases between.
    void detectRepeats()
    {
        constexpr std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        Reply<xcb_xkb_per_client_flags_reply_t>(xcb_xkb_per_client_flags_reply(
            c_, xcb_xkb_per_client_flags(c_, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    }

    KeySyms symsOf(xkb_keycode_t key) const
    {
        xkb_layout_index_t layout = xkb_state_key_get_layout(state_.get(), key);
        auto level = [&](xkb_level_index_t index) -> std::uint32_t {
            const xkb_keysym_t* syms = nullptr;
            int count = xkb_keymap_key_get_syms_by_level(keymap_.get(), key, layout, index, &syms);
            return count > 0 ? syms[0] : 0;
        };
        return {xkb_state_key_get_one_sym(state_.get(), key), level(0), level(1)};
    }

    xcb_connection_t* c_;
    std::int32_t device_;
    std::uint8_t firstEvent_;
    std::unique_ptr<xkb_context, XkbFree> context_;
    std::unique_ptr<xkb_keymap, XkbFree> keymap_;
    std::unique_ptr<xkb_state, XkbFree> state_;
    std::bitset<256> down_;
};

// ---------------------------------------------------------------- windows

// What the server was last told about one window.
struct ShownWindow {
    xcb_window_t xid = XCB_NONE;
    Rect frame;
    bool topmost = false;
    bool mapped = false;
    const Surface* pixels = nullptr;
    std::string title;
    bool presented = false; // scratch for one present: still in the stack
    bool copyWhole = false;   // scratch for one present: to be copied whole
};

// The window manager takes the window at its word: an undecorated dialog
// exactly at its frame.
void describeToWindowManager(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window)
{
    constexpr std::uint32_t decorationsFlag = 2;
    const std::uint32_t motifHints[5] = {decorationsFlag, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.motifWmHints, atoms.motifWmHints, 32, 5, motifHints);
    constexpr char wmClass[] = "morvante\0morvante"; // instance and class
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                        wmClass);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.netWmWindowType, XCB_ATOM_ATOM, 32, 1,
                        &atoms.netWmWindowTypeDialog);
    // A close command of the window manager comes as a message, not as the
    // end of the connection.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.wmProtocols, XCB_ATOM_ATOM, 32, 1,
                        &atoms.wmDeleteWindow);
    constexpr std::uint32_t inputHint = 1;
    const std::uint32_t wmHints[9] = {inputHint, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
}

void setNormalHints(xcb_connection_t* c, xcb_window_t window, Rect frame)
{
    enum : std::uint32_t { userPosition = 1, userSize = 2, programPosition = 4, programSize = 8, gravity = 512 };
    std::uint32_t hints[18] = {};
    hints[0] = userPosition | userSize | programPosition | programSize | gravity;
    hints[1] = std::uint32_t(frame.left);
    hints[2] = std::uint32_t(frame.top);
    hints[3] = std::uint32_t(std::max(1, frame.width()));
    hints[4] = std::uint32_t(std::max(1, frame.height()));
    hints[17] = XCB_GRAVITY_NORTH_WEST;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
}

void setTitle(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, std::string_view title)
{
    std::string latin1 = latin1FromAnsi(title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(latin1.size()), latin1.data());
    std::string utf8 = utf8FromAnsi(title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.netWmName, atoms.utf8String, 8,
                        std::uint32_t(utf8.size()), utf8.data());
}

xcb_cursor_t createInvisibleCursor(xcb_connection_t* c, xcb_window_t root)
{
    xcb_pixmap_t empty = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, empty, root, 1, 1);
    xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t zero = 0;
    xcb_create_gc(c, gc, empty, XCB_GC_FOREGROUND, &zero);
    const xcb_rectangle_t all{0, 0, 1, 1};
    xcb_poly_fill_rectangle(c, empty, gc, 1, &all);
    xcb_free_gc(c, gc);
    xcb_cursor_t cursor = xcb_generate_id(c);
    xcb_create_cursor(c, cursor, empty, empty, 0, 0, 0, 0, 0, 0, 0, 0);
    xcb_free_pixmap(c, empty);
    return cursor;
}

bool coversScreen(const Rect& frame, const ScreenFormat& format)
{
    return frame.left <= 0 && frame.top <= 0 && frame.right >= format.width && frame.bottom >= format.height;
}

} // namespace

// ===================================================================== Impl

class X11Screen::Impl {
public:
    Impl(Connection connection, const xcb_screen_t& screen, Clock& clock, std::unique_ptr<Keyboard> keyboard,
         std::string where)
        : connection_(std::move(connection)), c_(connection_.get()), where_(std::move(where)), root_(screen.root),
          visual_(screen.root_visual), depth_(screen.root_depth), clock_(clock), atoms_(internAtoms(c_)),
          gc_(createGc()), invisibleCursor_(createInvisibleCursor(c_, root_)), keyboard_(std::move(keyboard)),
          uploader_(c_, gc_, depth_, {screen.width_in_pixels, screen.height_in_pixels}), grab_(c_, root_)
    {
        format_ = {screen.width_in_pixels, screen.height_in_pixels, screen.root_depth};
        // Root ConfigureNotify tells when the screen changes size; those of
        // its children, and their MapNotify, when another client's window
        // may have come over a topmost one; focus events on the root tell
        // when the server ends the keyboard grab.
        const std::uint32_t rootEvents =
            XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &rootEvents);
        xcb_flush(c_);
    }

    ~Impl()
    {
        grab_.release();
        for (auto& [id, shown] : windows_)
            xcb_destroy_window(c_, shown.xid);
        xcb_free_cursor(c_, invisibleCursor_);
        xcb_free_gc(c_, gc_);
        xcb_flush(c_);
    }

    ScreenFormat format() const { return format_; }
    bool sharedMemory() const { return uploader_.sharedMemory(); }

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
        bool lock = wantsLock(stack);
        if (lock && !grab_.locked()) {
            if (auto why = grab_.take(cursor())) {
                lockRefused_ = *why;
                xcb_flush(c_);
                return;
            }
        }
        for (auto& [id, shown] : windows_)
            shown.presented = shown.copyWhole = false;
        for (const ScreenWindow& window : stack)
            show(window);
        restack(stack);
        focusActive(stack);
        // Drawn once stacked, a window is not drawn over by one that is
        // to lie beneath it.
        for (const ScreenWindow& window : stack)
            if (ShownWindow& shown = *find(window.id); shown.copyWhole)
                draw(shown, Rect::fromSize({0, 0}, {shown.frame.width(), shown.frame.height()}));
        for (const Damage& d : damage)
            if (ShownWindow* shown = find(d.id); shown && shown->presented && !shown->copyWhole)
                draw(*shown, d.area);
        uploader_.finish();
        destroyLeftOut();
        if (!lock && grab_.locked())
            grab_.release();
        xcb_flush(c_);
    }

    // The keyboard goes to the window the platform made active, as a window
    // manager would give it (the grab takes the keyboard anyway while the
    // saver covers the screen).
    void focusActive(std::span<const ScreenWindow> stack)
    {
        for (const ScreenWindow& window : stack) {
            if (!window.active)
                continue;
            ShownWindow* shown = find(window.id);
            if (shown && shown->xid != focused_) {
                focused_ = shown->xid;
                xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, shown->xid, XCB_CURRENT_TIME);
            }
            return;
        }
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

    void setCursorVisible(bool visible)
    {
        cursorVisible_ = visible;
        const std::uint32_t value = cursor();
        for (auto& [id, shown] : windows_)
            xcb_change_window_attributes(c_, shown.xid, XCB_CW_CURSOR, &value);
        grab_.setCursor(cursor());
        xcb_flush(c_);
    }

    void movePointer(Point to)
    {
        xcb_warp_pointer(c_, XCB_NONE, root_, 0, 0, 0, 0, std::int16_t(to.x), std::int16_t(to.y));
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

    xcb_cursor_t cursor() const { return cursorVisible_ ? XCB_NONE : invisibleCursor_; }

    ShownWindow* find(std::uint32_t id)
    {
        auto it = windows_.find(id);
        return it == windows_.end() ? nullptr : &it->second;
    }

    ShownWindow* findByXid(xcb_window_t xid)
    {
        auto it = std::find_if(windows_.begin(), windows_.end(), [xid](const auto& w) { return w.second.xid == xid; });
        return it == windows_.end() ? nullptr : &it->second;
    }

    // Brings the server's window for `window` up to date; a window that is
    // new, resized or given another surface is marked to be copied whole.
    void show(const ScreenWindow& window)
    {
        ShownWindow* shown = find(window.id);
        if (shown && shown->topmost != window.topmost) {
            // Override-redirect counts only when a window is mapped: start afresh.
            destroy(*shown);
            windows_.erase(window.id);
            shown = nullptr;
        }
        bool whole = false;
        if (!shown) {
            shown = &windows_.emplace(window.id, create(window)).first->second;
            whole = true;
        } else {
            whole = update(*shown, window);
        }
        shown->presented = true;
        shown->copyWhole = whole;
        setMapped(*shown, !window.frame.empty());
    }

    ShownWindow create(const ScreenWindow& window)
    {
        ShownWindow shown{xcb_generate_id(c_), window.frame, window.topmost, false, window.pixels, window.title};
        const Rect& f = window.frame;
        const std::uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY | XCB_CW_OVERRIDE_REDIRECT
            | XCB_CW_EVENT_MASK | XCB_CW_CURSOR;
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_GRAVITY_NORTH_WEST, window.topmost ? 1u : 0u,
                                        window.topmost ? topmostWindowEvents : windowEvents, cursor()};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, shown.xid, root_, std::int16_t(f.left), std::int16_t(f.top),
                          std::uint16_t(std::max(1, f.width())), std::uint16_t(std::max(1, f.height())), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_, mask, values);
        if (!window.topmost) {
            describeToWindowManager(c_, atoms_, shown.xid);
            setNormalHints(c_, shown.xid, f);
        }
        setTitle(c_, atoms_, shown.xid, window.title);
        // A new window lies above its siblings.
        order_.insert(order_.begin(), shown.xid);
        return shown;
    }

    // Moves and sizes a window to `frame`; the server has no empty windows.
    void place(xcb_window_t xid, const Rect& frame)
    {
        const std::uint32_t values[] = {std::uint32_t(frame.left), std::uint32_t(frame.top),
                                        std::uint32_t(std::max(1, frame.width())),
                                        std::uint32_t(std::max(1, frame.height()))};
        xcb_configure_window(c_, xid,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
    }

    // Returns whether the window has to be copied whole.
    bool update(ShownWindow& shown, const ScreenWindow& window)
    {
        bool resized = shown.frame.width() != window.frame.width() || shown.frame.height() != window.frame.height();
        if (shown.frame != window.frame) {
            const Rect& f = window.frame;
            place(shown.xid, f);
            if (!shown.topmost)
                setNormalHints(c_, shown.xid, f);
            shown.frame = f;
        }
        if (shown.title != window.title) {
            setTitle(c_, atoms_, shown.xid, window.title);
            shown.title = window.title;
        }
        bool newPixels = shown.pixels != window.pixels;
        shown.pixels = window.pixels;
        return resized || newPixels;
    }

    void setMapped(ShownWindow& shown, bool mapped)
    {
        if (shown.mapped == mapped)
            return;
        if (mapped)
            xcb_map_window(c_, shown.xid);
        else
            xcb_unmap_window(c_, shown.xid);
        shown.mapped = mapped;
    }

    void destroy(const ShownWindow& shown)
    {
        xcb_destroy_window(c_, shown.xid);
        std::erase(order_, shown.xid);
    }

    void destroyLeftOut()
    {
        std::erase_if(windows_, [this](const auto& entry) {
            if (entry.second.presented)
                return false;
            destroy(entry.second);
            return true;
        });
    }

    // Raises windows, bottom first, from the lowest one that is out of
    // place; the windows below it already lie as they should.
    void restack(std::span<const ScreenWindow> stack)
    {
        wanted_.clear();
        for (const ScreenWindow& window : stack)
            wanted_.push_back(find(window.id)->xid);
        current_.clear();
        for (xcb_window_t xid : order_)
            if (std::find(wanted_.begin(), wanted_.end(), xid) != wanted_.end())
                current_.push_back(xid);
        std::size_t inPlace = 0;
        while (inPlace < wanted_.size() && inPlace < current_.size()
               && wanted_[wanted_.size() - 1 - inPlace] == current_[current_.size() - 1 - inPlace])
            ++inPlace;
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        for (std::size_t i = wanted_.size() - inPlace; i-- > 0;)
            xcb_configure_window(c_, wanted_[i], XCB_CONFIG_WINDOW_STACK_MODE, &above);
        std::swap(order_, wanted_);
    }

    // Copies `area` (window coordinates) of the window's surface.
    void draw(const ShownWindow& shown, Rect area)
    {
        if (!shown.mapped || !shown.pixels)
            return;
        Rect inside{0, 0, std::min(shown.frame.width(), shown.pixels->width()),
                    std::min(shown.frame.height(), shown.pixels->height())};
        uploader_.copy(shown.xid, *shown.pixels, area.intersect(inside));
    }

    // Topmost windows lie above every other window on the desktop, in the
    // order the platform stacks them: when another client's window has come
    // over one, or one was lowered or stacked out of order, they are raised
    // again, bottom first.
    void keepTopmostOnTop()
    {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
        if (!tree)
            return;
        topmostShown_.clear();
        for (xcb_window_t xid : order_)
            if (const ShownWindow* shown = findByXid(xid); shown && shown->topmost && shown->mapped)
                topmostShown_.push_back(xid);
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        std::size_t count = std::size_t(xcb_query_tree_children_length(tree.get()));
        if (count >= topmostShown_.size()
            && std::equal(topmostShown_.begin(), topmostShown_.end(), std::make_reverse_iterator(children + count)))
            return;
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        for (auto it = topmostShown_.rbegin(); it != topmostShown_.rend(); ++it)
            xcb_configure_window(c_, *it, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }

    bool wantsLock(std::span<const ScreenWindow> stack) const
    {
        return std::any_of(stack.begin(), stack.end(),
                           [this](const ScreenWindow& w) { return w.topmost && coversScreen(w.frame, format_); });
    }

    // ------------------------------------------------ a topmost window's defence
    // Another client may unmap, move, resize, reparent or destroy any window
    // on the display. For a topmost window each of these is undone at once,
    // so that what it covers stays covered.

    void remap(ShownWindow& shown)
    {
        xcb_map_window(c_, shown.xid);
        keepTopmostOnTop();
    }

    void restoreGeometry(ShownWindow& shown, const xcb_configure_notify_event_t& e)
    {
        const Rect& f = shown.frame;
        if (e.x != f.left || e.y != f.top || e.width != std::max(1, f.width()) || e.height != std::max(1, f.height()))
            place(shown.xid, f);
        keepTopmostOnTop();
    }

    void reparentToRoot(ShownWindow& shown)
    {
        xcb_reparent_window(c_, shown.xid, root_, std::int16_t(shown.frame.left), std::int16_t(shown.frame.top));
        if (shown.mapped)
            remap(shown);
    }

    // A destroyed window comes back as a new one in its place, drawn whole.
    void recreate(ShownWindow& shown)
    {
        std::erase(order_, shown.xid);
        if (focused_ == shown.xid)
            focused_ = XCB_NONE;
        ScreenWindow window;
        window.frame = shown.frame;
        window.topmost = shown.topmost;
        window.pixels = shown.pixels;
        window.title = shown.title;
        bool mapped = shown.mapped;
        shown = create(window);
        setMapped(shown, mapped);
        keepTopmostOnTop();
        draw(shown, Rect::fromSize({0, 0}, {shown.frame.width(), shown.frame.height()}));
    }

    // Another client's window was mapped, moved or restacked: it may now lie
    // over a topmost window.
    void otherWindowChanged(xcb_window_t xid)
    {
        if (findByXid(xid))
            return;
        if (std::any_of(windows_.begin(), windows_.end(),
                        [](const auto& w) { return w.second.topmost && w.second.mapped; }))
            keepTopmostOnTop();
    }

    // Structure events of a topmost window, caused by this client or
    // another, as reported to the window itself.
    void defend(std::uint8_t type, const xcb_generic_event_t& event)
    {
        switch (type) {
        case XCB_UNMAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
            if (ShownWindow* shown = findTopmost(e.window); shown && shown->mapped)
                remap(*shown);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (ShownWindow* shown = findTopmost(e.window))
                restoreGeometry(*shown, e);
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            if (ShownWindow* shown = findTopmost(e.window); shown && e.parent != root_)
                reparentToRoot(*shown);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            // A window this client destroyed has already left the table.
            const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            if (ShownWindow* shown = findTopmost(e.window))
                recreate(*shown);
            break;
        }
        default:
            break;
        }
    }

    ShownWindow* findTopmost(xcb_window_t xid)
    {
        ShownWindow* shown = findByXid(xid);
        return shown && shown->topmost ? shown : nullptr;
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

    void handle(const xcb_generic_event_t& event)
    {
        std::uint8_t type = event.response_type & 0x7F;
        switch (type) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            input_.push_back(keyboard_->translate(reinterpret_cast<const xcb_key_press_event_t&>(event),
                                                  type == XCB_KEY_PRESS, clock_.now()));
            break;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            handleButton(reinterpret_cast<const xcb_button_press_event_t&>(event), type == XCB_BUTTON_PRESS);
            break;
        case XCB_MOTION_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
            input_.push_back(pointerEvent(InputEvent::Kind::Motion, e.root_x, e.root_y, e.state));
            break;
        }
        case XCB_EXPOSE: {
            const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
            if (ShownWindow* shown = findByXid(e.window))
                draw(*shown, Rect::fromSize({e.x, e.y}, {e.width, e.height}));
            break;
        }
        case XCB_VISIBILITY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_visibility_notify_event_t&>(event);
            const ShownWindow* shown = findByXid(e.window);
            if (shown && shown->topmost && e.state != XCB_VISIBILITY_UNOBSCURED)
                keepTopmostOnTop();
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
            if (e.type == atoms_.wmProtocols && e.format == 32 && e.data.data32[0] == atoms_.wmDeleteWindow)
                for (const auto& [id, shown] : windows_)
                    if (shown.xid == e.window) {
                        InputEvent close;
                        close.kind = InputEvent::Kind::CloseRequest;
                        close.window = id;
                        close.time = clock_.now();
                        input_.push_back(close);
                    }
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (e.window == root_) {
                format_.width = e.width;
                format_.height = e.height;
            } else if (e.event == root_) {
                otherWindowChanged(e.window);
            } else {
                defend(type, event);
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (e.event == root_)
                otherWindowChanged(e.window);
            break;
        }
        case XCB_UNMAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_DESTROY_NOTIFY:
            // The root hears of these too; the window's own report counts.
            if (reinterpret_cast<const xcb_unmap_notify_event_t&>(event).event != root_)
                defend(type, event);
            break;
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
            if (e.event == root_)
                grab_.noticeFocusEvent(e.mode);
            break;
        }
        default:
            // Core MappingNotify needs nothing: the XKB events carry the
            // same news to the keyboard. Errors about windows already
            // destroyed need nothing either.
            if (keyboard_->owns(event))
                keyboard_->handle(event);
            break;
        }
    }

    void handleButton(const xcb_button_press_event_t& e, bool press)
    {
        // Buttons 4 to 7 are the wheels.
        static constexpr std::optional<MouseButton> buttons[] = {std::nullopt, MouseButton::Left,
                                                                 MouseButton::Middle, MouseButton::Right};
        if (e.detail >= std::size(buttons) || !buttons[e.detail])
            return;
        InputEvent event = pointerEvent(press ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp, e.root_x,
                                        e.root_y, e.state);
        event.button = *buttons[e.detail];
        input_.push_back(event);
    }

    InputEvent pointerEvent(InputEvent::Kind kind, int x, int y, std::uint16_t state) const
    {
        InputEvent event;
        event.kind = kind;
        event.position = {x, y};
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
    xcb_visualid_t visual_;
    std::uint8_t depth_;
    Clock& clock_;
    Atoms atoms_;
    xcb_gcontext_t gc_;
    xcb_cursor_t invisibleCursor_;
    std::unique_ptr<Keyboard> keyboard_;
    PixelUploader uploader_;
    InputGrab grab_;
    ScreenFormat format_;
    std::unordered_map<std::uint32_t, ShownWindow> windows_;
    std::vector<xcb_window_t> order_;   // our windows as the server stacks them, top first
    std::vector<xcb_window_t> wanted_;  // scratch for restacking
    std::vector<xcb_window_t> current_; // scratch for restacking
    std::vector<xcb_window_t> topmostShown_; // scratch for keeping topmost windows on top
    std::deque<InputEvent> input_;
    bool cursorVisible_ = true;
    xcb_window_t focused_ = XCB_NONE;
    bool lost_ = false;
    std::optional<std::string> lockRefused_; // why the lock could not be taken
};

// ================================================================ X11Screen

std::unique_ptr<X11Screen> X11Screen::open(const char* displayName, Clock& clock, std::string* error)
{
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    const char* shownName = displayName ? displayName : std::getenv("DISPLAY");
    std::string where = shownName ? std::string("the X display ") + shownName : std::string("an X display ($DISPLAY is not set)");

    int screenNumber = 0;
    Connection connection(xcb_connect(displayName, &screenNumber));
    if (int failure = xcb_connection_has_error(connection.get())) {
        reason = "cannot connect to " + where + ": " + connectionFailure(failure);
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        reason = "cannot use " + where + ": it has no such screen";
        return nullptr;
    }
    const xcb_screen_t& screen = *screens.data;
    if (auto unsupported = unsupportedFormat(setup, screen)) {
        reason = "cannot use " + where + ": " + *unsupported;
        return nullptr;
    }
    std::string keyboardFailure;
    auto keyboard = Keyboard::create(connection.get(), &keyboardFailure);
    if (!keyboard) {
        reason = "cannot use " + where + ": " + keyboardFailure;
        return nullptr;
    }
    return std::unique_ptr<X11Screen>(
        new X11Screen(std::make_unique<Impl>(std::move(connection), screen, clock, std::move(keyboard), where)));
}

X11Screen::X11Screen(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Screen::~X11Screen() = default;

ScreenFormat X11Screen::format() const { return impl_->format(); }

void X11Screen::present(std::span<const ScreenWindow> stack, std::span<const Damage> damage)
{
    impl_->present(stack, damage);
}

std::optional<InputEvent> X11Screen::waitForInput(std::optional<Tick> deadline)
{
    return impl_->waitForInput(deadline);
}

void X11Screen::setCursorVisible(bool visible) { impl_->setCursorVisible(visible); }
void X11Screen::movePointer(Point to) { impl_->movePointer(to); }
bool X11Screen::connectionLost() const { return impl_->connectionLost(); }
std::optional<ScreenFailure> X11Screen::failure() const { return impl_->failure(); }
bool X11Screen::usesSharedMemory() const { return impl_->sharedMemory(); }

} // namespace lumen::display
