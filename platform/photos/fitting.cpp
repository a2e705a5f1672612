#include "photos/fitting.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace lumen::photos {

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
    Picture out(size.width, size.height);
    int done = stbir_resize_uint8_generic(picture.rgba.data(), picture.width, picture.height, 0, out.rgba.data(),
                                          out.width, out.height, 0, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_MITCHELL,
                                          STBIR_COLORSPACE_SRGB, nullptr);
    if (!done)
        throw std::bad_alloc();
    return out;
}

} // namespace lumen::photos
