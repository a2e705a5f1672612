#include "gdi/palette.h"

#include "base/staticcolors.h"

#include <algorithm>
#include <limits>

namespace lumen::gdi {

namespace {

// The squared distance is enough for comparing, and its maximum, 3 * 255 * 255 = 195075, fits an
// int.
int distance(Pixel a, Pixel b)
{
    int dr = int(redOf(a)) - int(redOf(b)), dg = int(greenOf(a)) - int(greenOf(b)), db = int(blueOf(a)) - int(blueOf(b));
    return dr * dr + dg * dg + db * db;
}

// Returns the system entry the static colour occupies, not its position in the list.
int nearestStatic(Pixel color)
{
    int best = 0, bestDistance = std::numeric_limits<int>::max();
    for (const StaticColor& s : staticColors)
        if (int d = distance(color, s.pixel()); d < bestDistance) {
            best = s.index;
            bestDistance = d;
        }
    return best;
}

} // namespace

int nearestEntry(std::span<const PaletteColor> entries, Pixel color)
{
    // An exact match ends the search early. With no entries the result is still 0, so a caller
    // must not index with it unchecked.
    int best = 0, bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < entries.size() && bestDistance > 0; ++i)
        if (int d = distance(color, entries[i].pixel()); d < bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    return best;
}

SystemPalette::SystemPalette(bool paletteDevice) : paletteDevice_(paletteDevice)
{
    for (const StaticColor& s : staticColors) {
        colors_[s.index] = s.pixel();
        taken_[s.index] = true;
    }
}

// The mapping is filled in from the start, so mapColors can use this palette without its ever
// being realised.
Palette SystemPalette::defaultPalette()
{
    Palette p;
    for (const StaticColor& s : staticColors) {
        p.entries.push_back({s.red, s.green, s.blue, 0});
        p.mapping.push_back(s.index);
    }
    return p;
}

Pixel SystemPalette::solid(Pixel color) const { return paletteDevice_ ? Pixel(nearestStatic(color)) : color; }

// Applying it twice restores the pixel: entry 7 becomes 248, then 7 again.
Pixel SystemPalette::inverse(Pixel pixel) const { return paletteDevice_ ? pixel ^ 0xFF : pixel ^ 0xFFFFFF; }

// The entries of the system palette that hold each colour, lowest first, so
// that realising a palette of 256 colours looks each up at once instead of
// going through all 256 entries for each: an open-addressed table of the
// colours, each with a list through its entries.
class SystemPalette::EntriesByColor {
public:
    explicit EntriesByColor(const std::array<Pixel, 256>& colors)
    {
        slotColor_.fill(noColor);
        first_.fill(none);
        next_.fill(none);
        for (int i = 255; i >= 0; --i)
            push(i, colors[std::size_t(i)]);
    }

    // The first entry holding `color`, then each next(): none at the end.
    int first(Pixel color) const
    {
        std::size_t s = find(color);
        return slotColor_[s] == color ? first_[s] : none;
    }
    int next(int entry) const { return next_[std::size_t(entry)]; }

    // Entry `entry` changes from colour `from` to `to`.
    void recolor(int entry, Pixel from, Pixel to)
    {
        std::size_t s = find(from);
        std::int16_t* link = &first_[s];
        while (*link != entry)
            link = &next_[std::size_t(*link)];
        *link = next_[std::size_t(entry)];
        insert(entry, to);
    }

    static constexpr int none = -1;

private:
    static constexpr Pixel noColor = 0xFFFFFFFFu; // no colour is this: colours have 24 bits
    static constexpr std::size_t slots = 1024;    // at most 256 colours: a quarter full

    std::size_t find(Pixel color) const
    {
        std::size_t s = (color * 0x9E3779B1u) >> 22;
        while (slotColor_[s] != color && slotColor_[s] != noColor)
            s = (s + 1) % slots;
        return s;
    }
    // At the front, for entries added from the last to the first.
    void push(int entry, Pixel color)
    {
        std::size_t s = find(color);
        slotColor_[s] = color;
        next_[std::size_t(entry)] = first_[s];
        first_[s] = std::int16_t(entry);
    }
    // In order of the entries.
    void insert(int entry, Pixel color)
    {
        std::size_t s = find(color);
        slotColor_[s] = color;
        std::int16_t* link = &first_[s];
        while (*link != none && *link < entry)
            link = &next_[std::size_t(*link)];
        next_[std::size_t(entry)] = *link;
        *link = std::int16_t(entry);
    }

