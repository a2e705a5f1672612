// The program's X windows, one for each top-level window of the platform.
//
// The stack keeps the server's windows as the platform's stack says:
// created, moved, sized, titled, mapped and stacked as each present asks,
// drawn from their surfaces where they changed or the server lost their
// contents, and destroyed once the platform no longer shows them. A topmost
// window is an override-redirect window that lies exactly at its frame,
// above everything else on the desktop; any other window is an undecorated
// one that the window manager lists and stacks, an owned one transient for
// its owner's X window once both exist.
//
// Topmost windows defend themselves, so that what they cover stays covered:
// when another client's window comes over one, or another client unmaps,
// moves, resizes, lowers, reparents or destroys one, it is put back at once.
//
// The windows are children of one parent: the root window, or a window of
// another program's that the program shows in (its host). Inside a host
// they are plain children: the window manager has no say over them, so none
// is override-redirect or described to it, and they select no input.
#pragma once

#include "display/screen.h"
#include "display/x11focus.h"
#include "display/x11upload.h"
#include "display/x11wmhints.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumen::display {

class WindowStack {
public:
    enum class Parent : std::uint8_t { Root, Host };

    // The windows are made children of `parent`, the root window or a host
    // window; `cursor` gives the pointer cursor the windows show now; the
    // stack draws through `uploader`. A window without a surface
    // (ScreenWindow::pixels nullptr) shows black. The windows show their
    // pixels through `colormap`, or the parent's for XCB_NONE. The window
    // manager knows them by `windowClass`, a value of WM_CLASS.
    WindowStack(xcb_connection_t* c, xcb_window_t parent, Parent kind, xcb_visualid_t visual,
                xcb_colormap_t colormap, const Atoms& atoms, PixelUploader& uploader, std::string windowClass,
                std::function<xcb_cursor_t()> cursor);
    ~WindowStack();
    WindowStack(const WindowStack&) = delete;
    WindowStack& operator=(const WindowStack&) = delete;

    // The steps of one present, in this order. arrange brings the server's
    // windows up to date with `stack` (topmost first), each described to
    // the window manager before it is mapped, and stacks them so; the
    // keyboard then goes to focusTarget, the active one; drawChanged copies
    // what changed, once the windows are stacked, so that none is drawn over
    // by one that is to lie beneath it; destroyLeftOut destroys the windows
    // that `stack` no longer holds.
    void arrange(std::span<const ScreenWindow> stack);
    DesktopFocus::Target focusTarget(std::span<const ScreenWindow> stack);
    void drawChanged(std::span<const ScreenWindow> stack, std::span<const Damage> damage);
    void destroyLeftOut();
    // Destroys every window.
    void destroyAll();

    // Every window shows `cursor` from now on.
    void setCursor(xcb_cursor_t cursor);

    // The ScreenWindow id of the X window `xid`, if it is one of ours.
    std::optional<std::uint32_t> idOf(xcb_window_t xid);

    // Events of the program's windows, and of others on the desktop.
    void exposed(const xcb_expose_event_t& e);
    // One of the program's windows now shows, or no longer does; false when
    // `xid` is not one of them.
    bool noticeShown(xcb_window_t xid, bool viewable);
    void visibilityChanged(const xcb_visibility_notify_event_t& e);
    // Another client's window was mapped, moved or restacked: it may now lie
    // over a topmost window.
    void otherWindowChanged(xcb_window_t xid);
    // Structure events of a topmost window, caused by this client or
    // another, as reported to the window itself.
    void defend(std::uint8_t type, const xcb_generic_event_t& event);
    // A window that is not topmost was moved by the desktop (a window
    // manager's drag, another client), not where this client last put it:
    // its ScreenWindow id and the new top-left corner, in the parent's
    // coordinates, which the stack takes as its frame from now on.
    struct Moved {
        std::uint32_t id;
        Point origin;
    };
    std::optional<Moved> movedByDesktop(const xcb_configure_notify_event_t& e);

private:
    // What the server was last told about one window.
    struct ShownWindow {
        xcb_window_t xid = XCB_NONE;
        Rect frame;
        bool topmost = false;
        bool mapped = false;
        const Surface* pixels = nullptr;
        std::string title;
        std::uint32_t owner = 0;          // the owner's ScreenWindow id
        xcb_window_t transientFor = XCB_NONE; // what WM_TRANSIENT_FOR says
        bool viewable = false;            // as the server last told (MapNotify, UnmapNotify)
        bool takesFocus = true;           // what the input hint and WM_PROTOCOLS say
        std::shared_ptr<const IconImages> icon{}; // what _NET_WM_ICON and WM_HINTS show
        IconPixmaps iconPixmaps{};        // WM_HINTS's, owned by the window
        bool framed = false;    // reparented into a window manager's frame
        bool presented = false; // scratch for one present: still in the stack
        bool copyWhole = false;   // scratch for one present: to be copied whole
        // The sequence number of a request sent just before the whole window
        // was drawn: an Expose the server sent no later than that request is
        // answered by the drawing. One sent while the drawing was on its way
        // is not: the window may not have shown yet when the pixels came (a
        // window manager maps it).
        std::optional<std::uint32_t> drawnWholeBy = std::nullopt;
    };

    ShownWindow* find(std::uint32_t id);
    ShownWindow* findByXid(xcb_window_t xid);
    ShownWindow* findTopmost(xcb_window_t xid);

    void show(const ScreenWindow& window);
    void sayOwner(ShownWindow& shown);
    ShownWindow create(const ScreenWindow& window);
    void place(xcb_window_t xid, const Rect& frame);
    bool update(ShownWindow& shown, const ScreenWindow& window);
    void setMapped(ShownWindow& shown, bool mapped, bool active = false);
    void destroy(const ShownWindow& shown);
    // The root's depth, asked for once: the icon pixmaps'.
    std::uint8_t depth();
    IconPixmaps makeIconPixmaps(const IconImages* icon);
    void freeIconPixmaps(const IconPixmaps& pixmaps);
    void restack(std::span<const ScreenWindow> stack);
    void draw(const ShownWindow& shown, Rect area);
    // Shows one part of what changed: filled by the server, or copied.
    void drawPart(const ShownWindow& shown, const Damage& part);
    void keepTopmostOnTop();

    void remap(ShownWindow& shown);
    void restoreGeometry(ShownWindow& shown, const xcb_configure_notify_event_t& e);
    void reparentToRoot(ShownWindow& shown);
    void recreate(ShownWindow& shown);

    xcb_connection_t* c_;
    xcb_window_t root_; // the parent: the root window or the host window
    Parent parentKind_;
    xcb_visualid_t visual_;
    xcb_colormap_t colormap_;
    const Atoms& atoms_;
    PixelUploader& uploader_;
    std::string windowClass_;
    std::function<xcb_cursor_t()> cursor_;
    std::uint8_t depth_ = 0; // 0 until asked for
    std::unordered_map<std::uint32_t, ShownWindow> windows_;
    std::vector<xcb_window_t> order_;   // our windows as the server stacks them, top first
    std::vector<xcb_window_t> wanted_;  // scratch for restacking
    std::vector<xcb_window_t> current_; // scratch for restacking
    std::vector<xcb_window_t> topmostShown_; // scratch for keeping topmost windows on top
};

} // namespace lumen::display
