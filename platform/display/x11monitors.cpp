// The X screen's monitors through RandR 1.5, and the covers of the rest.
#include "display/x11monitors.h"

#include "display/x11reply.h"

#include <xcb/randr.h>

namespace lumen::display {

namespace {

// Ids of the covers count down from here, one for each band.
constexpr std::uint32_t lastCoverId = 0xFFFF'FFFF;

} // namespace

Monitors::Monitors(xcb_connection_t* c, xcb_window_t root) : c_(c), root_(root)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c_, &xcb_randr_id);
    if (extension && extension->present) {
        Reply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr));
        randr_ = version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
        firstEvent_ = extension->first_event;
    }
    if (randr_)
        xcb_randr_select_input(c_, root_,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE
                                   | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    reread();
}

// The primary monitor first.
std::vector<Rect> Monitors::readMonitors() const
{
    std::vector<Rect> all;
    if (!randr_)
        return all;
    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c_, xcb_randr_get_monitors(c_, root_, 1), nullptr));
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

std::optional<Rect> Monitors::readRoot() const
{
    Reply<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr));
    if (!root)
        return std::nullopt;
    return Rect::fromSize({0, 0}, {root->width, root->height});
}

bool Monitors::reread()
{
    std::optional<Rect> root = readRoot();
    if (!root)
        return false; // the connection is gone; what was read last stands
    std::vector<Rect> monitors = readMonitors();
    Rect primary = monitors.empty() ? *root : monitors.front();
    bool changed = primary != primary_ || *root != rootArea_;
    primary_ = primary;
    rootArea_ = *root;
    return changed;
}

bool Monitors::owns(const xcb_generic_event_t& event) const
{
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
