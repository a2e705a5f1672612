/*
 * Turns the environment and the joined command line into one HostConfig, or into a line that says
 * which setting is at fault. readHostConfig looks up its variables through a single lambda and
 * stops at the first bad one. The display is settled first, since the check of the screen's depth
 * depends on it. The number parsers give nullopt for malformed text and leave the wording to
 * readHostConfig.
 */
#include "runtime/hostconfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace lumen::runtime {

namespace {

// from_chars skips no spaces and takes no plus sign, and the end check refuses trailing
// characters, so "+8", " 8" and "8a" all fail; a number too large for int fails through ec.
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
    // With no first x the search stops here, as a + 1 would wrap npos round to 0. For 1024x768x8,
    // a is 4 and b is 8, so the height is the 3 characters from 5; a third x falls into the bits
    // and is refused there.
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
    // The unsigned type makes from_chars refuse a minus sign and anything past 0xffffffff; a bare
    // 0x leaves no digits and is refused as well.
    std::uint32_t id = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id, base);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return id;
}

bool startsSaver(const std::string& commandLine)
{
    // The whole line has to match: "/S" starts the saver, "/s 1" does not.
    std::string lower(commandLine);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower == "/s" || lower == "-s" || lower == "s";
}

std::variant<HostConfig, std::string> readHostConfig(const Environment& env, const ProgramNames& names,
                                                     const std::string& commandLine)
{
    HostConfig config;
    // A variable set to the empty text counts as not set.
    auto value = [&](const std::string& name) -> std::optional<std::string> {
        const char* v = env(name.c_str());
        if (!v || !*v)
            return std::nullopt;
        return std::string(v);
    };

    const std::string displayVariable = names.variable("DISPLAY");
    std::optional<std::string> display = value(displayVariable);
    if (!display && value("WAYLAND_DISPLAY") && startsSaver(commandLine))
        config.display = DisplayKind::Wayland;
    else if (!display)
        config.display = value("DISPLAY") ? DisplayKind::X11 : DisplayKind::Headless;
    else if (*display == "x11")
        config.display = DisplayKind::X11;
    else if (*display == "wayland")
        config.display = DisplayKind::Wayland;
    else if (*display == "headless")
        config.display = DisplayKind::Headless;
    else
        return displayVariable + " must be \"wayland\", \"x11\" or \"headless\", not \"" + *display + "\"";
    config.waylandOutput = value(names.variable("OUTPUT"));
    config.displayChosen = display.has_value();
    config.waylandSession = value("WAYLAND_DISPLAY") || value("XDG_SESSION_TYPE") == "wayland";

    const std::string screenVariable = names.variable("SCREEN");
    if (std::optional<std::string> screen = value(screenVariable); screen) {
        std::optional<display::ScreenFormat> f = parseScreenFormat(*screen);
        if (!f)
            return screenVariable + " must be WIDTHxHEIGHTxBITS (for example 1024x768x8), not \"" + *screen + "\"";
        config.headlessScreen = *f;
        // Of the depths parseScreenFormat lets through, this refuses 1, 4, 15 and 16, but only
        // when Wayland was chosen above.
        if (config.display == DisplayKind::Wayland && f->bitsPerPixel != 8 && f->bitsPerPixel < 24)
            return screenVariable + " must give 8, 24 or 32 bits on the Wayland display, not "
                + std::to_string(f->bitsPerPixel);
        config.waylandBits = f->bitsPerPixel;
    }

    if (std::optional<std::string> shots = value(names.variable("SNAPSHOTS")); shots)
        config.snapshots = *shots;

    const std::string homeVariable = names.variable("HOME");
    // value never gives an empty text, so the test of the first character below has one to look
    // at. A relative XDG_CONFIG_HOME is passed over in favour of HOME.
    if (std::optional<std::string> home = value(homeVariable); home) {
        config.settingsDirectory = *home;
    } else if (std::optional<std::string> xdg = value("XDG_CONFIG_HOME"); xdg && (*xdg)[0] == '/') {
        config.settingsDirectory = std::filesystem::path(*xdg) / names.product;
    } else if (std::optional<std::string> userHome = value("HOME"); userHome) {
        config.settingsDirectory = std::filesystem::path(*userHome) / ".config" / names.product;
    } else {
        return "cannot tell where the settings live: set " + homeVariable + " or HOME";
    }

    // Any text that is not empty turns help off, even "0".
    if (std::optional<std::string> help = value(names.variable("NO_HELP")); help)
        config.helpAvailable = false;

    if (std::optional<std::string> photos = value(names.variable("PHOTOS")); photos)
        config.photoFolder = *photos;
    // Unlike the settings folder, the cache ignores the product's own HOME variable, and finding
    // no place for it is no error: photoCache stays unset.
    if (std::optional<std::string> xdg = value("XDG_CACHE_HOME"); xdg && (*xdg)[0] == '/')
        config.photoCache = std::filesystem::path(*xdg) / names.product;
    else if (std::optional<std::string> userHome = value("HOME"); userHome)
        config.photoCache = std::filesystem::path(*userHome) / ".cache" / names.product;

    if (std::optional<std::string> window = value("XSCREENSAVER_WINDOW"); window) {
        config.hostWindow = parseWindowId(*window);
        if (!config.hostWindow)
            return "XSCREENSAVER_WINDOW must be an X window id, decimal or 0x and hexadecimal, not \"" + *window + "\"";
    }
    return config;
}

// Joining loses the borders between arguments: one argument "a b" and the two arguments "a" and
// "b" give the same line. With no arguments the line is empty.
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
