// Replies, errors and events that XCB hands over for the caller to free.
#pragma once

#include <cstdlib>
#include <memory>

namespace lumen::display {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace lumen::display
