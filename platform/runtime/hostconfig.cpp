#include "runtime/hostconfig.h"

#include <charconv>

namespace lumen::runtime {

namespace {

std::optional<int> wholeNumber(std::string_view s, int min, int max)
{
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < min || v > max)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<display::ScreenFormat> parseScreenFormat(const std::string& text)
{
    std::size_t a = text.find('x');
    std::size_t b = a == std::string::npos ? a : text.find('x', a + 1);
    if (b == std::string::npos)
        return std::nullopt;
    std::string_view t(text);
    auto w = wholeNumber(t.substr(0, a), 1, 16384);
    auto h = wholeNumber(t.substr(a + 1, b - a - 1), 1, 16384);
    auto bits = wholeNumber(t.substr(b + 1), 1, 32);
    if (!w || !h || !bits)
        return std::nullopt;
    static constexpr int depths[] = {1, 4, 8, 15, 16, 24, 32};
    if (std::find(std::begin(depths), std::end(depths), *bits) == std::end(depths))
        return std::nullopt;
    return display::ScreenFormat{*w, *h, *bits};
}

std::optional<std::uint32_t> parseWindowId(const std::string& text)
{
    std::string_view digits(text);
    int base = 10;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    std::uint32_t id = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id, base);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return id;
}

std::variant<HostConfig, std::string> readHostConfig(const Environment& env)
{
    HostConfig config;
    // A variable set to the empty text counts as not set.
    auto value = [&](const char* name) -> std::optional<std::string> {
        const char* v = env(name);
        if (!v || !*v)
            return std::nullopt;
        return std::string(v);
    };

    std::optional<std::string> display = value("LUMENFOLIO_DISPLAY");
    if (!display)
        config.display = value("DISPLAY") ? DisplayKind::X11 : DisplayKind::Headless;
    else if (*display == "x11")
        config.display = DisplayKind::X11;
    else if (*display == "headless")
        config.display = DisplayKind::Headless;
    else
        return "LUMENFOLIO_DISPLAY must be \"x11\" or \"headless\", not \"" + *display + "\"";

    if (std::optional<std::string> screen = value("LUMENFOLIO_SCREEN"); screen) {
        std::optional<display::ScreenFormat> f = parseScreenFormat(*screen);
        if (!f)
            return "LUMENFOLIO_SCREEN must be WIDTHxHEIGHTxBITS (for example 1024x768x8), not \"" + *screen + "\"";
        config.headlessScreen = *f;
    }

    if (std::optional<std::string> shots = value("LUMENFOLIO_SNAPSHOTS"); shots)
        config.snapshots = *shots;

    if (std::optional<std::string> home = value("LUMENFOLIO_HOME"); home) {
        config.settingsDirectory = *home;
    } else if (std::optional<std::string> xdg = value("XDG_CONFIG_HOME"); xdg && (*xdg)[0] == '/') {
        config.settingsDirectory = std::filesystem::path(*xdg) / "lumenfolio";
    } else if (std::optional<std::string> userHome = value("HOME"); userHome) {
        config.settingsDirectory = std::filesystem::path(*userHome) / ".config" / "lumenfolio";
    } else {
        return "cannot tell where the settings live: set LUMENFOLIO_HOME or HOME";
    }

    if (std::optional<std::string> help = value("LUMENFOLIO_NO_HELP"); help)
        config.helpAvailable = false;

    if (std::optional<std::string> photos = value("LUMENFOLIO_PHOTOS"); photos)
        config.photoFolder = *photos;
    if (std::optional<std::string> xdg = value("XDG_CACHE_HOME"); xdg && (*xdg)[0] == '/')
        config.photoCache = std::filesystem::path(*xdg) / "lumenfolio";
    else if (std::optional<std::string> userHome = value("HOME"); userHome)
        config.photoCache = std::filesystem::path(*userHome) / ".cache" / "lumenfolio";

    if (std::optional<std::string> window = value("XSCREENSAVER_WINDOW"); window) {
        config.hostWindow = parseWindowId(*window);
        if (!config.hostWindow)
            return "XSCREENSAVER_WINDOW must be an X window id, decimal or 0x and hexadecimal, not \"" + *window + "\"";
    }
    return config;
}

std::string joinCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

} // namespace lumen::runtime
