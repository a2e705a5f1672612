#include "display/x11stack.h"

#include "base/staticcolors.h"
#include "display/x11reply.h"

#include <algorithm>
#include <iterator>

namespace lumen::display {

namespace {

// Every window also hears when it shows and when the keyboard comes to it
// or leaves it, so that the keyboard can follow the platform's active window.
constexpr std::uint32_t windowEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS
    | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
    | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
// A topmost window also hears when another client's window comes over it,
// and when another client unmaps, moves, resizes, restacks, reparents or
// destroys it, so that it can undo that at once.
constexpr std::uint32_t topmostWindowEvents = windowEvents | XCB_EVENT_MASK_VISIBILITY_CHANGE;
// Inside a host window the program reads no input.
constexpr std::uint32_t inputEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE
    | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
// Black on the TrueColor screens the X11 screen accepts, and in the
// colormap of a screen of 8 bits per pixel (the first static colour).
constexpr std::uint32_t blackPixel = 0;

} // namespace

WindowStack::WindowStack(xcb_connection_t* c, xcb_window_t parent, Parent kind, xcb_visualid_t visual,
                         xcb_colormap_t colormap, const Atoms& atoms, PixelUploader& uploader,
                         std::string windowClass, std::function<xcb_cursor_t()> cursor)
    : c_(c), root_(parent), parentKind_(kind), visual_(visual), colormap_(colormap), atoms_(atoms),
      uploader_(uploader), windowClass_(std::move(windowClass)), cursor_(std::move(cursor))
{
}

WindowStack::~WindowStack() { destroyAll(); }

// ------------------------------------------------------------ presenting

// Every window exists, described to the window manager, before any is
// mapped: an owned window's owner may come later in the stack.
void WindowStack::arrange(std::span<const ScreenWindow> stack)
{
    for (auto& [id, shown] : windows_)
        shown.presented = shown.copyWhole = false;
    for (const ScreenWindow& window : stack)
        show(window);
    for (const ScreenWindow& window : stack)
        sayOwner(*find(window.id));
    for (const ScreenWindow& window : stack)
        setMapped(*find(window.id), !window.frame.empty(), window.active);
    restack(stack);
}

// The keyboard goes to the window the platform made active (the grab
// takes the keyboard anyway while the saver covers the screen).
DesktopFocus::Target WindowStack::focusTarget(std::span<const ScreenWindow> stack)
{
    for (const ScreenWindow& window : stack)
        if (window.active)
            if (const ShownWindow* shown = find(window.id); shown && shown->mapped)
                return {shown->xid, !shown->topmost && parentKind_ == Parent::Root, shown->viewable};
    return {};
}

// A window to be copied whole need not be when a part of what changed in
// it covers it all: the parts, shown in order, then leave it as its surface
// is. Areas filled with one value are filled by the server, not copied.
void WindowStack::drawChanged(std::span<const ScreenWindow> stack, std::span<const Damage> damage)
{
    auto coversWhole = [&](const ShownWindow& shown, std::uint32_t id) {
        Rect whole = Rect::fromSize({0, 0}, shown.frame.size());
        return std::any_of(damage.begin(), damage.end(),
                           [&](const Damage& d) { return d.id == id && d.area.intersect(whole) == whole; });
    };
    std::vector<ShownWindow*> drawnWhole;
    std::optional<std::uint32_t> before; // sent before the first window drawn whole
    auto markBefore = [&] {
        if (!before)
            before = xcb_no_operation(c_).sequence;
    };
    for (const ScreenWindow& window : stack) {
        ShownWindow& shown = *find(window.id);
        if (coversWhole(shown, window.id)) {
            shown.copyWhole = false;
        } else if (!shown.copyWhole) {
            continue;
        } else {
            markBefore();
            draw(shown, Rect::fromSize({0, 0}, shown.frame.size()));
        }
        if (shown.mapped)
            drawnWhole.push_back(&shown);
    }
    if (!drawnWhole.empty())
        markBefore();
    for (const Damage& d : damage)
        if (ShownWindow* shown = find(d.id); shown && shown->presented && !shown->copyWhole)
            drawPart(*shown, d);
    for (ShownWindow* shown : drawnWhole)
        shown->drawnWholeBy = *before;
}

void WindowStack::drawPart(const ShownWindow& shown, const Damage& part)
{
    if (!part.solid) {
        draw(shown, part.area);
        return;
    }
    if (shown.mapped && shown.pixels)
        uploader_.fill(shown.xid, part.area.intersect(Rect::fromSize({0, 0}, shown.frame.size())), *part.solid);
}

void WindowStack::destroyLeftOut()
{
    std::erase_if(windows_, [this](const auto& entry) {
        if (entry.second.presented)
            return false;
        destroy(entry.second);
        return true;
    });
}

void WindowStack::destroyAll()
{
    for (auto& [id, shown] : windows_) {
        xcb_destroy_window(c_, shown.xid);
        freeIconPixmaps(shown.iconPixmaps);
    }
    windows_.clear();
    order_.clear();
}

void WindowStack::setCursor(xcb_cursor_t cursor)
{
    const std::uint32_t value = cursor;
    for (auto& [id, shown] : windows_)
        xcb_change_window_attributes(c_, shown.xid, XCB_CW_CURSOR, &value);
}

std::optional<std::uint32_t> WindowStack::idOf(xcb_window_t xid)
{
    for (const auto& [id, shown] : windows_)
        if (shown.xid == xid)
            return id;
    return std::nullopt;
}

bool WindowStack::noticeShown(xcb_window_t xid, bool viewable)
{
    ShownWindow* shown = findByXid(xid);
    if (!shown)
        return false;
    shown->viewable = viewable;
    if (viewable && !shown->takesFocus) {
        setTakesFocus(c_, atoms_, shown->xid, true, shown->iconPixmaps);
        shown->takesFocus = true;
    }
    return true;
}

// ------------------------------------------------------------- the windows

WindowStack::ShownWindow* WindowStack::find(std::uint32_t id)
{
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

WindowStack::ShownWindow* WindowStack::findByXid(xcb_window_t xid)
{
    auto it = std::find_if(windows_.begin(), windows_.end(), [xid](const auto& w) { return w.second.xid == xid; });
    return it == windows_.end() ? nullptr : &it->second;
}

WindowStack::ShownWindow* WindowStack::findTopmost(xcb_window_t xid)
{
    ShownWindow* shown = findByXid(xid);
    return shown && shown->topmost ? shown : nullptr;
}

// Brings the server's window for `window` up to date; a window that is
// new, resized or given another surface is marked to be copied whole.
void WindowStack::show(const ScreenWindow& window)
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
}

// A managed window is transient for its owner's X window, once that
// exists; override-redirect windows are not the window manager's.
void WindowStack::sayOwner(ShownWindow& shown)
{
    if (shown.topmost || parentKind_ == Parent::Host)
        return;
    const ShownWindow* owner = shown.owner ? find(shown.owner) : nullptr;
    xcb_window_t transientFor = owner && owner->presented ? owner->xid : xcb_window_t(XCB_NONE);
    if (transientFor != shown.transientFor) {
        setTransientFor(c_, shown.xid, transientFor);
        shown.transientFor = transientFor;
    }
}

WindowStack::ShownWindow WindowStack::create(const ScreenWindow& window)
{
    ShownWindow shown{xcb_generate_id(c_), window.frame, window.topmost, false, window.pixels, window.title};
    shown.owner = window.owner;
    const Rect& f = window.frame;
    const bool inHost = parentKind_ == Parent::Host;
    // A window with a surface shows only what is drawn into it; one without
    // is painted black by the server.
    const std::uint32_t mask = (window.pixels ? XCB_CW_BACK_PIXMAP : XCB_CW_BACK_PIXEL) | XCB_CW_BIT_GRAVITY
        | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP | XCB_CW_CURSOR;
    const std::uint32_t events = (window.topmost ? topmostWindowEvents : windowEvents) & ~(inHost ? inputEvents : 0);
    const std::uint32_t values[] = {window.pixels ? std::uint32_t(XCB_BACK_PIXMAP_NONE) : blackPixel,
                                    XCB_GRAVITY_NORTH_WEST,
                                    window.topmost && !inHost ? 1u : 0u,
                                    events,
                                    colormap_ ? colormap_ : std::uint32_t(XCB_COPY_FROM_PARENT),
                                    cursor_()};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, shown.xid, root_, std::int16_t(f.left), std::int16_t(f.top),
                      std::uint16_t(std::max(1, f.width())), std::uint16_t(std::max(1, f.height())), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_, mask, values);
    if (!window.topmost && !inHost) {
        shown.icon = window.icon;
        shown.iconPixmaps = makeIconPixmaps(window.icon.get());
        describeToWindowManager(c_, atoms_, shown.xid, windowClass_, window.owner != 0, shown.iconPixmaps);
        setNormalHints(c_, shown.xid, f);
        setNetWmIcon(c_, atoms_, shown.xid, window.icon ? *window.icon : IconImages{});
    }
    setTitle(c_, atoms_, shown.xid, window.title);
    // A new window lies above its siblings.
    order_.insert(order_.begin(), shown.xid);
    return shown;
}