    std::array<Pixel, slots> slotColor_;
    std::array<std::int16_t, slots> first_;
    std::array<std::int16_t, 256> next_;
};

// An entry that holds `color`: one already taken (static ones first), or
// else, unless `takenOnly`, a free one, which is then taken unchanged.
int SystemPalette::holding(Pixel color, bool takenOnly, const EntriesByColor& byColor) const
{
    for (int i = byColor.first(color); i != EntriesByColor::none; i = byColor.next(i))
        if (taken_[std::size_t(i)])
            return i;
    if (!takenOnly)
        for (int i = byColor.first(color); i != EntriesByColor::none; i = byColor.next(i))
            if (i >= staticColorsAtEachEnd && i < 256 - staticColorsAtEachEnd)
                return i;
    return -1;
}

// The first free entry from `firstFree` on, which only moves forward while
// one palette is realised: entries are taken then, never given back.
int SystemPalette::takeFree(Pixel color, EntriesByColor& byColor, int& firstFree)
{
    firstFree = std::max(firstFree, staticColorsAtEachEnd);
    for (; firstFree < 256 - staticColorsAtEachEnd; ++firstFree) {
        int i = firstFree;
        if (taken_[std::size_t(i)])
            continue;
        taken_[std::size_t(i)] = true;
        if (colors_[std::size_t(i)] != color) {
            byColor.recolor(i, colors_[std::size_t(i)], color);
            colors_[std::size_t(i)] = color;
            ++changes_;
        }
        return i;
    }
    return -1;
}

int SystemPalette::nearestTaken(Pixel color) const
{
    // Free entries are skipped because a later palette may recolour them. The static ones stay
    // taken, so there is a candidate even when nothing else is.
    int best = 0, bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < 256 && bestDistance > 0; ++i)
        if (taken_[std::size_t(i)])
            if (int d = distance(color, colors_[std::size_t(i)]); d < bestDistance) {
                best = i;
                bestDistance = d;
            }
    return best;
}

unsigned SystemPalette::realize(std::uint16_t id, Palette& palette, bool foreground)
{
    if (!paletteDevice_) {
        palette.mapping.clear();
        return unsigned(palette.entries.size());
    }
    if (foreground && foreground_ == id && !palette.mapping.empty())
        return 0;
    if (foreground) {
        // The foreground palette may have every entry that is not static.
        for (int i = staticColorsAtEachEnd; i < 256 - staticColorsAtEachEnd; ++i)
            taken_[std::size_t(i)] = false;
        foreground_ = id;
    }
    std::array<Pixel, 256> before = colors_;
    EntriesByColor byColor(colors_);
    int firstFree = staticColorsAtEachEnd;
    std::size_t n = palette.entries.size();
    std::vector<int> mapping(n, -1);
    auto ownEntry = [](const PaletteColor& e) { return e.flags & (PaletteReserved | PaletteNoCollapse); };

    // First the colours that some entry holds already, so that as few
    // entries as possible change colour; then the others, each in a free
    // entry, or in the nearest colour once none is left.
    for (std::size_t i = 0; i < n; ++i) {
        const PaletteColor& e = palette.entries[i];
        if (e.flags & PaletteExplicit)
            mapping[i] = e.red;
        else if (!ownEntry(e))
            if (int at = holding(e.pixel(), false, byColor); at >= 0) {
                taken_[std::size_t(at)] = true;
                mapping[i] = at;
            }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (mapping[i] >= 0)
            continue;
        const PaletteColor& e = palette.entries[i];
        int at = ownEntry(e) ? -1 : holding(e.pixel(), true, byColor);
        if (at < 0)
            at = takeFree(e.pixel(), byColor, firstFree);
        if (at < 0)
            at = nearestTaken(e.pixel());
        mapping[i] = at;
    }

    unsigned changed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        auto at = std::uint8_t(mapping[i]);
        bool moved = palette.mapping.size() != n || palette.mapping[i] != at;
        if (moved || before[at] != colors_[at])
            ++changed;
    }
    palette.mapping.assign(mapping.begin(), mapping.end());
    return changed;
}

// The entries it took stay taken until a foreground palette is next realised.
void SystemPalette::forget(std::uint16_t id)
{
    if (foreground_ == id)
        foreground_ = 0;
}

void SystemPalette::mapColors(std::span<const Pixel> table, const Palette& palette, std::span<Pixel> out) const
{
    // A colour equal to the palette entry at its own position uses that entry directly. This saves
    // the search and keeps duplicates apart, where nearestEntry would send them all to the first.
    for (std::size_t i = 0; i < table.size() && i < out.size(); ++i) {
        if (!paletteDevice_)
            out[i] = table[i];
        else if (palette.mapping.empty())
            out[i] = solid(table[i]);
        else if (i < palette.entries.size() && palette.entries[i].pixel() == table[i])
            out[i] = palette.mapping[i]; // a photo drawn through its own palette
        else
            out[i] = palette.mapping[std::size_t(nearestEntry(palette.entries, table[i]))];
    }
}

} // namespace lumen::gdi
