// The platform's own icons, drawn from simple shapes at 32 x 32 pixels.
#include "gdi/objects.h"

#include <cmath>

namespace lumen::gdi {

namespace {

constexpr std::uint32_t opaque(Pixel p) { return 0xFF000000u | p; }

class Canvas {
public:
    Canvas() { icon_.width = icon_.height = 32, icon_.argb.assign(32 * 32, 0); }
    void put(int x, int y, Pixel p)
    {
        if (x >= 0 && y >= 0 && x < 32 && y < 32)
            icon_.argb[std::size_t(y * 32 + x)] = opaque(p);
    }
    void rect(int l, int t, int r, int b, Pixel p)
    {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                put(x, y, p);
    }
    // A disc of `radius` around the icon's centre, with a 1-pixel outline.
    void disc(double radius, Pixel fill, Pixel outline)
    {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                double d = std::hypot(x + 0.5 - 16, y + 0.5 - 16);
                if (d <= radius)
                    put(x, y, d > radius - 1.2 ? outline : fill);
            }
    }
    void triangle(Pixel fill, Pixel outline)
    {
        for (int y = 2; y < 30; ++y) {
            double half = (y - 2) * 15.0 / 28.0;
            int l = int(std::lround(16 - half)), r = int(std::lround(16 + half));
            for (int x = l; x < r; ++x)
                put(x, y, (x == l || x == r - 1 || y == 29) ? outline : fill);
        }
    }
    void diagonalCross(int size, Pixel p)
    {
        for (int i = -size; i <= size; ++i)
            for (int t = -1; t <= 1; ++t) {
                put(16 + i + t, 16 + i, p);
                put(16 + i + t, 16 - i, p);
            }
    }
    Icon take() { return std::move(icon_); }

private:
    Icon icon_;
};

} // namespace

Icon makeStockIcon(int id)
{
    const Pixel black = rgb(0, 0, 0), white = rgb(255, 255, 255);
    Canvas c;
    switch (id) {
    case 32513: // IDI_HAND: a red stop disc with a white cross
        c.disc(15, rgb(255, 0, 0), black);
        c.diagonalCross(7, white);
        break;
    case 32514: // IDI_QUESTION: a white disc with a question mark
        c.disc(15, white, black);
        c.rect(12, 7, 20, 9, black);
        c.rect(19, 8, 21, 14, black);
        c.rect(15, 13, 20, 15, black);
        c.rect(15, 14, 17, 19, black);
        c.rect(15, 22, 17, 24, black);
        c.rect(11, 8, 13, 11, black);
        break;
    case 32515: // IDI_EXCLAMATION: a yellow warning triangle
        c.triangle(rgb(255, 255, 0), black);
        c.rect(15, 10, 17, 22, black);
        c.rect(15, 24, 17, 26, black);
        break;
    case 32516: // IDI_ASTERISK: a blue disc with an "i"
        c.disc(15, rgb(0, 0, 255), black);
        c.rect(15, 7, 17, 10, white);
        c.rect(15, 12, 17, 24, white);
        c.rect(13, 23, 19, 25, white);
        break;
    case 32512: // IDI_APPLICATION: a window with a caption
        c.rect(2, 4, 30, 28, black);
        c.rect(3, 5, 29, 27, white);
        c.rect(3, 5, 29, 9, rgb(0, 0, 128));
        break;
    default:
        return {};
    }
    return c.take();
}

} // namespace lumen::gdi
