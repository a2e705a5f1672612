// The X screen's monitors through RandR 1.5, and their covers.
#include "display/x11monitors.h"

#include "display/x11reply.h"

#include <xcb/randr.h>

#include <algorithm>

namespace lumen::display {

namespace {

// Ids of the covers count down from here.
constexpr std::uint32_t lastCoverId = 0xFFFF'FFFF;

// Equal rectangles count as within each other; a partial overlap does not, since the intersection
// is then smaller than inner.
bool within(const Rect& inner, const Rect& outer) { return inner.intersect(outer) == inner; }

} // namespace

Monitors::Monitors(xcb_connection_t* c, xcb_window_t root) : c_(c), root_(root)
{
    // This answer belongs to the connection's cache and must not be freed, hence no Reply around
    // it.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c_, &xcb_randr_id);
    if (extension && extension->present) {
        Reply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr));
        // The minor version counts only for major version 1: 1.4 is refused, 1.5 and 2.0 are
        // accepted.
        randr_ = version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
        firstEvent_ = extension->first_event;
    }
    if (randr_)
        xcb_randr_select_input(c_, root_,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE
                                   | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    // Read after the events are selected, so that a change made in between still brings an event.
    reread();
}

// The primary monitor first.
std::vector<Rect> Monitors::readAll() const
{
    std::vector<Rect> all;
    if (randr_) {
        // The last argument asks for active monitors only.
        Reply<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(c_, xcb_randr_get_monitors(c_, root_, 1), nullptr));
        if (reply)
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t& m = *it.data;
                Rect area = Rect::fromSize({m.x, m.y}, {m.width, m.height});
                if (area.empty())
                    continue;
                // reread() takes the front entry as the primary, so the marked one goes there;
                // with none marked, the server's first stays in front.
                if (m.primary)
                    all.insert(all.begin(), area);
                else
                    all.push_back(area);
            }
    }
    // Reached without RandR 1.5, when its reply fails, and when it lists no area.
    if (all.empty()) {
        Reply<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr));
        if (root)
            all.push_back(Rect::fromSize({0, 0}, {root->width, root->height}));
    }
    return all;
}

bool Monitors::reread()
{
    std::vector<Rect> all = readAll();
    if (all.empty())
        return false; // the connection is gone; what was read last stands
    Rect primary = all.front();
    std::vector<Rect> others;
    // With a primary of 1920x1080 at (0, 0), a 1280x720 mirror at (0, 0) is dropped and a monitor
    // at (1920, 0) is kept.
    for (auto it = all.begin() + 1; it != all.end(); ++it)
        if (!within(*it, primary))
            others.push_back(*it);
    // Compared before the members are overwritten. The order of the others counts too, so the same
    // monitors listed differently are a change.
    bool changed = primary != primary_ || others != others_;
    primary_ = primary;
    others_ = std::move(others);
    return changed;
}

bool Monitors::owns(const xcb_generic_event_t& event) const
{
    // The top bit only marks events sent by another client, so it is masked off.
    std::uint8_t type = event.response_type & 0x7F;
    return randr_ && (type == firstEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == firstEvent_ + XCB_RANDR_NOTIFY);
}

std::vector<ScreenWindow> Monitors::covers() const
{
    std::vector<ScreenWindow> covers;
    std::uint32_t id = lastCoverId;
    for (const Rect& area : others_) {
        ScreenWindow cover;
        cover.id = id--;
        // X11Screen::Impl::show() inserts the covers after moving the program's windows into root
        // coordinates, so the area goes in as it is.
        cover.frame = area;
        cover.topmost = true;
        covers.push_back(cover);
    }
    return covers;
}

} // namespace lumen::display
