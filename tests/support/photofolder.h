// The photo folder the tests show: a damaged JPEG, a 10 x 10 PNG, a JPEG
// whose camera was held a quarter turn (EXIF orientation 6), a PNG half
// transparent, a JPEG larger than a 1024 x 768 screen, a note that is not a
// picture, and 25 small pictures in two subfolders. In name order the first
// usable picture is the turned one, and the first 20 usable end within the
// second subfolder.
#pragma once

#include "support/picturewriter.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace lumen::test {

namespace photofolder {

inline constexpr Rgb red{220, 30, 30}, green{30, 200, 60}, blue{40, 60, 220}, yellow{230, 210, 40};
inline constexpr Rgb white{255, 255, 255};

// The turned picture as stored: 400 x 300, so 300 x 400 upright, whose
// upright quarters are then blue, red (top) and yellow, green (bottom).
inline constexpr int turnedStoredWidth = 400, turnedStoredHeight = 300;

// The colour of small picture n (1 to 25).
inline Rgb smallColour(int n) { return {std::uint8_t(40 + n * 8), std::uint8_t(250 - n * 8), std::uint8_t(n * 5)}; }

inline std::string smallName(int n)
{
    std::string number = (n < 10 ? "0" : "") + std::to_string(n);
    return (n <= 12 ? "s1/p" : "s2/p") + number + (n % 2 ? ".jpg" : ".png");
}

} // namespace photofolder

inline void makePhotoFolder(const std::filesystem::path& dir)
{
    using namespace photofolder;
    std::vector<std::uint8_t> damaged = jpegFile(quarters(256, 256, {red, green, blue, yellow}));
    damaged.resize(damaged.size() * 6 / 10);
    writeFile(dir / "a-damaged.jpg", damaged);
    writeFile(dir / "b-tiny.png", pngFile(quarters(10, 10, {red, green, blue, yellow})));
    writeFile(dir / "c-turned.jpg",
              jpegFile(quarters(turnedStoredWidth, turnedStoredHeight, {red, green, blue, yellow}), 6));
    photos::Picture half = quarters(200, 100, {white, red, white, red});
    for (int y = 0; y < half.height; ++y)
        for (int x = half.width / 2; x < half.width; ++x)
            half.pixel(x, y)[3] = 0;
    writeFile(dir / "d-alpha.png", pngFile(half));
    writeFile(dir / "e-large.jpg", jpegFile(quarters(2048, 1024, {green, green, blue, blue})));
    std::ofstream(dir / "notes.txt") << "not a picture\n";
    for (int n = 1; n <= 25; ++n) {
        Rgb c = smallColour(n);
        photos::Picture p = quarters(128, 96, {c, c, c, c});
        writeFile(dir / smallName(n), n % 2 ? jpegFile(p) : pngFile(p));
    }
}

} // namespace lumen::test
