/*
 * Builds what the fuzz targets run on: a temporary directory, resource files put together byte by
 * byte, and a headless platform session. The session calls resourceFile with an empty list, so its
 * module holds just the leading empty entry, and it keeps those bytes in a member before the
 * System is made. A failed mkdtemp or window class registration is thrown as a runtime_error.
 */
#include "support.h"

#include "gdi/freetypeface.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace lumen::fuzz {

namespace {

class PrivateDirectory {
public:
    PrivateDirectory()
    {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error)
            base = "/tmp";
        std::string pattern = (base / "lumenfolio-fuzz-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's in pattern, so path_ can be taken from
        // pattern only after the call.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a private directory under " + base.string());
        path_ = pattern;
    }
    ~PrivateDirectory()
    {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void put16(std::vector<std::byte>& out, unsigned value)
{
    // Low byte first whatever the host's byte order: 0x1030 goes out as 30 10.
    out.push_back(std::byte(value & 0xFF));
    out.push_back(std::byte(value >> 8 & 0xFF));
}

void put32(std::vector<std::byte>& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// An entry's header: the two sizes, the type and name as numbers, then
// DataVersion, MemoryFlags, LanguageId, Version and Characteristics.
void putHeader(std::vector<std::byte>& out, std::uint16_t type, std::uint16_t name, std::size_t dataSize,
               bool empty)
{
    put32(out, std::uint32_t(dataSize));
    // The header's own size: 8 bytes of sizes, 8 of type and name, 16 for the rest.
    put32(out, 32);
    put16(out, 0xFFFF);
    put16(out, type);
    put16(out, 0xFFFF);
    put16(out, name);
    put32(out, 0);
    put16(out, empty ? 0 : 0x1030); // moveable, pure, discardable
    put16(out, empty ? 0 : 0x0409); // English (United States)
    put32(out, 0);
    put32(out, 0);
}

LRESULT CALLBACK plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

ExactBytes::ExactBytes(std::span<const std::byte> bytes)
    : data_(new std::byte[bytes.size()]), size_(bytes.size())
{
    std::copy(bytes.begin(), bytes.end(), data_.get());
}

const std::filesystem::path& privateDirectory()
{
    // Made on the first call; if the constructor throws, the next call tries again.
    static const PrivateDirectory directory;
    return directory.path();
}

std::vector<std::byte> resourceFile(std::span<const NumberedResource> resources)
{
    std::vector<std::byte> out;
    putHeader(out, 0, 0, 0, true);
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const NumberedResource& r = resources[i];
        putHeader(out, r.type, r.name, r.data.size(), false);
        for (std::uint8_t b : r.data)
            out.push_back(std::byte(b));
        // Rounds up to a multiple of 4, where the next header starts: 5 data bytes after two
        // headers end at 69, padded to 72.
        if (i + 1 < resources.size())
            out.resize((out.size() + 3) / 4 * 4);
    }
    return out;
}

HeadlessSession::HeadlessSession(display::ScreenFormat format)
    : screen_(format, clock_), resources_(resourceFile({}))
{
    SystemConfig config;
    config.screen = &screen_;
    config.clock = &clock_;
    config.resources = resources_;
    // Beneath a file, so no settings directory can ever be made there.
    config.settingsDirectory = "/dev/null/lumenfolio-settings";
    config.helpAvailable = false;
    config.openFontFace = lumen::gdi::openFreeTypeFace;
    system_ = std::make_unique<System>(config);
    instance_ = GetModuleHandle(NULL);

    WNDCLASS wc{};
    wc.lpfnWndProc = plainProc;
    wc.hInstance = instance_;
    wc.lpszClassName = plainClass;
    if (!RegisterClass(&wc))
        throw std::runtime_error("cannot register the fuzz targets' window class");
}

// Members go in reverse order of declaration, so system_ ends before the screen and clock it
// points to.
HeadlessSession::~HeadlessSession() = default;

} // namespace lumen::fuzz
