// Drawing one photo onto a 1024 x 768 screen, as the slideshow draws it,
// beside plain copies of the same number of bytes for scale; and a whole
// photo change, as the slideshow makes it, on a 256-colour screen beside a
// true-colour one.
#include "windows.h"

#include "base/clock.h"
#include "display/headless.h"
#include "gdi/freetypeface.h"
#include "gdi/rowmap.h"
#include "kernel/resfile.h"
#include "morvanteResources.h"
#include "runtime/system.h"
#include "user/user.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace lumen;

namespace {

LRESULT CALLBACK plainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, message, wParam, lParam);
}

struct Stage {
    VirtualClock clock;
    display::HeadlessScreen screen;
    std::unique_ptr<System> system;
    std::byte* photo = nullptr;
    std::byte* otherPhoto = nullptr;
    HWND window = 0;

    explicit Stage(int bitsPerPixel = 8) : screen({1024, 768, bitsPerPixel}, clock)
    {
        SystemConfig config;
        config.screen = &screen;
        config.clock = &clock;
        config.resources = {reinterpret_cast<std::byte*>(morvanteResources), std::size_t(morvanteResourcesSize)};
        config.settingsDirectory = "/nonexistent";
        config.openFontFace = lumen::gdi::openFreeTypeFace;
        system = std::make_unique<System>(config);
        HINSTANCE instance = GetModuleHandle(NULL);
        WNDCLASS wc{};
        wc.lpfnWndProc = plainWindowProc;
        wc.hInstance = instance;
        wc.lpszClassName = "Stage";
        RegisterClass(&wc);
        window = CreateWindowEx(WS_EX_TOPMOST, "Stage", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, 0, 0, instance,
                                NULL);
        photo = load(instance, 301);
        otherPhoto = load(instance, 302);
    }

    static std::byte* load(HINSTANCE instance, int id)
    {
        HRSRC r = FindResource(instance, MAKEINTRESOURCE(id), RT_BITMAP);
        auto* dib = static_cast<std::byte*>(LockResource(LoadResource(instance, r)));
        reinterpret_cast<BITMAPINFOHEADER*>(dib)->biClrUsed = 256;
        return dib;
    }
};

HPALETTE paletteOf(const BITMAPINFOHEADER* header)
{
    std::vector<std::byte> block(4 + 4 * 256);
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;
    const auto* colours = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::byte*>(header) + header->biSize);
    for (int i = 0; i < 256; ++i)
        logical->palPalEntry[i] = {colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue, 0};
    return CreatePalette(logical);
}

