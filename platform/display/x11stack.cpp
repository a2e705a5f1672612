#include "display/x11stack.h"

#include "display/x11reply.h"

#include <algorithm>
#include <iterator>

namespace lumen::display {

namespace {

constexpr std::uint32_t windowEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS
    | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
    | XCB_EVENT_MASK_POINTER_MOTION;
// A topmost window also hears when another client's window comes over it,
// and when another client unmaps, moves, resizes, restacks, reparents or
// destroys it, so that it can undo that at once.
constexpr std::uint32_t topmostWindowEvents =
    windowEvents | XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

} // namespace

WindowStack::WindowStack(xcb_connection_t* c, xcb_window_t root, xcb_visualid_t visual, const Atoms& atoms,
                         PixelUploader& uploader, std::function<xcb_cursor_t()> cursor)
    : c_(c), root_(root), visual_(visual), atoms_(atoms), uploader_(uploader), cursor_(std::move(cursor))
{
}

WindowStack::~WindowStack() { destroyAll(); }

// ------------------------------------------------------------ presenting

void WindowStack::arrange(std::span<const ScreenWindow> stack)
{
    for (auto& [id, shown] : windows_)
        shown.presented = shown.copyWhole = false;
    for (const ScreenWindow& window : stack)
        show(window);
    restack(stack);
}

// The keyboard goes to the window the platform made active, as a window
// manager would give it (the grab takes the keyboard anyway while the
// saver covers the screen).
void WindowStack::focusActive(std::span<const ScreenWindow> stack)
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

void WindowStack::drawChanged(std::span<const ScreenWindow> stack, std::span<const Damage> damage)
{
    for (const ScreenWindow& window : stack)
        if (ShownWindow& shown = *find(window.id); shown.copyWhole)
            draw(shown, Rect::fromSize({0, 0}, {shown.frame.width(), shown.frame.height()}));
    for (const Damage& d : damage)
        if (ShownWindow* shown = find(d.id); shown && shown->presented && !shown->copyWhole)
            draw(*shown, d.area);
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
    for (auto& [id, shown] : windows_)
        xcb_destroy_window(c_, shown.xid);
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
    setMapped(*shown, !window.frame.empty());
}

WindowStack::ShownWindow WindowStack::create(const ScreenWindow& window)
{
    ShownWindow shown{xcb_generate_id(c_), window.frame, window.topmost, false, window.pixels, window.title};
    const Rect& f = window.frame;
    const std::uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY | XCB_CW_OVERRIDE_REDIRECT
        | XCB_CW_EVENT_MASK | XCB_CW_CURSOR;
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_GRAVITY_NORTH_WEST, window.topmost ? 1u : 0u,
                                    window.topmost ? topmostWindowEvents : windowEvents, cursor_()};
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

void WindowStack::setMapped(ShownWindow& shown, bool mapped)
{
    if (shown.mapped == mapped)
        return;
    if (mapped)
        xcb_map_window(c_, shown.xid);
    else
        xcb_unmap_window(c_, shown.xid);
    shown.mapped = mapped;
}

void WindowStack::destroy(const ShownWindow& shown)
{
    xcb_destroy_window(c_, shown.xid);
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
    if (ShownWindow* shown = findByXid(e.window))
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

} // namespace lumen::display
