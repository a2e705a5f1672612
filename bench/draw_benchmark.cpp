// Drawing one photo onto a 1024 x 768 screen, as the slideshow draws it,
// beside plain copies of the same number of bytes for scale.
#include "windows.h"

#include "base/clock.h"
#include "display/headless.h"
#include "kernel/resfile.h"
#include "morvanteResources.h"
#include "runtime/system.h"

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
    display::HeadlessScreen screen{{1024, 768, 8}, clock};
    std::unique_ptr<System> system;
    std::byte* photo = nullptr;
    HWND window = 0;

    Stage()
    {
        SystemConfig config;
        config.screen = &screen;
        config.clock = &clock;
        config.resources = {reinterpret_cast<std::byte*>(morvanteResources), std::size_t(morvanteResourcesSize)};
        config.settingsDirectory = "/nonexistent";
        system = std::make_unique<System>(config);
        HINSTANCE instance = GetModuleHandle(NULL);
        WNDCLASS wc{};
        wc.lpfnWndProc = plainWindowProc;
        wc.hInstance = instance;
        wc.lpszClassName = "Stage";
        RegisterClass(&wc);
        window = CreateWindowEx(WS_EX_TOPMOST, "Stage", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, 0, 0, instance,
                                NULL);
        HRSRC r = FindResource(instance, MAKEINTRESOURCE(301), RT_BITMAP);
        photo = static_cast<std::byte*>(LockResource(LoadResource(instance, r)));
    }
};

void drawPhoto(benchmark::State& state)
{
    Stage stage;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(stage.photo);
    header->biClrUsed = 256;
    int w = int(header->biWidth), h = int(header->biHeight);
    const BYTE* bits = reinterpret_cast<const BYTE*>(stage.photo) + header->biSize + 1024;
    HDC dc = GetDC(stage.window);
    for (auto _ : state) {
        int lines = SetDIBitsToDevice(dc, 192, 156, w, h, 0, 0, 0, h, bits,
                                      reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
        benchmark::DoNotOptimize(lines);
    }
    ReleaseDC(stage.window, dc);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * w * h * 4);
    state.counters["pixels"] = double(w) * h;
}
BENCHMARK(drawPhoto);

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
