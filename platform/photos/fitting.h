// Fitting a picture to the screen: the largest size, no larger than the
// picture itself, that keeps its proportions and lies inside the screen;
// and the resampling to that size, with the Mitchell cubic filter
// (B = C = 1/3) in linear light (the sRGB curve taken off and put back), so that
// fine detail neither shimmers nor darkens.
#pragma once

#include "photos/picture.h"

namespace lumen::photos {

Size fitInside(Size picture, Size screen);

// `picture` resampled to `size`; the same picture when it is that size.
// Expects every pixel opaque.
Picture resizeTo(const Picture& picture, Size size);

} // namespace lumen::photos
