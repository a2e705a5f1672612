// The photo folder's picture readers, through the whole conversion: the
// input is one picture file (JPEG, PNG, WebP or anything else) after one
// byte that picks the screen it is made for. The target checks that every
// file gives either a reason in words or a photo of exactly the resources'
// form that fits the screen.
#include "photos/converter.h"
#include "photos/packeddib.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

namespace {

// Small screens keep each run quick; the larger pictures are scaled down
// to them, and a JPEG's DCT scaling comes into play.
constexpr lumen::Size screens[] = {{64, 64}, {160, 120}, {100, 300}, {640, 480}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const lumen::Size screen = screens[data[0] % std::size(screens)];
    auto made = lumen::photos::convertPicture(std::span(data + 1, size - 1), screen);
    if (const auto* refused = std::get_if<lumen::photos::Refusal>(&made)) {
        if (refused->reason.empty())
            std::abort();
    } else if (!lumen::photos::isPhotoDib(std::get<std::vector<std::byte>>(made), screen)) {
        std::abort();
    }
    return 0;
}
