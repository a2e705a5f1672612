// The platform's handles: 16-bit numbers that name a module, a resource, a
// block of the local heap, a drawing object or a device context.
#pragma once

#include <cstdint>

namespace lumen {

using Handle16 = std::uint16_t;

} // namespace lumen
