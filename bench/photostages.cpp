// photostages: where the time of one photo goes, stage by stage, as the
// photo folder makes it: the file read, decoded (at the size the reader
// chooses for the screen), turned upright, scaled to fit the screen,
// reduced to 256 colours and dithered (one stage: the quantiser does both),
// and packed as a photo resource's bitmap.
//
//   photostages FILE WIDTHxHEIGHT [RUNS [THREADS]]
//
// RUNS: 5, the median of each stage. THREADS: the quantiser's threads, as
// many as the first photo's worker gets (up to 4) unless given.
#include "photos/converter.h"
#include "photos/fitting.h"
#include "photos/orientation.h"
#include "photos/packeddib.h"
#include "photos/quantizer.h"
#include "photos/readers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

using namespace lumen::photos;
using lumen::Size;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    int width = 0, height = 0;
    if (argc < 3 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "usage: photostages FILE WIDTHxHEIGHT [RUNS]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::max(std::atoi(argv[3]), 1) : 5;
    const Size screen{width, height};
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    limitQuantizerThreads(argc > 4 ? unsigned(std::max(std::atoi(argv[4]), 1)) : std::min(cores, 4u));

    std::vector<double> read, decode, turn, fit, reduce, pack, whole;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point t0 = Clock::now();
        std::ifstream in(argv[1], std::ios::binary);
        std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
        const Clock::time_point t1 = Clock::now();
        OrRefusal<DecodedPicture> decoded = readPicture(file, screen);
        if (Refusal* r = std::get_if<Refusal>(&decoded)) {
            std::fprintf(stderr, "photostages: %s\n", r->reason.c_str());
            return 1;
        }
        DecodedPicture& d = std::get<DecodedPicture>(decoded);
        const Clock::time_point t2 = Clock::now();
        Picture upright = orient(d.picture, d.orientation);
        const Clock::time_point t3 = Clock::now();
        Picture fitted = resizeTo(upright, fitInside(upright.extent(), screen));
        const Clock::time_point t4 = Clock::now();
        OrRefusal<IndexedPicture> indexed = quantize(fitted);
        const Clock::time_point t5 = Clock::now();
        std::vector<std::byte> dib = packDib(std::get<IndexedPicture>(indexed));
        const Clock::time_point t6 = Clock::now();
        OrRefusal<std::vector<std::byte>> made = convertFile(argv[1], screen);
        const Clock::time_point t7 = Clock::now();
        read.push_back(ms(t0, t1));
        decode.push_back(ms(t1, t2));
        turn.push_back(ms(t2, t3));
        fit.push_back(ms(t3, t4));
        reduce.push_back(ms(t4, t5));
        pack.push_back(ms(t5, t6));
        whole.push_back(ms(t6, t7));
        if (run == 0)
            std::printf("photostages: %s, decoded at %d x %d, fitted to %d x %d\n", argv[1], d.picture.width,
                        d.picture.height, fitted.width, fitted.height);
    }
    std::printf("read %.1f ms, decode %.1f ms, upright %.1f ms, scale %.1f ms, 256 colours %.1f ms, pack %.1f ms; "
                "convertFile whole %.1f ms (medians of %d)\n",
                median(read), median(decode), median(turn), median(fit), median(reduce), median(pack), median(whole),
                runs);
    return 0;
}
