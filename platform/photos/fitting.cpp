#include "photos/fitting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumen::photos {

namespace {

// The sRGB curve each way: 8-bit values to linear light, and linear light,
// in steps of 1/16383, to the nearest 8-bit value (a step is at most a
// fifth of the smallest difference between two 8-bit values).
class SrgbCurve {
public:
    static constexpr int steps = 16383;

    SrgbCurve()
    {
        for (int i = 0; i < 256; ++i) {
            const double v = i / 255.0;
            toLinear_[std::size_t(i)] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        for (int i = 0; i <= steps; ++i) {
            const double l = double(i) / steps;
            const double v = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            fromLinear_[std::size_t(i)] = std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        }
    }

    float toLinear(std::uint8_t v) const { return toLinear_[v]; }
    std::uint8_t fromLinear(float l) const
    {
        return fromLinear_[std::size_t(std::clamp(int(l * steps + 0.5f), 0, steps))];
    }

private:
    std::array<float, 256> toLinear_{};
    std::array<std::uint8_t, steps + 1> fromLinear_{};
};

const SrgbCurve& srgb()
{
    static const SrgbCurve curve;
    return curve;
}

// The Mitchell cubic with B = C = 1/3, which neither rings much nor blurs
// much; it reaches two pixels either side.
float mitchell(float x)
{
    x = std::fabs(x);
    if (x < 1)
        return (16 + x * x * (21 * x - 36)) / 18;
    if (x < 2)
        return (32 + x * (-60 + x * (36 - 7 * x))) / 18;
    return 0;
}

// For each pixel of a row (or column) of `to` pixels made from one of
// `from`: the first pixel of `from` it takes, and the weight of each pixel
// from there on, which add up to one. Pixels beyond either edge count as
// the edge's own.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // `width` for each pixel
    int width = 0;
};

Taps tapsFor(int from, int to)
{
    const double scale = double(to) / from;
    const double stretch = std::min(scale, 1.0);
    const double reach = 2 / stretch;
    Taps taps;
    taps.width = int(std::ceil(2 * reach)) + 1;
    taps.first.resize(std::size_t(to));
    taps.count.resize(std::size_t(to));
    taps.weights.assign(std::size_t(to) * std::size_t(taps.width), 0.0f);
    std::vector<float> raw(std::size_t(taps.width));
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) / scale - 0.5;
        const int low = int(std::ceil(centre - reach)), high = int(std::floor(centre + reach));
        const int first = std::clamp(low, 0, from - 1), last = std::clamp(high, 0, from - 1);
        std::fill(raw.begin(), raw.end(), 0.0f);
        double sum = 0;
        for (int j = low; j <= high; ++j) {
            const float w = mitchell(float((j - centre) * stretch));
            raw[std::size_t(std::clamp(j, 0, from - 1) - first)] += w;
            sum += w;
        }
        taps.first[std::size_t(i)] = first;
        taps.count[std::size_t(i)] = last - first + 1;
        float* weights = taps.weights.data() + std::size_t(i) * std::size_t(taps.width);
        for (int k = 0; k <= last - first; ++k)
            weights[k] = float(raw[std::size_t(k)] / sum);
    }
    return taps;
}

// Red, green, blue and one unused channel of a pixel in linear light, as
// a vector the compiler takes in one step on any processor with one.
typedef float Channels __attribute__((vector_size(16)));

// The picture resampled in linear light, first along its rows, then down
// its columns. The rows resampled along are kept only while the rows of
// the result still need them, in a ring of as many as one of those takes.
class Resampler {
public:
    Resampler(const Picture& from, Size to)
        : from_(from), to_(to), across_(tapsFor(from.width, to.width)), down_(tapsFor(from.height, to.height)),
          linearRow_(std::size_t(from.width)), ring_(std::size_t(down_.width) + 1), ringRow_(ring_.size(), -1),
          sum_(std::size_t(to.width))
    {
        for (std::vector<Channels>& row : ring_)
            row.resize(std::size_t(to.width));
    }

    Picture run()
    {
        const SrgbCurve& curve = srgb();
        Picture out(to_.width, to_.height);
        for (int y = 0; y < to_.height; ++y) {
            const int first = down_.first[std::size_t(y)];
            const float* weights = down_.weights.data() + std::size_t(y) * std::size_t(down_.width);
            const Channels* row = across(first);
            for (std::size_t x = 0; x < sum_.size(); ++x)
                sum_[x] = weights[0] * row[x];
            for (int k = 1; k < down_.count[std::size_t(y)]; ++k) {
                const float w = weights[k];
                row = across(first + k);
                for (std::size_t x = 0; x < sum_.size(); ++x)
                    sum_[x] += w * row[x];
            }
            std::uint8_t* px = out.pixel(0, y);
            for (const Channels& sum : sum_) {
                px[0] = curve.fromLinear(sum[0]);
                px[1] = curve.fromLinear(sum[1]);
                px[2] = curve.fromLinear(sum[2]);
                px[3] = 255;
                px += 4;
            }
        }
        return out;
    }

private:
    // Row `y` of the picture resampled along, made when first asked for.
    const Channels* across(int y)
    {
        const std::size_t slot = std::size_t(y) % ring_.size();
        Channels* row = ring_[slot].data();
        if (ringRow_[slot] == y)
            return row;
        ringRow_[slot] = y;
        const SrgbCurve& curve = srgb();
        const std::uint8_t* px = from_.pixel(0, y);
        for (Channels& linear : linearRow_) {
            linear = Channels{curve.toLinear(px[0]), curve.toLinear(px[1]), curve.toLinear(px[2]), 0};
            px += 4;
        }
        for (int x = 0; x < to_.width; ++x) {
            const Channels* source = linearRow_.data() + across_.first[std::size_t(x)];
            const float* weights = across_.weights.data() + std::size_t(x) * std::size_t(across_.width);
            Channels sum{};
            for (int k = 0; k < across_.count[std::size_t(x)]; ++k)
                sum += weights[k] * source[k];
            row[x] = sum;
        }
        return row;
    }

    const Picture& from_;
    Size to_;
    Taps across_, down_;
    std::vector<Channels> linearRow_;
    std::vector<std::vector<Channels>> ring_;
    std::vector<int> ringRow_;
    std::vector<Channels> sum_;
};

} // namespace

Size fitInside(Size picture, Size screen)
{
    if (picture.width <= screen.width && picture.height <= screen.height)
        return picture;
    const auto w = std::int64_t(picture.width), h = std::int64_t(picture.height);
    const auto sw = std::int64_t(screen.width), sh = std::int64_t(screen.height);
    // Rounded to the nearest pixel on the side that does not touch the
    // screen's edge, which can then be no larger than that edge.
    if (w * sh >= h * sw)
        return {screen.width, int(std::clamp<std::int64_t>((h * sw + w / 2) / w, 1, sh))};
    return {int(std::clamp<std::int64_t>((w * sh + h / 2) / h, 1, sw)), screen.height};
}

Picture resizeTo(const Picture& picture, Size size)
{
    if (picture.extent() == size)
        return picture;
    return Resampler(picture, size).run();
}

} // namespace lumen::photos
