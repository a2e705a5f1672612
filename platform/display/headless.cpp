#include "display/headless.h"

#include "base/staticcolors.h"
#include "display/compose.h"

#include <cstdio>
#include <cstring>
#include <png.h>
#include <unistd.h>
#include <utility>

namespace lumen::display {

HeadlessScreen::HeadlessScreen(ScreenFormat format, Clock& clock)
    : format_(format), clock_(clock), framebuffer_(format.width, format.height),
      composed_(format.width, format.height), pointer_{format.width / 2, format.height / 2}
{
    framebuffer_.fill(framebuffer_.bounds(), desktop());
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

void HeadlessScreen::setSnapshotDirectory(std::filesystem::path directory, std::string program)
{
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    snapshotDirectory_ = std::move(directory);
    program_ = std::move(program);
}

void HeadlessScreen::compose(Surface& out) const
{
    composeStack(shown_, out.bounds(), desktop(), out);
}

void HeadlessScreen::present(std::span<const ScreenWindow> stack, std::span<const Damage>)
{
    shown_.assign(stack.begin(), stack.end());
    compose(composed_);
    // New colours and the pixels drawn in them make one frame.
    bool recoloured = pendingPalette_ && *pendingPalette_ != palette_;
    if (pendingPalette_)
        palette_ = *std::exchange(pendingPalette_, std::nullopt);
    if (!recoloured && composed_.pixels() == framebuffer_.pixels() && frames_ > 0)
        return;
    std::swap(framebuffer_, composed_);
    ++frames_;
    if (!snapshotDirectory_)
        return;
    char name[32];
    std::snprintf(name, sizeof name, "%04d.png", snapshots_ + 1);
    std::string error;
    if (writePng(framebuffer_, *snapshotDirectory_ / name, &error, paletteDevice() ? &palette_ : nullptr))
        ++snapshots_;
    else
        std::fprintf(stderr, "%s: cannot write a snapshot: %s\n", program_.c_str(), error.c_str());
}

std::optional<InputEvent> HeadlessScreen::waitForInput(std::optional<Tick> deadline)
{
    for (;;) {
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

namespace {

// One row of a PNG: a byte per pixel for palette entries, else red, green, blue.
void packRow(const Pixel* pixels, int width, bool entries, png_byte* out)
{
    for (int x = 0; x < width; ++x) {
        Pixel p = pixels[x];
        if (entries) {
            *out++ = png_byte(p);
            continue;
        }
        *out++ = png_byte(redOf(p));
        *out++ = png_byte(greenOf(p));
        *out++ = png_byte(blueOf(p));
    }
}

} // namespace

bool writePng(const Surface& surface, const std::filesystem::path& file, std::string* error,
              const std::array<Pixel, 256>* palette)
{
    std::filesystem::path temporary = file;
    temporary += ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        if (error)
            *error = file.string() + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;
    std::vector<png_byte> row(std::size_t(surface.width()) * 3);
    std::array<png_color, 256> colors{};
    if (palette)
        for (std::size_t i = 0; i < colors.size(); ++i)
            colors[i] = {png_byte(redOf((*palette)[i])), png_byte(greenOf((*palette)[i])), png_byte(blueOf((*palette)[i]))};
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, out);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, png_uint_32(surface.width()), png_uint_32(surface.height()), 8,
                     palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (palette)
            png_set_PLTE(png, info, colors.data(), int(colors.size()));
        png_write_info(png, info);
        for (int y = 0; y < surface.height(); ++y) {
            packRow(surface.row(y), surface.width(), palette != nullptr, row.data());
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    ok = std::fclose(out) == 0 && ok;
    bool written = ok;
    if (written) {
        std::error_code ec;
        std::filesystem::rename(temporary, file, ec);
        written = !ec;
    }
    if (!written) {
        std::filesystem::remove(temporary);
        if (error && error->empty())
            *error = file.string() + ": the PNG could not be written";
    }
    return written;
}

} // namespace lumen::display
