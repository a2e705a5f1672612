// A screen held in memory: the windows are stacked into one framebuffer of
// the chosen size, and input comes from whoever drives it (a test's
// scripted user). It can write a PNG of the screen each time what it shows
// changes, so that a run without a desktop can be watched.
#pragma once

#include "display/screen.h"

#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumen::display {

class HeadlessScreen final : public Screen {
public:
    // Someone acting on the screen while the program waits for input.
    class Driver {
    public:
        virtual ~Driver() = default;
        // Called when the program has nothing to do until `deadline` (or
        // until input comes, with no deadline). The driver may inject input
        // or let the clock run; the program then goes on.
        virtual void idle(std::optional<Tick> deadline) = 0;
    };

    // The desktop's colour: a static colour, entry 6 of the system palette.
    static constexpr Pixel desktopColor = rgb(0, 128, 128);
    static constexpr Pixel desktopEntry = 6;

    HeadlessScreen(ScreenFormat format, Clock& clock);

    void setDriver(Driver* driver) { driver_ = driver; }
    // Writes one snapshot: the framebuffer, and at 8 bits per pixel the
    // palette's colours, to a file (display/pngwriter.h: writePng). False,
    // with why, when it cannot.
    using SnapshotWriter = std::function<bool(const Surface& framebuffer, const std::filesystem::path& file,
                                              std::string* error, const std::array<Pixel, 256>* palette)>;

    // Snapshots go to `directory` (created when missing) as 0001.png, 0002.png, ...,
    // each written by `write`; one that cannot be written is said on
    // standard error after `program`.
    void setSnapshotDirectory(std::filesystem::path directory, std::string program, SnapshotWriter write);

    void inject(const InputEvent& event) { pending_.push_back(event); }
    // The screen takes another size, as a display does when its mode
    // changes: it shows the desktop until the next present, and input says
    // so (InputEvent ScreenResized) after what was injected before.
    void resize(Size size);
    bool inputPending() const { return !pending_.empty(); }

    // What the screen shows, as the screen holds it: at 8 bits per pixel,
    // entries of palette().
    const Surface& framebuffer() const { return framebuffer_; }
    // What the screen shows, in colours (0x00RRGGBB) whatever its depth.
    Surface picture() const;
    Pixel colorAt(int x, int y) const
    {
        Pixel p = framebuffer_.at(x, y);
        return paletteDevice() ? palette_[p & 0xFF] : p;
    }
    bool paletteDevice() const { return format_.bitsPerPixel == 8; }
    // The colours of the system palette's entries as last presented.
    const std::array<Pixel, 256>& palette() const { return palette_; }
    bool cursorVisible() const { return cursor_.has_value(); }
    // The cursor shown, nullptr while it is hidden.
    const CursorImage* cursor() const { return cursor_ ? &*cursor_ : nullptr; }
    Point pointer() const { return pointer_; }
    // The windows as last presented, topmost first.
    const std::vector<ScreenWindow>& windows() const { return shown_; }

    ScreenFormat format() const override { return format_; }
    void setPalette(const std::array<Pixel, 256>& colors) override { pendingPalette_ = colors; }
    void present(std::span<const ScreenWindow> stack, std::span<const Damage> damage) override;
    std::optional<InputEvent> waitForInput(std::optional<Tick> deadline) override;
    void setCursor(const CursorImage* image) override
    {
        cursor_ = image ? std::optional<CursorImage>(*image) : std::nullopt;
    }
    void movePointer(Point to) override { pointer_ = to; }

private:
    ScreenFormat format_;
    Clock& clock_;
    Driver* driver_ = nullptr;
    std::deque<InputEvent> pending_;
    Surface framebuffer_;
    Surface composed_; // the next frame, composed before it replaces the last
    std::vector<ScreenWindow> shown_;
    std::optional<std::filesystem::path> snapshotDirectory_;
    std::string program_; // the name its messages begin with
    SnapshotWriter writeSnapshot_;
    std::array<Pixel, 256> palette_{};
    std::optional<std::array<Pixel, 256>> pendingPalette_;
    std::optional<CursorImage> cursor_;
    Point pointer_;
    int frames_ = 0;
    int snapshots_ = 0;

    void compose(Surface& out) const;
    Pixel desktop() const { return paletteDevice() ? desktopEntry : desktopColor; }
};

} // namespace lumen::display
