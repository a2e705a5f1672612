// What changed in a window's surface since a screen last showed it, in the
// order it was drawn: areas filled with one pixel value, which a screen can
// fill itself, and areas drawn any other way, whose pixels it copies. Shown
// in that order, the parts leave the screen as the surface is.
//
// The list stays short: a fill that covers everything before it replaces
// it, drawings one after another merge into the rectangle around them, and
// past a few parts the whole list becomes one drawn rectangle.
#pragma once

#include "base/geometry.h"
#include "base/surface.h"

#include <optional>
#include <span>
#include <vector>

namespace lumen {

struct DamagePart {
    Rect area;
    std::optional<Pixel> solid; // filled with this pixel value; else drawn
};

class DamageList {
public:
    void filled(const Rect& area, Pixel value);
    void drawn(const Rect& area);

    bool empty() const { return parts_.empty(); }
    // The rectangle around every part.
    const Rect& bounds() const { return bounds_; }
    std::span<const DamagePart> parts() const { return parts_; }
    void clear()
    {
        parts_.clear();
        bounds_ = {};
    }

private:
    static constexpr std::size_t maxParts = 8;

    std::vector<DamagePart> parts_;
    Rect bounds_;

    void add(const DamagePart& part);
};

} // namespace lumen
