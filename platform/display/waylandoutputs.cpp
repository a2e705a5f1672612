/*
 * Binds the compositor's wl_output globals and gathers what their events tell into Output records.
 * The values arrive one event at a time; `done` closes the group, works out the size as shown and
 * calls the owner's callback. Each record lives on the heap and is the user data of its listener,
 * so its address holds while the list grows or shrinks. Records without a `done` are passed over
 * by chosen().
 */
#include "display/waylandoutputs.h"

#include <algorithm>

namespace lumen::display {

namespace {

// The version whose events the listener below handles.
constexpr std::uint32_t outputVersion = 4;

bool turned(std::int32_t transform)
{
    // Quarter turns swap width and height; a half turn or a plain flip keeps them.
    return transform == WL_OUTPUT_TRANSFORM_90 || transform == WL_OUTPUT_TRANSFORM_270
        || transform == WL_OUTPUT_TRANSFORM_FLIPPED_90 || transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
}

// Lets the compositor forget the output object.
void letGo(wl_output* output)
{
    // The release request exists from version 3 on; for an older object just the client's side is
    // destroyed.
    if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output);
    else
        wl_output_destroy(output);
}

} // namespace

struct OutputEvents {
    static void done(void* data, wl_output*)
    {
        auto* o = static_cast<Output*>(data);
        // The mode is told as the hardware has it; a turned output shows it
        // the other way round.
        o->mode = turned(o->transform) ? Size{o->hardwareMode.height, o->hardwareMode.width} : o->hardwareMode;
        o->done = true;
        if (o->owner->changed_)
            o->owner->changed_(*o);
    }
};

// Every event of wl_output version 4, even those the screen needs nothing of.
const wl_output_listener Outputs::listener = {
    .geometry =
        [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
           const char*, const char*, std::int32_t transform) {
            auto* o = static_cast<Output*>(data);
            o->position = {x, y};
            o->transform = transform;
        },
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
            // An output may list further modes; those without this flag are ignored.
            if (flags & WL_OUTPUT_MODE_CURRENT)
                static_cast<Output*>(data)->hardwareMode = {width, height};
        },
    .done = &OutputEvents::done,
    .scale = [](void* data, wl_output*, std::int32_t factor) { static_cast<Output*>(data)->scale = std::max(1, factor); },
    .name = [](void* data, wl_output*, const char* name) { static_cast<Output*>(data)->name = name; },
    .description = [](void*, wl_output*, const char*) {},
};

Outputs::~Outputs()
{
    for (auto& o : outputs_)
        letGo(o->output);
}

void Outputs::add(wl_registry* registry, std::uint32_t global, std::uint32_t version)
{
    auto o = std::make_unique<Output>();
    o->global = global;
    o->owner = this;
    o->output = static_cast<wl_output*>(
        wl_registry_bind(registry, global, &wl_output_interface, std::min(version, outputVersion)));
    // The events come at a later dispatch, when the record is already in the list.
    wl_output_add_listener(o->output, &listener, o.get());
    outputs_.push_back(std::move(o));
}

bool Outputs::remove(std::uint32_t global)
{
    auto found = std::find_if(outputs_.begin(), outputs_.end(), [global](auto& o) { return o->global == global; });
    if (found == outputs_.end())
        return false;
    // The proxy goes before the record, so that no event is delivered to freed memory.
    letGo((*found)->output);
    outputs_.erase(found);
    return true;
}

Output* Outputs::find(wl_output* output) const
{
    for (auto& o : outputs_)
        if (o->output == output)
            return o.get();
    return nullptr;
}

Output* Outputs::chosen(const std::string* name) const
{
    // The list keeps the order of announcement, so a null name gives the earliest output that has
    // been described.
    for (auto& o : outputs_)
        if (o->done && (!name || o->name == *name))
            return o.get();
    return nullptr;
}

} // namespace lumen::display
