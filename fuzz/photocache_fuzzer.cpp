// The photo cache's entries, as another run (or a damaged disk) may have
// left them: the input is an entry file's contents. The target reads it
// under the key the entry holds and under another, and checks that what it
// takes is a photo of the resources' form for the screen, aligned as a
// resource is, and that an entry is only ever taken under its own key.
#include "photos/packeddib.h"
#include "photos/photocache.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

constexpr lumen::Size screen{256, 192};

// The key the entry names: its length at offset 8, the key itself at 24.
std::string keyIn(std::span<const std::byte> entry)
{
    if (entry.size() < 24)
        return {};
    std::size_t length = std::to_integer<std::size_t>(entry[8]) | std::to_integer<std::size_t>(entry[9]) << 8;
    length = std::min(length, entry.size() - 24);
    return std::string(reinterpret_cast<const char*>(entry.data() + 24), length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::byte> entry(reinterpret_cast<const std::byte*>(data), size);
    const std::string key = keyIn(entry);
    if (auto at = lumen::photos::photoInCacheEntry(entry, key, screen);
        at && (*at > entry.size() || *at % 16 != 0 || !lumen::photos::isPhotoDib(entry.subspan(*at), screen)))
        std::abort();
    if (lumen::photos::photoInCacheEntry(entry, key + "!", screen))
        std::abort();
    return 0;
}