// ------------------------------------------------------------------ icons

namespace {

// On a screen of 8 bits per pixel the icon is drawn in the static colours,
// which every palette keeps in their entries.
Pixel nearestStaticEntry(std::uint32_t argb)
{
    auto distance = [argb](const gdi::StaticColor& s) {
        const int r = int(redOf(argb)) - s.red, g = int(greenOf(argb)) - s.green, b = int(blueOf(argb)) - s.blue;
        return r * r + g * g + b * b;
    };
    const gdi::StaticColor* best = &gdi::staticColors[0];
    for (const gdi::StaticColor& s : gdi::staticColors)
        if (distance(s) < distance(*best))
            best = &s;
    return best->index;
}

} // namespace

std::uint8_t WindowStack::depth()
{
    if (depth_ == 0) {
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr));
        depth_ = geometry ? geometry->depth : 24;
    }
    return depth_;
}

// The pixmap is drawn as the windows are, through the uploader, in the
// windows' pixel values; what the mask leaves out is black.
IconPixmaps WindowStack::makeIconPixmaps(const IconImages* icon)
{
    const IconImage* image = icon ? hintsIconImage(*icon) : nullptr;
    if (!image || image->width < 1 || image->height < 1)
        return {};
    const auto w = std::uint16_t(image->width), h = std::uint16_t(image->height);
    IconPixmaps pixmaps{xcb_generate_id(c_), xcb_generate_id(c_)};
    xcb_create_pixmap(c_, depth(), pixmaps.pixmap, root_, w, h);
    Surface pixels(image->width, image->height);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            std::uint32_t argb = image->argb[std::size_t(y) * std::size_t(image->width) + std::size_t(x)];
            if (argb >> 24 < 0x80)
                argb = 0;
            pixels.set(x, y, colormap_ != XCB_NONE ? nearestStaticEntry(argb) : argb & 0xFFFFFF);
        }
    uploader_.copy(pixmaps.pixmap, pixels, pixels.bounds());

    xcb_create_pixmap(c_, 1, pixmaps.mask, root_, w, h);
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, pixmaps.mask, 0, nullptr);
    const std::vector<std::uint8_t> bits = iconMaskBits(*image, *xcb_get_setup(c_));
    xcb_put_image(c_, XCB_IMAGE_FORMAT_XY_PIXMAP, pixmaps.mask, gc, w, h, 0, 0, 0, 1, std::uint32_t(bits.size()),
                  bits.data());
    xcb_free_gc(c_, gc);
    return pixmaps;
}

