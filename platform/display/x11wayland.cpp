/*
 * Finds out whether the X server is Xwayland, and words the refusal or the warning that a lock
 * gets in a Wayland session. The query is a chain of requests whose cookies wait in members: a
 * step takes the replies of the one before it and sends the next questions. isXwayland runs the
 * earlier steps itself, so calling them beforehand saves waiting but does not change the answer.
 */
#include "display/x11wayland.h"

#include "display/x11reply.h"

#include <xcb/randr.h>

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace lumen::display {

namespace {

constexpr std::string_view xwaylandName = "XWAYLAND";

} // namespace

XwaylandQuery::XwaylandQuery(xcb_connection_t* c, xcb_window_t root)
    : c_(c), root_(root), extension_(xcb_query_extension(c, std::uint16_t(xwaylandName.size()), xwaylandName.data()))
{
    // Sent now so that askOutputs finds the answer in xcb's cache instead of asking and waiting
    // there.
    xcb_prefetch_extension_data(c_, &xcb_randr_id);
}

void XwaylandQuery::askOutputs()
{
    // The extension reply can be taken only once, so a second call, such as the one isXwayland
    // makes, has to stop here.
    if (extensionPresent_)
        return;
    Reply<xcb_query_extension_reply_t> extension(xcb_query_extension_reply(c_, extension_, nullptr));
    extensionPresent_ = extension && extension->present;
    if (*extensionPresent_)
        return;
    // xcb owns this data for as long as the connection lives, so it is a plain pointer and must
    // not be freed.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c_, &xcb_randr_id);
    if (randr && randr->present)
        resources_ = xcb_randr_get_screen_resources_current(c_, root_);
}

void XwaylandQuery::askNames()
{
    if (!resources_)
        return;
    // A server without RandR 1.3 answers with an error, and has no names.
    xcb_generic_error_t* error = nullptr;
    // Emptying resources_ while its reply is taken makes a repeated call return at the check
    // above.
    Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(c_, *std::exchange(resources_, std::nullopt), &error));
    std::free(error);
    if (!resources)
        return;
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i)
        names_.push_back(xcb_randr_get_output_info(c_, outputs[i], resources->config_timestamp));
}

bool XwaylandQuery::isXwayland()
{
    if (answer_)
        return *answer_;
    askOutputs();
    if (*extensionPresent_)
        return *(answer_ = true);
    askNames();
    xcb_generic_error_t* error = nullptr;
    bool named = false;
    // There is no early exit on a match: a reply left unfetched would stay queued in the
    // connection.
    for (xcb_randr_get_output_info_cookie_t cookie : std::exchange(names_, {})) {
        Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(c_, cookie, &error));
        std::free(std::exchange(error, nullptr));
        if (!info)
            continue;
        // The name comes with a length and no closing zero, and the view points into info, so it
        // is good only within this pass.
        std::string_view name(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                              std::size_t(xcb_randr_get_output_info_name_length(info.get())));
        named = named || name.starts_with(xwaylandName);
    }
    return *(answer_ = named);
}

std::optional<std::string> WaylandSession::lockRefusal() const
{
    // In an active session exactly one of lockRefusal and lockWarning has a text, chosen by
    // lockAnyway; outside one neither has.
    if (!active() || lockAnyway)
        return std::nullopt;
    if (inEnvironment)
        return std::string("this is a Wayland session: X11 grabs through Xwayland lock nothing, and the session is "
                           "not locked");
    return std::string("the X server is Xwayland, in a Wayland session: X11 grabs there lock nothing, and the "
                       "session is not locked");
}

std::optional<std::string> WaylandSession::lockWarning(const std::string& where) const
{
    if (!active() || !lockAnyway)
        return std::nullopt;
    return "locked " + where + " as asked, but not the Wayland session: its other windows still show and take "
                               "input";
}

} // namespace lumen::display
