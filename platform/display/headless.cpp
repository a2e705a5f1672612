/*
 * Keeps the screen as two surfaces of equal size: present composes the whole stack into one,
 * compares it with the other, and swaps them when the picture or its colours differ. Colours given
 * to setPalette wait for that same call, so a frame and its palette change together. Input runs
 * through one queue, which inject and resize fill and waitForInput empties from the front; when it
 * is empty, the driver, the clock or a signal decides how the wait goes on.
 */
#include "display/headless.h"

#include "base/staticcolors.h"
#include "display/compose.h"

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace lumen::display {

HeadlessScreen::HeadlessScreen(ScreenFormat format, Clock& clock)
    : format_(format), clock_(clock), framebuffer_(format.width, format.height),
      composed_(format.width, format.height), pointer_{format.width / 2, format.height / 2}
{
    framebuffer_.fill(framebuffer_.bounds(), desktop());
    // The other 236 entries stay 0, black, until a present brings a full palette.
    if (paletteDevice())
        for (const gdi::StaticColor& s : gdi::staticColors)
            palette_[s.index] = s.pixel();
}

void HeadlessScreen::resize(Size size)
{
    if (size == Size{format_.width, format_.height})
        return;
    format_.width = size.width;
    format_.height = size.height;
    // Both surfaces change size together, since present compares and swaps them.
    framebuffer_ = Surface(size.width, size.height);
    framebuffer_.fill(framebuffer_.bounds(), desktop());
    composed_ = Surface(size.width, size.height);
    InputEvent resized;
    resized.kind = InputEvent::Kind::ScreenResized;
    resized.time = clock_.now();
    pending_.push_back(resized);
}

Surface HeadlessScreen::picture() const
{
    if (!paletteDevice())
        return framebuffer_;
    Surface out(framebuffer_.width(), framebuffer_.height());
    for (int y = 0; y < out.height(); ++y) {
        const Pixel* from = framebuffer_.row(y);
        Pixel* to = out.row(y);
        for (int x = 0; x < out.width(); ++x)
            to[x] = palette_[from[x] & 0xFF];
    }
    return out;
}

void HeadlessScreen::setSnapshotDirectory(std::filesystem::path directory, std::string program,
                                          SnapshotWriter write)
{
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    snapshotDirectory_ = std::move(directory);
    program_ = std::move(program);
    writeSnapshot_ = std::move(write);
}

void HeadlessScreen::compose(Surface& out) const
{
    composeStack(shown_, out.bounds(), desktop(), out);
}

void HeadlessScreen::present(std::span<const ScreenWindow> stack, std::span<const Damage>)
{
    shown_.assign(stack.begin(), stack.end());
    // The damage list goes unused: the whole stack is composed anew, which overwrites the older
    // frame that the last swap left here.
    compose(composed_);
    // New colours and the pixels drawn in them make one frame.
    bool recoloured = pendingPalette_ && *pendingPalette_ != palette_;
    if (pendingPalette_)
        palette_ = *std::exchange(pendingPalette_, std::nullopt);
    // The first present counts as a frame even when it equals the bare desktop the constructor
    // drew.
    if (!recoloured && composed_.pixels() == framebuffer_.pixels() && frames_ > 0)
        return;
    std::swap(framebuffer_, composed_);
    ++frames_;
    if (!snapshotDirectory_ || !writeSnapshot_)
        return;
    char name[32];
    // The number advances only on success: with two written, a failed 0003.png is tried again
    // under that name at the next changed frame.
    std::snprintf(name, sizeof name, "%04d.png", snapshots_ + 1);
    std::string error;
    if (writeSnapshot_(framebuffer_, *snapshotDirectory_ / name, &error, paletteDevice() ? &palette_ : nullptr))
        ++snapshots_;
    else
        std::fprintf(stderr, "%s: cannot write a snapshot: %s\n", program_.c_str(), error.c_str());
}

std::optional<InputEvent> HeadlessScreen::waitForInput(std::optional<Tick> deadline)
{
    for (;;) {
        // Queued input comes before the deadline check, so a deadline already past still yields a
        // waiting event.
        if (!pending_.empty()) {
            InputEvent e = pending_.front();
            pending_.pop_front();
            return e;
        }
        if (deadline && clock_.now() >= *deadline)
            return std::nullopt;
        if (driver_) {
            // The driver may have done anything meanwhile, posting messages
            // among it: the program looks at its queue again.
            driver_->idle(deadline);
            if (!pending_.empty())
                continue;
            return std::nullopt;
        }
        if (deadline) {
            clock_.sleepUntil(*deadline);
            return std::nullopt;
        }
        // Nothing will ever happen on a screen nobody drives: sleep until
        // a signal ends the program.
        pause();
    }
}

} // namespace lumen::display
