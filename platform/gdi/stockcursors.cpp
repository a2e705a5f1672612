// The platform's own cursors, drawn as 32 x 32 monochrome masks: the arrow,
// the I-beam, the hourglass, the cross-hair and the upward arrow.
//
// Each shape is drawn below as rows of text placed at a corner of the
// image: '#' black, 'o' white, '~' the screen inverted, anything else the
// screen. The hot spot is given in the drawing's own coordinates.
#include "gdi/objects.h"

#include <initializer_list>
#include <string_view>

namespace lumen::gdi {

namespace {

constexpr int cursorSize = 32;

CursorImage drawn(Point at, Point hotSpot, std::initializer_list<std::string_view> rows)
{
    CursorImage image = CursorImage::transparent(cursorSize, cursorSize, {at.x + hotSpot.x, at.y + hotSpot.y});
    int y = at.y;
    for (std::string_view row : rows) {
        for (int x = 0; x < int(row.size()); ++x) {
            switch (row[std::size_t(x)]) {
            case '#': image.set(at.x + x, y, CursorImage::Shade::Black); break;
            case 'o': image.set(at.x + x, y, CursorImage::Shade::White); break;
            case '~': image.set(at.x + x, y, CursorImage::Shade::Inverted); break;
            default: break;
            }
        }
        ++y;
    }
    return image;
}

} // namespace

CursorImage makeStockCursor(int id)
{
    switch (id) {
    case 32512: // IDC_ARROW: the white arrow outlined in black, pointing with its tip
        return drawn({0, 0}, {0, 0},
                     {"#",
                      "##",
                      "#o#",
                      "#oo#",
                      "#ooo#",
                      "#oooo#",
                      "#ooooo#",
                      "#oooooo#",
                      "#ooooooo#",
                      "#oooooooo#",
                      "#ooooo#####",
                      "#oo#oo#",
                      "#o# #oo#",
                      "##  #oo#",
                      "#    #oo#",
                      "     #oo#",
                      "      #oo#",
                      "      #oo#",
                      "       ##"});
    case 32513: // IDC_IBEAM: a thin I-beam that inverts what lies beneath, pointing with its middle
        return drawn({12, 8}, {3, 8},
                     {"~~~ ~~~",
                      "   ~",
                      "   ~",
                      "   ~",
                      "   ~",
                      "   ~",
                      "   ~",
                      "   ~",
                      "   ~",
                      "   ~",
                      "   ~",
                      "   ~",
                      "   ~",
                      "   ~",
                      "   ~",
                      "   ~",
                      "~~~ ~~~"});
    case 32514: // IDC_WAIT: the hourglass, sand running through it
        return drawn({8, 5}, {8, 11},
                     {"################",
                      "#oooooooooooooo#",
                      "################",
                      " #oooooooooooo#",
                      " #o#o#o#o#o#oo#",
                      " #oo#o#o#o#o#o#",
                      "  #oo#o#o#o#o#",
                      "   #oo#o#o#o#",
                      "    #oo#o#o#",
                      "     #oo#o#",
                      "      #o##",
                      "      #oo#",
                      "     #oo#o#",
                      "    #ooooooo#",
                      "   #ooooo#ooo#",
                      "  #ooooo#o#ooo#",
                      " #oooo#o#o#o#oo#",
                      " #oo#o#o#o#o#oo#",
                      " #o#o#o#o#o#o#o#",
                      "################",
                      "#oooooooooooooo#",
                      "################"});
    case 32515: // IDC_CROSS: a thin cross-hair that inverts what lies beneath, open at its centre
        return drawn({6, 6}, {9, 9},
                     {"         ~",
                      "         ~",
                      "         ~",
                      "         ~",
                      "         ~",
                      "         ~",
                      "         ~",
                      "",
                      "",
                      "~~~~~~~     ~~~~~~~",
                      "",
                      "",
                      "         ~",
                      "         ~",
                      "         ~",
                      "         ~",
                      "         ~",
                      "         ~",
                      "         ~"});
    case 32516: // IDC_UPARROW: an arrow pointing up, outlined in black, pointing with its tip
        return drawn({9, 4}, {6, 0},
                     {"      #",
                      "     #o#",
                      "    #ooo#",
                      "   #ooooo#",
                      "  #ooooooo#",
                      " #ooooooooo#",
                      "#####ooo#####",
                      "    #ooo#",
                      "    #ooo#",
                      "    #ooo#",
                      "    #ooo#",
                      "    #ooo#",
                      "    #ooo#",
                      "    #ooo#",
                      "    #####"});
    default:
        return {};
    }
}

} // namespace lumen::gdi
