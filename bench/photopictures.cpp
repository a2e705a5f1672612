// photopictures: writes COUNT JPEG pictures of WIDTH x HEIGHT pixels into
// FOLDER (photo01.jpg, photo02.jpg, ...) that take as long to decode as
// photographs do: smooth light, fine texture and grain at quality 90. The
// first has a flat patch of colour C4782C in its middle, for a timer to
// watch.
//
//   photopictures FOLDER [COUNT [WIDTH HEIGHT]]     (20, 4000 x 3000)
#include "support/picturewriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::uint32_t hash(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

lumen::photos::Picture photograph(int width, int height, int n)
{
    lumen::photos::Picture p(width, height);
    const double phase = n * 0.7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double light = 0.5 + 0.35 * std::sin(3.1 * u + phase) * std::cos(2.3 * v - phase);
            const double texture = 12 * std::sin(x * 0.21 + std::sin(y * 0.037) * 9) * std::cos(y * 0.17);
            const int grain = int(hash(std::uint32_t(y * width + x + n * 7919)) % 17) - 8;
            std::uint8_t* px = p.pixel(x, y);
            const double base[3] = {220 * light + 20, 180 * light + 30 * v, 140 * (1 - light) + 40};
            for (int c = 0; c < 3; ++c)
                px[c] = std::uint8_t(std::clamp(base[c] + texture * (c + 1) / 3 + grain, 0.0, 255.0));
            px[3] = 255;
        }
    if (n == 1)
        for (int y = height * 2 / 5; y < height * 3 / 5; ++y)
            for (int x = width * 2 / 5; x < width * 3 / 5; ++x) {
                std::uint8_t* px = p.pixel(x, y);
                px[0] = 0xC4, px[1] = 0x78, px[2] = 0x2C;
            }
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: photopictures FOLDER [COUNT [WIDTH HEIGHT]]\n");
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 20;
    const int width = argc > 4 ? std::atoi(argv[3]) : 4000, height = argc > 4 ? std::atoi(argv[4]) : 3000;
    for (int n = 1; n <= count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "photo%02d.jpg", n);
        lumen::test::writeFile(std::filesystem::path(argv[1]) / name,
                               lumen::test::jpegFile(photograph(width, height, n), std::nullopt, 90));
    }
    return 0;
}
