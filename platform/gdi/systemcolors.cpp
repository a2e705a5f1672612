#include "gdi/systemcolors.h"

namespace lumen::gdi {

SystemColors::SystemColors()
{
    // The platform's standard colour scheme.
    colors_ = {
        rgb(192, 192, 192), // COLOR_SCROLLBAR
        rgb(0, 128, 128),   // COLOR_BACKGROUND
        rgb(0, 0, 128),     // COLOR_ACTIVECAPTION
        rgb(255, 255, 255), // COLOR_INACTIVECAPTION
        rgb(255, 255, 255), // COLOR_MENU
        rgb(255, 255, 255), // COLOR_WINDOW
        rgb(0, 0, 0),       // COLOR_WINDOWFRAME
        rgb(0, 0, 0),       // COLOR_MENUTEXT
        rgb(0, 0, 0),       // COLOR_WINDOWTEXT
        rgb(255, 255, 255), // COLOR_CAPTIONTEXT
        rgb(192, 192, 192), // COLOR_ACTIVEBORDER
        rgb(192, 192, 192), // COLOR_INACTIVEBORDER
        rgb(255, 255, 255), // COLOR_APPWORKSPACE
        rgb(0, 0, 128),     // COLOR_HIGHLIGHT
        rgb(255, 255, 255), // COLOR_HIGHLIGHTTEXT
        rgb(192, 192, 192), // COLOR_BTNFACE
        rgb(128, 128, 128), // COLOR_BTNSHADOW
        rgb(128, 128, 128), // COLOR_GRAYTEXT
        rgb(0, 0, 0),       // COLOR_BTNTEXT
        rgb(0, 0, 0),       // COLOR_INACTIVECAPTIONTEXT
        rgb(255, 255, 255), // COLOR_BTNHIGHLIGHT
    };
}

Pixel SystemColors::get(int index) const
{
    return index >= 0 && index < int(colors_.size()) ? colors_[std::size_t(index)] : 0;
}

} // namespace lumen::gdi
