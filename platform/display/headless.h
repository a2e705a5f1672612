// A screen held in memory: the windows are stacked into one framebuffer of
// the chosen size, and input comes from whoever drives it (a test's
// scripted user). It can write a PNG of the screen each time what it shows
// changes, so that a run without a desktop can be watched.
#pragma once

#include "display/screen.h"

#include <deque>
#include <filesystem>
#include <optional>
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

    static constexpr Pixel desktopColor = rgb(0, 128, 128);

    HeadlessScreen(ScreenFormat format, Clock& clock);

    void setDriver(Driver* driver) { driver_ = driver; }
    // Snapshots go to `directory` (created when missing) as 0001.png, 0002.png, ...
    void setSnapshotDirectory(std::filesystem::path directory);

    void inject(const InputEvent& event) { pending_.push_back(event); }
    bool inputPending() const { return !pending_.empty(); }

    const Surface& framebuffer() const { return framebuffer_; }
    bool cursorVisible() const { return cursor_.has_value(); }
    // The cursor shown, nullptr while it is hidden.
    const CursorImage* cursor() const { return cursor_ ? &*cursor_ : nullptr; }
    Point pointer() const { return pointer_; }
    // The windows as last presented, topmost first.
    const std::vector<ScreenWindow>& windows() const { return shown_; }

    ScreenFormat format() const override { return format_; }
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
    std::optional<CursorImage> cursor_;
    Point pointer_;
    int frames_ = 0;
    int snapshots_ = 0;

    void compose(Surface& out) const;
};

// Writes a surface as an 8-bit RGB PNG; false and a reason when it cannot.
bool writePng(const Surface& surface, const std::filesystem::path& file, std::string* error = nullptr);

} // namespace lumen::display
