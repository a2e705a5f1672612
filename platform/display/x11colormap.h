// The colormap of a screen of 8 bits per pixel.
//
// On such a screen (a PseudoColor visual) the program's windows show their
// pixels through a colormap of their own, all 256 of whose cells the
// program owns: cell i holds the colour of entry i of the platform's system
// palette, so that a pixel goes to the server as the entry it is. The
// colormap is installed while the program shows anything, as a full-screen
// program of this kind does: the other clients' windows then show in the
// program's colours, not the other way round.
#pragma once

#include "base/surface.h"

#include <xcb/xcb.h>

#include <array>

namespace lumen::display {

class Colormap {
public:
    Colormap(xcb_connection_t* c, xcb_window_t root, xcb_visualid_t visual);
    ~Colormap();
    Colormap(const Colormap&) = delete;
    Colormap& operator=(const Colormap&) = delete;

    xcb_colormap_t id() const { return id_; }
    // Stores the cells that changed since the last store.
    void store(const std::array<Pixel, 256>& colors);
    void install();

private:
    xcb_connection_t* c_;
    xcb_colormap_t id_;
    std::array<Pixel, 256> stored_{};
    bool storedAny_ = false;
};

} // namespace lumen::display
