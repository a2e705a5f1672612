#include "photos/quantizer.h"

#include "base/staticcolors.h"
#include "photos/dithering.h"

#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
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

// The table made of libimagequant's entries: each static colour at its own
// place, the picture's own colours in order at the places between. Should
// libimagequant not have kept a static colour, the entries left without
// room are dropped; the dithering then finds the table's nearest colour for
// them as for any other.
class TableLayout {
public:
    explicit TableLayout(const liq_palette& made)
    {
        std::array<bool, 256> isStatic{};
        for (const gdi::StaticColor& s : gdi::staticColors) {
            table_[s.index] = {s.red, s.green, s.blue};
            for (unsigned i = 0; i < made.count; ++i)
                if (!isStatic[i] && isColor(made.entries[i], s)) {
                    isStatic[i] = true;
                    break;
                }
        }
        int next = gdi::staticColorsAtEachEnd;
        for (unsigned i = 0; i < made.count && next < 256 - gdi::staticColorsAtEachEnd; ++i)
            if (!isStatic[i])
                table_[next++] = {made.entries[i].r, made.entries[i].g, made.entries[i].b};
        for (int i = 0; i < 256; ++i)
            if (gdi::isStaticEntry(i) || i < next)
                usable_.push_back(std::uint8_t(i));
    }

    const std::array<PaletteColor, 256>& table() const { return table_; }
    // The entries that hold a colour: the static ones and the picture's own.
    const std::vector<std::uint8_t>& usable() const { return usable_; }

private:
    static bool isColor(const liq_color& c, const gdi::StaticColor& s)
    {
        return c.r == s.red && c.g == s.green && c.b == s.blue;
    }

    std::array<PaletteColor, 256> table_{};
    std::vector<std::uint8_t> usable_;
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
    // At speed 8 libimagequant cuts the colours into boxes once, from a
    // histogram of seven bits a channel, and spends no rounds refining them
    // against the picture: the dithering that follows makes up for more
    // than the rounds would have, and the table is made in a fraction of
    // the time.
    if (!attr || liq_set_max_colors(attr.get(), 256) != LIQ_OK || liq_set_speed(attr.get(), 8) != LIQ_OK)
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

    const TableLayout layout(*liq_get_palette(result.get()));
    IndexedPicture out;
    out.width = picture.width;
    out.height = picture.height;
    out.palette = layout.table();
    out.indices = diffuseOnto(picture, out.palette, layout.usable());
    return out;
}

} // namespace lumen::photos
