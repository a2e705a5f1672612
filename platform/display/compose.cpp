/*
 * Paints the windows from the bottom of the stack up, so that a nearer one overwrites those behind
 * it.
 */
#include "display/compose.h"

#include <cstring>

namespace lumen::display {

void composeStack(std::span<const ScreenWindow> stack, const Rect& area, Pixel background, Surface& out)
{
    Rect clip = area.intersect(out.bounds());
    if (clip.empty())
        return;
    out.fill(clip, background);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (!it->pixels)
            continue;
        // The surface's own bounds keep reads inside it: one 50 wide at left 100 gives at most
        // columns 100 to 149.
        Rect r = it->frame.intersect(clip).intersect(it->pixels->bounds().offset(it->frame.left, it->frame.top));
        if (r.empty())
            continue;
        for (int y = r.top; y < r.bottom; ++y) {
            const Pixel* src = it->pixels->row(y - it->frame.top) + (r.left - it->frame.left);
            std::memcpy(out.row(y) + r.left, src, std::size_t(r.width()) * sizeof(Pixel));
        }
    }
}

} // namespace lumen::display
