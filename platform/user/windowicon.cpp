/*
 * Finds icons in a module's resources and picks the one the desktop shows for a window. Loaded
 * icons are kept by the Gdi service under a key made from their resource id. The pick climbs the
 * owner chain until a window class has an icon, and otherwise loads the module's first icon group.
 */
#include "user/windowicon.h"

#include "base/services.h"
#include "gdi/gdi.h"
#include "kernel/kernel.h"
#include "user/window.h"
#include "user/windowtree.h"

#include <string>

namespace lumen::user {

HICON loadModuleIcon(const kernel::ResourceModule& module, const kernel::ResourceId& id)
{
    // Number 5 gives the key "#5"; a named icon uses its name as it stands.
    std::string key = id.isNumber() ? "#" + std::to_string(id.number()) : id.name();
    return services::gdi().moduleIcon(key, [&]() -> std::optional<gdi::Icon> {
        std::optional<kernel::IconImage> image = module.loadIcon(id, 32);
        if (!image)
            return std::nullopt;
        auto sizes = std::make_shared<const IconImages>(module.loadIconSizes(id));
        return gdi::Icon{image->width, image->height, image->argb, std::move(sizes)};
    });
}

std::shared_ptr<const IconImages> desktopIcon(const WindowTree& windows, HWND hwnd)
{
    // An owner chain is short; the bound only guards against a loop.
    for (int depth = 0; depth < 64; ++depth) {
        const Window* w = windows.get(hwnd);
        if (!w)
            break;
        if (w->windowClass && w->windowClass->icon) {
            // The first class with an icon settles the search: if its handle yields no gdi::Icon
            // the result is nullptr, and neither an owner further up nor the module is tried.
            const gdi::Icon* icon = services::gdi().getAs<gdi::Icon>(w->windowClass->icon);
            return icon ? icon->sizes : nullptr;
        }
        if (!w->owner)
            break;
        hwnd = w->owner;
    }
    const kernel::ResourceModule& module = services::kernel().module().resources();
    std::optional<kernel::ResourceId> first = module.firstIconGroup();
    if (!first)
        return nullptr;
    const gdi::Icon* icon = services::gdi().getAs<gdi::Icon>(loadModuleIcon(module, *first));
    return icon ? icon->sizes : nullptr;
}

} // namespace lumen::user
