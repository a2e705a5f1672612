// The palette manager: the system palette of a 256-colour screen, and how
// programs' logical palettes and solid colours are mapped into it.
//
// On such a screen every pixel is an entry of the system palette. Its first
// and last ten entries hold the static colours; the 236 between them are
// shared out by realising logical palettes. The foreground palette (the one
// realised for the active window) may take all 236: realising it frees them
// first, then gives each of its colours an entry that already holds that
// colour, else a free entry, else the nearest colour there is. A palette
// realised in the background keeps what others hold and takes only what is
// still free. Solid colours (brushes, pens, text) are drawn in the nearest
// static colour, as is a bitmap drawn through the default palette.
//
// On a true-colour screen there is no system palette: pixels are colours,
// realising changes nothing, and every colour is drawn as it is.
#pragma once

#include "base/surface.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace lumen::gdi {

struct PaletteColor {
    std::uint8_t red, green, blue, flags;

    Pixel pixel() const { return rgb(red, green, blue); }
};

// The flags of a logical palette's entry.
enum PaletteFlag : std::uint8_t {
    PaletteReserved = 1,   // takes an entry of its own, to be animated
    PaletteExplicit = 2,   // names an entry of the system palette by its index
    PaletteNoCollapse = 4, // takes an entry of its own, never shares one
};

// A logical palette, and where its entries were put when it was last realised.
struct Palette {
    std::vector<PaletteColor> entries;
    std::vector<std::uint8_t> mapping; // system palette entry of each entry; empty until realised
};

// The index of the entry of `entries` nearest to `color` (the first of equals).
int nearestEntry(std::span<const PaletteColor> entries, Pixel color);

class SystemPalette {
public:
    explicit SystemPalette(bool paletteDevice);

    bool paletteDevice() const { return paletteDevice_; }
    // The colour each of the 256 entries holds.
    const std::array<Pixel, 256>& colors() const { return colors_; }
    // Counts the changes to colors(): a screen that showed the colours at
    // one count shows them again once the count has moved.
    std::uint64_t changes() const { return changes_; }

    // The pixel that draws a solid colour.
    Pixel solid(Pixel color) const;
    // The pixel that inverts `pixel`: the inverse colour, or on a palette
    // device the entry that mirrors it, whose static colour is the inverse.
    Pixel inverse(Pixel pixel) const;

    // Realises `palette`, whose handle is `id`, in the foreground or the
    // background. Returns how many of its entries were given other system
    // entries than before, or entries whose colour had to change: 0 when
    // realising it again changes nothing.
    unsigned realize(std::uint16_t id, Palette& palette, bool foreground);
    // Forgets a palette that is being deleted.
    void forget(std::uint16_t id);

    // The pixels that draw the colours of a bitmap's colour table through
    // `palette` (realised, or not yet: then through the static colours):
    // each colour's nearest entry of the palette, in the entry it was given.
    void mapColors(std::span<const Pixel> table, const Palette& palette, std::span<Pixel> out) const;

    // The default palette: the static colours, already in their entries.
    static Palette defaultPalette();

private:
    bool paletteDevice_;
    std::array<Pixel, 256> colors_{};
    std::array<bool, 256> taken_{}; // held by a realised palette or static
    std::uint16_t foreground_ = 0;  // the palette realised in the foreground last
    std::uint64_t changes_ = 0;

    class EntriesByColor;
    int takeFree(Pixel color, EntriesByColor& byColor, int& firstFree);
    int holding(Pixel color, bool takenOnly, const EntriesByColor& byColor) const;
    int nearestTaken(Pixel color) const;
};

} // namespace lumen::gdi
