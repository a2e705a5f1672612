#include "photos/quantizer.h"

#include "base/staticcolors.h"

#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace lumen::photos {

namespace {

struct AttrRelease {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct ImageRelease {
    void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct ResultRelease {
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};

int distance(const PaletteColor& a, const liq_color& b)
{
    int r = int(a.red) - b.r, g = int(a.green) - b.g, bl = int(a.blue) - b.b;
    return r * r + g * g + bl * bl;
}

// Where each of libimagequant's entries goes in the table: a static colour
// to its own place, the others in order to the places between.
class TableLayout {
public:
    explicit TableLayout(const liq_palette& made)
    {
        std::array<bool, 256> used{};
        for (const gdi::StaticColor& s : gdi::staticColors) {
            table_[s.index] = {s.red, s.green, s.blue};
            for (unsigned i = 0; i < made.count; ++i)
                if (!used[i] && isColor(made.entries[i], s)) {
                    used[i] = true;
                    place_[i] = s.index;
                    break;
                }
        }
        int next = gdi::staticColorsAtEachEnd;
        for (unsigned i = 0; i < made.count; ++i) {
            if (used[i])
                continue;
            if (next < 256 - gdi::staticColorsAtEachEnd) {
                table_[next] = {made.entries[i].r, made.entries[i].g, made.entries[i].b};
                place_[i] = std::uint8_t(next++);
            } else {
                overflow_.push_back(i);
            }
        }
        // Entries beyond the room left (only should libimagequant not have
        // kept a fixed colour) take the nearest colour the table holds.
        for (unsigned i : overflow_)
            place_[i] = nearest(made.entries[i], next);
    }

    const std::array<PaletteColor, 256>& table() const { return table_; }
    std::uint8_t place(std::uint8_t made) const { return place_[made]; }

private:
    static bool isColor(const liq_color& c, const gdi::StaticColor& s)
    {
        return c.r == s.red && c.g == s.green && c.b == s.blue;
    }

    std::uint8_t nearest(const liq_color& c, int ownEntries) const
    {
        int best = 0, bestDistance = std::numeric_limits<int>::max();
        for (int i = 0; i < 256; ++i) {
            if (!gdi::isStaticEntry(i) && i >= ownEntries)
                continue;
            if (int d = distance(table_[i], c); d < bestDistance)
                best = i, bestDistance = d;
        }
        return std::uint8_t(best);
    }

    std::array<PaletteColor, 256> table_{};
    std::array<std::uint8_t, 256> place_{};
    std::vector<unsigned> overflow_;
};

} // namespace

void limitQuantizerThreads(unsigned threads)
{
    // OpenMP keeps this setting for each thread of its own.
    omp_set_num_threads(int(std::max(threads, 1u)));
}

OrRefusal<IndexedPicture> quantize(const Picture& picture)
{
    std::unique_ptr<liq_attr, AttrRelease> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), 256) != LIQ_OK)
        return Refusal{"the colour quantiser cannot start"};
    std::unique_ptr<liq_image, ImageRelease> image(
        liq_image_create_rgba(attr.get(), picture.rgba.data(), picture.width, picture.height, 0));
    if (!image)
        return Refusal{"the colour quantiser refused the picture"};
    for (const gdi::StaticColor& s : gdi::staticColors)
        liq_image_add_fixed_color(image.get(), liq_color{s.red, s.green, s.blue, 255});

    liq_result* made = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &made) != LIQ_OK || !made)
        return Refusal{"the colour quantiser found no colours"};
    std::unique_ptr<liq_result, ResultRelease> result(made);
    liq_set_dithering_level(result.get(), 1.0f);

    IndexedPicture out;
    out.width = picture.width;
    out.height = picture.height;
    out.indices.resize(std::size_t(picture.width) * std::size_t(picture.height));
    if (liq_write_remapped_image(result.get(), image.get(), out.indices.data(), out.indices.size()) != LIQ_OK)
        return Refusal{"the colour quantiser could not map the picture"};

    const liq_palette* palette = liq_get_palette(result.get());
    const TableLayout layout(*palette);
    out.palette = layout.table();
    for (std::uint8_t& index : out.indices)
        index = layout.place(index);
    return out;
}

} // namespace lumen::photos