void WindowStack::freeIconPixmaps(const IconPixmaps& pixmaps)
{
    for (xcb_pixmap_t pixmap : {pixmaps.pixmap, pixmaps.mask})
        if (pixmap != XCB_NONE)
            xcb_free_pixmap(c_, pixmap);
}

// Moves and sizes a window to `frame`; the server has no empty windows.
void WindowStack::place(xcb_window_t xid, const Rect& frame)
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
bool WindowStack::update(ShownWindow& shown, const ScreenWindow& window)
{
    bool resized = shown.frame.width() != window.frame.width() || shown.frame.height() != window.frame.height();
    if (shown.frame != window.frame) {
        const Rect& f = window.frame;
        place(shown.xid, f);
        if (!shown.topmost && parentKind_ == Parent::Root)
            setNormalHints(c_, shown.xid, f);
        shown.frame = f;
    }
    if (shown.title != window.title) {
        setTitle(c_, atoms_, shown.xid, window.title);
        shown.title = window.title;
    }
    if (shown.icon != window.icon && !shown.topmost && parentKind_ == Parent::Root) {
        freeIconPixmaps(shown.iconPixmaps);
        shown.icon = window.icon;
        shown.iconPixmaps = makeIconPixmaps(window.icon.get());
        setNetWmIcon(c_, atoms_, shown.xid, window.icon ? *window.icon : IconImages{});
        setTakesFocus(c_, atoms_, shown.xid, shown.takesFocus, shown.iconPixmaps);
    }
    bool newPixels = shown.pixels != window.pixels;
    shown.pixels = window.pixels;
    return resized || newPixels;
}

