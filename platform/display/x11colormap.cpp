/*
 * Mirrors a 256-entry palette into a server colormap: store compares each palette with stored_,
 * its copy of the last one, and sends only the differences.
 */
#include "display/x11colormap.h"

#include <vector>

namespace lumen::display {

Colormap::Colormap(xcb_connection_t* c, xcb_window_t root, xcb_visualid_t visual) : c_(c), id_(xcb_generate_id(c))
{
    // Allocating all cells makes them writable for store; the visual's class must allow that, as
    // PseudoColor does.
    xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_ALL, id_, root, visual);
}

Colormap::~Colormap() { xcb_free_colormap(c_, id_); }

void Colormap::store(const std::array<Pixel, 256>& colors)
{
    // A colour channel of 8 bits fills the server's 16 (0xAB becomes 0xABAB).
    auto wide = [](unsigned channel) { return std::uint16_t(channel * 0x101); };
    std::vector<xcb_coloritem_t> changed;
    for (std::uint32_t i = 0; i < colors.size(); ++i) {
        // Before the first store the cells are undefined, so even colours equal to the zeroed
        // stored_ must be sent.
        if (storedAny_ && stored_[i] == colors[i])
            continue;
        Pixel p = colors[i];
        changed.push_back({i, wide(redOf(p)), wide(greenOf(p)), wide(blueOf(p)),
                           XCB_COLOR_FLAG_RED | XCB_COLOR_FLAG_GREEN | XCB_COLOR_FLAG_BLUE, 0});
    }
    if (!changed.empty())
        xcb_store_colors(c_, id_, std::uint32_t(changed.size()), changed.data());
    stored_ = colors;
    storedAny_ = true;
}

void Colormap::install() { xcb_install_colormap(c_, id_); }

} // namespace lumen::display
