// The X screen's monitors through RandR 1.5, and the covers of the rest.
#include "display/x11monitors.h"

#include "display/x11reply.h"

#include <xcb/randr.h>

#include <utility>

namespace lumen::display {

namespace {

// Ids of the covers count down from here, one for each band.
constexpr std::uint32_t lastCoverId = 0xFFFF'FFFF;

} // namespace

// The monitors are asked for with the version, before it is known to be
// 1.5: a server of an older RandR answers that question with an error,
// which is dropped with the answer.
Monitors::Questions Monitors::ask(xcb_connection_t* c, xcb_window_t root)
{
    Questions asked;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
    if (extension && extension->present) {
        asked.version = xcb_randr_query_version(c, 1, 5);
        asked.monitors = xcb_randr_get_monitors(c, root, 1);
    }
    asked.root = xcb_get_geometry(c, root);
    return asked;
}

Monitors::Monitors(xcb_connection_t* c, xcb_window_t root, const Questions& asked) : c_(c), root_(root)
{
    if (asked.version) {
        Reply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(c_, *asked.version, nullptr));
        randr_ = version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
        firstEvent_ = xcb_get_extension_data(c_, &xcb_randr_id)->first_event;
    }
    if (randr_)
        xcb_randr_select_input(c_, root_,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE
                                   | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    std::optional<xcb_randr_get_monitors_cookie_t> monitors = asked.monitors;
    if (monitors && !randr_)
        xcb_discard_reply(c_, std::exchange(monitors, std::nullopt)->sequence);
    update(asked.root, monitors);
}

// The primary monitor first.
std::vector<Rect> Monitors::readMonitors(xcb_randr_get_monitors_cookie_t asked) const
{
    std::vector<Rect> all;
    Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(c_, asked, nullptr));
    if (reply)
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t& m = *it.data;
            Rect area = Rect::fromSize({m.x, m.y}, {m.width, m.height});
            if (area.empty())
                continue;
            if (m.primary)
                all.insert(all.begin(), area);
            else
                all.push_back(area);
        }
    return all;
}

// Both questions go out together.
bool Monitors::reread()
{
    xcb_get_geometry_cookie_t root = xcb_get_geometry(c_, root_);
    std::optional<xcb_randr_get_monitors_cookie_t> monitors;
    if (randr_)
        monitors = xcb_randr_get_monitors(c_, root_, 1);
    return update(root, monitors);
}

bool Monitors::update(xcb_get_geometry_cookie_t asked, std::optional<xcb_randr_get_monitors_cookie_t> monitors)
{
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, asked, nullptr));
    if (!geometry) {
        if (monitors)
            xcb_discard_reply(c_, monitors->sequence);
        return false; // the connection is gone; what was read last stands
    }
    Rect root = Rect::fromSize({0, 0}, {geometry->width, geometry->height});
    std::vector<Rect> all = monitors ? readMonitors(*monitors) : std::vector<Rect>();
    Rect primary = all.empty() ? root : all.front();
    bool changed = primary != primary_ || root != rootArea_;
    primary_ = primary;
    rootArea_ = root;
    return changed;
}

bool Monitors::owns(const xcb_generic_event_t& event) const
{
    // The top bit only marks events sent by another client, so it is masked off.
    std::uint8_t type = event.response_type & 0x7F;
    return randr_ && (type == firstEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == firstEvent_ + XCB_RANDR_NOTIFY);
}

std::vector<ScreenWindow> Monitors::covers(const Rect& shown) const
{
    const Rect& root = rootArea_;
    Rect hole = shown.intersect(root);
    if (hole.empty())
        hole = {root.left, root.bottom, root.right, root.bottom}; // nothing shown: the band above is all
    const Rect bands[] = {
        {root.left, root.top, root.right, hole.top},       // above
        {root.left, hole.bottom, root.right, root.bottom}, // below
        {root.left, hole.top, hole.left, hole.bottom},     // left
        {hole.right, hole.top, root.right, hole.bottom},   // right
    };
    std::vector<ScreenWindow> covers;
    std::uint32_t id = lastCoverId;
    for (const Rect& band : bands) {
        if (!band.empty()) {
            ScreenWindow cover;
            cover.id = id;
            cover.frame = band;
            cover.topmost = true;
            covers.push_back(cover);
        }
        --id;
    }
    return covers;
}

} // namespace lumen::display