// A managed window shown without being activated takes no keyboard from
// the window manager until it shows.
void WindowStack::setMapped(ShownWindow& shown, bool mapped, bool active)
{
    if (shown.mapped == mapped)
        return;
    if (mapped) {
        if (!shown.topmost && parentKind_ == Parent::Root && shown.takesFocus != active) {
            setTakesFocus(c_, atoms_, shown.xid, active, shown.iconPixmaps);
            shown.takesFocus = active;
        }
        xcb_map_window(c_, shown.xid);
    } else {
        xcb_unmap_window(c_, shown.xid);
    }
    shown.mapped = mapped;
}

void WindowStack::destroy(const ShownWindow& shown)
{
    xcb_destroy_window(c_, shown.xid);
    freeIconPixmaps(shown.iconPixmaps);
    std::erase(order_, shown.xid);
}

// Raises windows, bottom first, from the lowest one that is out of
// place; the windows below it already lie as they should.
void WindowStack::restack(std::span<const ScreenWindow> stack)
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
void WindowStack::draw(const ShownWindow& shown, Rect area)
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
void WindowStack::keepTopmostOnTop()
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

// ---------------------------------------------------------------- events

void WindowStack::exposed(const xcb_expose_event_t& e)
{
    ShownWindow* shown = findByXid(e.window);
    if (!shown)
        return;
    // Sent before the whole window was drawn (as when it was first mapped):
    // the drawing, which the server did after, shows what it asks for.
    if (shown->drawnWholeBy && std::int16_t(std::uint16_t(*shown->drawnWholeBy) - e.sequence) >= 0)
        return;
    draw(*shown, Rect::fromSize({e.x, e.y}, {e.width, e.height}));
}

void WindowStack::visibilityChanged(const xcb_visibility_notify_event_t& e)
{
    const ShownWindow* shown = findByXid(e.window);
    if (shown && shown->topmost && e.state != XCB_VISIBILITY_UNOBSCURED)
        keepTopmostOnTop();
}

// ------------------------------------------------ a topmost window's defence
// Another client may unmap, move, resize, reparent or destroy any window
// on the display. For a topmost window each of these is undone at once,
// so that what it covers stays covered.

void WindowStack::remap(ShownWindow& shown)
{
    xcb_map_window(c_, shown.xid);
    keepTopmostOnTop();
}

void WindowStack::restoreGeometry(ShownWindow& shown, const xcb_configure_notify_event_t& e)
{
    const Rect& f = shown.frame;
    if (e.x != f.left || e.y != f.top || e.width != std::max(1, f.width()) || e.height != std::max(1, f.height()))
        place(shown.xid, f);
    keepTopmostOnTop();
}

void WindowStack::reparentToRoot(ShownWindow& shown)
{
    xcb_reparent_window(c_, shown.xid, root_, std::int16_t(shown.frame.left), std::int16_t(shown.frame.top));
    if (shown.mapped)
        remap(shown);
}

// A destroyed window comes back as a new one in its place, drawn whole.
void WindowStack::recreate(ShownWindow& shown)
{
    std::erase(order_, shown.xid);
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

void WindowStack::otherWindowChanged(xcb_window_t xid)
{
    if (findByXid(xid))
        return;
    if (std::any_of(windows_.begin(), windows_.end(),
                    [](const auto& w) { return w.second.topmost && w.second.mapped; }))
        keepTopmostOnTop();
}

void WindowStack::defend(std::uint8_t type, const xcb_generic_event_t& event)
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
        else if (ShownWindow* managed = findByXid(e.window))
            managed->framed = e.parent != root_;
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

// A window manager tells a framed window where it now lies on the root with
// a synthetic ConfigureNotify; a real one gives the place in its parent,
// which is the root's only for a window that is not framed. Echoes of this
// client's own requests match the frame already and change nothing; a late
// echo of an earlier request is followed too, and the last one the server
// sends tells where the window ended.
std::optional<WindowStack::Moved> WindowStack::movedByDesktop(const xcb_configure_notify_event_t& e)
{
    ShownWindow* shown = findByXid(e.window);
    if (!shown || shown->topmost || e.event != e.window)
        return std::nullopt;
    bool synthetic = (e.response_type & 0x80) != 0;
    if (!synthetic && shown->framed)
        return std::nullopt;
    Point origin{e.x, e.y};
    if (origin == shown->frame.origin())
        return std::nullopt;
    shown->frame = Rect::fromSize(origin, {shown->frame.width(), shown->frame.height()});
    return Moved{idOf(e.window).value_or(0), origin};
}

} // namespace lumen::display
