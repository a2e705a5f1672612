// The photo folder the tests show: a damaged JPEG, a 10 x 10 PNG, a JPEG
// whose camera was held a quarter turn (EXIF orientation 6), a PNG half
// transparent, a JPEG larger than a 1024 x 768 screen, a note that is not a
// picture, and 25 small pictures in two subfolders. In name order the first
// usable picture is the turned one, and the first 20 usable end within the
// second subfolder.
#pragma once

#include "support/picturewriter.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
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

// Holds an album's workers before the pictures of the given names (an
// album request's beforePreparing) until they are let through, one by one
// or all at once. Its state is shared with the workers, which may outlive
// the album and the test's own scope; all are let go when it goes.
class PictureGate {
public:
    std::function<void(const std::filesystem::path&)> holding(std::set<std::string> names)
    {
        return [self = shared, names = std::move(names)](const std::filesystem::path& picture) {
            if (!names.contains(picture.filename().string()))
                return;
            std::unique_lock lock(self->mutex);
            ++self->held;
            self->changed.notify_all();
            self->changed.wait(lock, [&] { return self->open || self->through.contains(picture.filename().string()); });
            --self->held;
        };
    }
    int held() const
    {
        std::lock_guard lock(shared->mutex);
        return shared->held;
    }
    // Lets the pictures of these names through from now on.
    void letThrough(const std::set<std::string>& names)
    {
        std::lock_guard lock(shared->mutex);
        shared->through.insert(names.begin(), names.end());
        shared->changed.notify_all();
    }
    void letGo()
    {
        std::lock_guard lock(shared->mutex);
        shared->open = true;
        shared->changed.notify_all();
    }
    ~PictureGate() { letGo(); }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        std::set<std::string> through;
        int held = 0;
    };
    std::shared_ptr<State> shared = std::make_shared<State>();
};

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
