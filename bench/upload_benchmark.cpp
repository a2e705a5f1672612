// Copying a whole 1920 x 1080 frame to the X server: on a true-colour
// screen of 24 bits, where the pixels go as they are, beside one of 16
// and one of 15 bits, where each pixel is converted on the way. First the
// conversion alone, beside the plain copy of the 24-bit screen's rows;
// then whole frames through the screen onto private X servers, shared
// memory and the server's own work included.
#include "base/clock.h"
#include "display/x11pixelformat.h"
#include "display/x11screen.h"
#include "xvfb.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace lumen;

namespace {

constexpr Size frame{1920, 1080};

// A frame of many colours, as a photo has.
Surface picture()
{
    Surface s(frame.width, frame.height);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            s.set(x, y, rgb(unsigned(x * 7 + y), unsigned(y * 3 + x / 5), unsigned(x ^ y)));
    return s;
}

void CopyRows32(benchmark::State& state)
{
    const Surface pixels = picture();
    std::vector<std::uint8_t> to(std::size_t(frame.width) * 4 * std::size_t(frame.height));
    for (auto _ : state) {
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(&to[std::size_t(y) * std::size_t(frame.width) * 4], pixels.row(y),
                        std::size_t(frame.width) * 4);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetItemsProcessed(state.iterations() * frame.width * frame.height);
}
BENCHMARK(CopyRows32)->Unit(benchmark::kMillisecond);

void PackRows16(benchmark::State& state)
{
    const Surface pixels = picture();
    const auto format = *display::PackedPixelFormat::make({0xF800, 0x07E0, 0x001F}, false);
    const std::size_t stride = display::PackedPixelFormat::rowBytes(frame.width);
    std::vector<std::uint8_t> to(stride * std::size_t(frame.height));
    for (auto _ : state) {
        for (int y = 0; y < frame.height; ++y)
            format.packRow(&to[std::size_t(y) * stride], pixels.row(y), frame.width);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetItemsProcessed(state.iterations() * frame.width * frame.height);
}
BENCHMARK(PackRows16)->Unit(benchmark::kMillisecond);

// Whole frames onto a private server of `depth` bits; arguments: the depth,
// and 1 for shared memory, 0 for put-image requests on the connection.
void UploadFrame(benchmark::State& state)
{
    const int depth = int(state.range(0));
    const bool shared = state.range(1) != 0;
    std::string error;
    test::Xvfb::Options options;
    options.width = frame.width;
    options.height = frame.height;
    options.depth = depth;
    options.firstDisplay = 360;
    if (!shared)
        options.arguments = {"-extension", "MIT-SHM"};
    std::unique_ptr<test::Xvfb> server = test::Xvfb::start(options, &error);
    if (!server) {
        state.SkipWithError(error.c_str());
        return;
    }
    RealClock clock;
    std::unique_ptr<display::X11Screen> screen =
        display::X11Screen::open({.displayName = server->display().c_str()}, clock, &error);
    if (!screen) {
        state.SkipWithError(error.c_str());
        return;
    }
    const Surface pixels = picture();
    const display::ScreenWindow window{1, Rect::fromSize({0, 0}, frame), false, &pixels, "frame"};
    const display::Damage whole{1, Rect::fromSize({0, 0}, frame)};
    screen->present({&window, 1}, {});
    while (screen->waitForInput(clock.now() + 200)) {
    }
    // Each present waits, when its rows do not fit beside the last one's,
    // for the server to have read what it was given: frames one after
    // another measure both sides.
    for (auto _ : state) {
        screen->present({&window, 1}, {&whole, 1});
        screen->waitForInput(clock.now());
    }
    state.SetItemsProcessed(state.iterations() * frame.width * frame.height);
}
BENCHMARK(UploadFrame)
    ->ArgNames({"depth", "shared"})
    ->Args({24, 1})
    ->Args({16, 1})
    ->Args({15, 1})
    ->Args({24, 0})
    ->Args({16, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
