/*
 * Keeps the damage list short by dropping, merging or collapsing parts, while bounds_ stays the
 * rectangle around them.
 */
#include "base/damage.h"

namespace lumen {

void DamageList::filled(const Rect& area, Pixel value)
{
    if (area.empty())
        return;
    if (bounds_.empty() || area.intersect(bounds_) == bounds_)
        clear(); // what came before is painted over
    add({area, value});
}

void DamageList::drawn(const Rect& area)
{
    if (area.empty())
        return;
    if (!parts_.empty() && !parts_.back().solid) {
        Rect& last = parts_.back().area;
        last = last.unite(area);
        bounds_ = bounds_.unite(area);
        return;
    }
    add({area, std::nullopt});
}

void DamageList::add(const DamagePart& part)
{
    bounds_ = bounds_.empty() ? part.area : bounds_.unite(part.area);
    // With eight parts held, a ninth turns the list into one drawn part; bounds_ was widened
    // first, so it covers the new area too.
    if (parts_.size() == maxParts) {
        parts_.assign(1, DamagePart{bounds_, std::nullopt});
        return;
    }
    parts_.push_back(part);
}

} // namespace lumen
