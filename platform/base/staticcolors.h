// The 20 static colours of a 256-colour screen: the first ten and the last
// ten entries of the system palette, which no program's palette may take.
// Every solid colour the platform draws with on such a screen is one of
// these, and a photo made for such a screen keeps them in its colour table
// so that all its other colours can be given entries of their own.
//
// They are laid out so that entry i and entry 255 - i are each other's
// inverse (near enough), which is what lets an index be inverted in place.
#pragma once

#include "base/surface.h"

#include <array>
#include <cstdint>

namespace lumen::gdi {

struct StaticColor {
    std::uint8_t index; // its entry in the system palette
    std::uint8_t red, green, blue;

    constexpr Pixel pixel() const { return rgb(red, green, blue); }
};

inline constexpr std::array<StaticColor, 20> staticColors{{
    {0, 0, 0, 0},         {1, 128, 0, 0},       {2, 0, 128, 0},       {3, 128, 128, 0},
    {4, 0, 0, 128},       {5, 128, 0, 128},     {6, 0, 128, 128},     {7, 192, 192, 192},
    {8, 192, 220, 192},   {9, 166, 202, 240},   {246, 255, 251, 240}, {247, 160, 160, 164},
    {248, 128, 128, 128}, {249, 255, 0, 0},     {250, 0, 255, 0},     {251, 255, 255, 0},
    {252, 0, 0, 255},     {253, 255, 0, 255},   {254, 0, 255, 255},   {255, 255, 255, 255},
}};

// How many entries at each end of the system palette are static.
inline constexpr int staticColorsAtEachEnd = 10;

constexpr bool isStaticEntry(int index) { return index < staticColorsAtEachEnd || index >= 256 - staticColorsAtEachEnd; }

} // namespace lumen::gdi
