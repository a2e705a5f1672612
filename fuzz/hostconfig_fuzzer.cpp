// The host's set-up from the environment: the input is the values of the
// variables the host reads, in a fixed order, separated by zero bytes (a
// value left out is a variable not set). The target reads the set-up from
// them and checks that a screen format taken is one the platform allows.
#include "runtime/hostconfig.h"
#include "program/linux/names.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

using namespace lumen;

namespace {

constexpr std::array<const char*, 11> variables = {
    "LUMENFOLIO_DISPLAY",  "LUMENFOLIO_SCREEN", "LUMENFOLIO_SNAPSHOTS", "LUMENFOLIO_HOME",
    "XDG_CONFIG_HOME",     "HOME",              "DISPLAY",              "LUMENFOLIO_NO_HELP",
    "XSCREENSAVER_WINDOW", "LUMENFOLIO_PHOTOS", "XDG_CACHE_HOME"};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkAllowed(const display::ScreenFormat& f)
{
    static constexpr int depths[] = {1, 4, 8, 15, 16, 24, 32};
    check(f.width >= 1 && f.width <= 16384 && f.height >= 1 && f.height <= 16384);
    check(std::find(std::begin(depths), std::end(depths), f.bitsPerPixel) != std::end(depths));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::array<std::optional<std::string>, variables.size()> values;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (std::size_t i = 0; i < values.size() && !rest.empty(); ++i) {
        std::size_t end = rest.find('\0');
        values[i] = std::string(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    auto env = [&](const char* name) -> const char* {
        for (std::size_t i = 0; i < variables.size(); ++i)
            if (std::strcmp(name, variables[i]) == 0)
                return values[i] ? values[i]->c_str() : nullptr;
        return nullptr;
    };

    const std::string screen = values[1].value_or("");
    const std::optional<display::ScreenFormat> format = runtime::parseScreenFormat(screen);
    if (format)
        checkAllowed(*format);

    std::variant<runtime::HostConfig, std::string> config = runtime::readHostConfig(env, program::saverNames());
    if (const auto* reason = std::get_if<std::string>(&config)) {
        check(!reason->empty());
    } else {
        const runtime::HostConfig& taken = std::get<runtime::HostConfig>(config);
        if (!screen.empty())
            check(format && taken.headlessScreen.width == format->width &&
                  taken.headlessScreen.height == format->height &&
                  taken.headlessScreen.bitsPerPixel == format->bitsPerPixel);
        // The photo folder is taken as given, and any cache lies in a
        // directory of its own.
        const std::string photos = values[9].value_or("");
        check(photos.empty() ? !taken.photoFolder : taken.photoFolder && taken.photoFolder->string() == photos);
        check(!taken.photoCache || taken.photoCache->filename() == "lumenfolio");
    }
    return 0;
}