// One photo change, the two photos in turn: the screen cleared to black,
// the photo's palette made, selected and realised, the photo drawn, and
// what changed presented. Argument: the screen's bits per pixel.
void photoChange(benchmark::State& state)
{
    Stage stage(int(state.range(0)));
    std::byte* photos[] = {stage.photo, stage.otherPhoto};
    RECT all{0, 0, 1024, 768};
    int n = 0;
    for (auto _ : state) {
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(photos[n++ % 2]);
        int w = int(header->biWidth), h = int(header->biHeight);
        HDC dc = GetDC(stage.window);
        FillRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
        HPALETTE palette = paletteOf(header);
        HPALETTE previous = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
        SetDIBitsToDevice(dc, 512 - w / 2, 384 - h / 2, w, h, 0, 0, 0, h,
                          reinterpret_cast<const BYTE*>(header) + header->biSize + 1024,
                          reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
        SelectPalette(dc, previous, FALSE);
        DeleteObject(palette);
        ReleaseDC(stage.window, dc);
        stage.system->user().windows().present();
    }
}
BENCHMARK(photoChange)->Arg(8)->Arg(24)->Unit(benchmark::kMicrosecond);

// Argument: the screen's bits per pixel.
void drawPhoto(benchmark::State& state)
{
    Stage stage(int(state.range(0)));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(stage.photo);
    int w = int(header->biWidth), h = int(header->biHeight);
    const BYTE* bits = reinterpret_cast<const BYTE*>(stage.photo) + header->biSize + 1024;
    HDC dc = GetDC(stage.window);
    // Through the photo's own palette, realised, as the slideshow draws it.
    HPALETTE palette = paletteOf(header);
    HPALETTE previous = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
    for (auto _ : state) {
        int lines = SetDIBitsToDevice(dc, 192, 156, w, h, 0, 0, 0, h, bits,
                                      reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
        benchmark::DoNotOptimize(lines);
    }
    SelectPalette(dc, previous, FALSE);
    DeleteObject(palette);
    ReleaseDC(stage.window, dc);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * w * h * 4);
    state.counters["pixels"] = double(w) * h;
}
BENCHMARK(drawPhoto)->Arg(8)->Arg(24);

// The inner loop of drawPhoto alone, each way of mapping rows this
// processor has: the photo's rows of indices through a table of 256 pixels
// into rows of the same width. Argument: the way (0 plain, 1 AVX2, 2 AVX-512).
void mapPhotoRows(benchmark::State& state)
{
    auto which = gdi::RowMapper::Instructions(state.range(0));
    if (!gdi::RowMapper::supported(which)) {
        state.SkipWithError("this processor lacks those instructions");
        return;
    }
    Stage stage;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(stage.photo);
    int w = int(header->biWidth), h = int(header->biHeight);
    const auto* bits = reinterpret_cast<const std::uint8_t*>(stage.photo) + header->biSize + 1024;
    std::size_t stride = (std::size_t(w) + 3) & ~std::size_t(3);
    std::array<Pixel, 256> table;
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = Pixel(0x01000193u * std::uint32_t(i + 1));
    const gdi::RowMapper mapper(table, which);
    std::vector<Pixel> rows(std::size_t(w) * std::size_t(h));
    for (auto _ : state) {
        for (int y = 0; y < h; ++y)
            mapper.map(rows.data() + std::size_t(y) * std::size_t(w), bits + std::size_t(y) * stride, std::size_t(w));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * w * h * 4);
}
BENCHMARK(mapPhotoRows)->Arg(0)->Arg(1)->Arg(2);

// The same pixels as drawPhoto writes, copied row by row into the same
// place of the same window's surface from a ready-made block: the peer the
// drawing is measured against. Argument: the screen's bits per pixel.
void copyPhotoRows(benchmark::State& state)
{
    Stage stage(int(state.range(0)));
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(stage.photo);
    int w = int(header->biWidth), h = int(header->biHeight);
    Surface& surface = *stage.system->user().windows().get(stage.window)->surface;
    std::vector<Pixel> rows(std::size_t(w) * std::size_t(h), 0x00404040);
    for (auto _ : state) {
        for (int y = 0; y < h; ++y)
            std::memcpy(surface.row(156 + y) + 192, rows.data() + std::size_t(y) * std::size_t(w),
                        std::size_t(w) * sizeof(Pixel));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * w * h * 4);
}
BENCHMARK(copyPhotoRows)->Arg(8)->Arg(24);

// Filling a 1024 x 768 surface with one colour, beside memset of as many
// bytes: the clear to black (which gives whole pages back), and a colour
// whose bytes differ (the dialogs' grey).
void fillSurface(benchmark::State& state)
{
    Surface surface(1024, 768, rgb(1, 2, 3));
    Pixel colour = Pixel(state.range(0));
    for (auto _ : state) {
        surface.fill(surface.bounds(), colour);
        benchmark::ClobberMemory();
        surface.set(0, 0, 1); // a drawn pixel, as the photo leaves
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 1024 * 768 * 4);
}
BENCHMARK(fillSurface)->Arg(0)->Arg(0xC0C0C0);

void setBytes(benchmark::State& state)
{
    std::vector<std::byte> to(1024 * 768 * 4, std::byte{1});
    for (auto _ : state) {
        std::memset(to.data(), 0x5A, to.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(to.size()));
}
BENCHMARK(setBytes);

// A plain copy of as many bytes as the drawing writes (4 per pixel) and as
// many as the photo's rows hold (1 per pixel).
void copyBytes(benchmark::State& state)
{
    std::size_t n = std::size_t(state.range(0));
    std::vector<std::byte> from(n, std::byte{1}), to(n);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}
BENCHMARK(copyBytes)->Arg(640 * 456 * 4)->Arg(640 * 456);

} // namespace

BENCHMARK_MAIN();
