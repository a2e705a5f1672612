// What the fuzz targets share: a private temporary directory, compiled
// resource files wrapped around given resources, and a running platform on
// a small headless screen.
#pragma once

#include "windows.h"

#include "base/clock.h"
#include "display/headless.h"
#include "runtime/system.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace lumen::fuzz {

// A directory of this process's own, made under $TMPDIR (else /tmp) on
// first use and removed, with all it holds, when the process exits.
const std::filesystem::path& privateDirectory();

// Bytes in an allocation of exactly their size, so that the address
// sanitizer reports a read one past the end (a vector may hold more).
class ExactBytes {
public:
    explicit ExactBytes(std::span<const std::byte> bytes);
    std::span<std::byte> span() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<std::byte[]> data_;
    std::size_t size_;
};

// One resource with a numbered type and name, for resourceFile.
struct NumberedResource {
    std::uint16_t type = 0;
    std::uint16_t name = 0;
    std::span<const std::uint8_t> data;
};

// A 32-bit compiled resource file: the leading empty entry, then the given
// resources. The last one's padding is left out, so that the file ends
// where its data ends: in ExactBytes, a read past it is caught.
std::vector<std::byte> resourceFile(std::span<const NumberedResource> resources);

// A platform session on a headless screen, with a module of no resources
// and nowhere to keep settings. One per process: make it once and keep it.
class HeadlessSession {
public:
    explicit HeadlessSession(display::ScreenFormat format);
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    HINSTANCE instance() const { return instance_; }
    // A window class of the module's whose procedure is DefWindowProc.
    static constexpr const char* plainClass = "FuzzPlain";

private:
    VirtualClock clock_;
    display::HeadlessScreen screen_;
    std::vector<std::byte> resources_;
    std::unique_ptr<System> system_;
    HINSTANCE instance_ = 0;
};

} // namespace lumen::fuzz
