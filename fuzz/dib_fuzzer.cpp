// The photo drawing: SetDIBitsToDevice of a packed 8-bit device-independent
// bitmap onto a window of a 64 x 48 headless screen. The input is a block of
// call arguments, then the packed bitmap: its header, colour table and rows.
//
// The target is an honest caller: the header and colour table it passes lie
// in an allocation of exactly the size the header gives them (biSize bytes,
// at least a whole BITMAPINFOHEADER, then biClrUsed entries, or 256 when
// biClrUsed is 0 or above 256), and the rows in one of exactly cScanLines
// rows of the header's width, each padded to 4 bytes. Whatever the input
// lacks is zeros. So any read the call makes outside what it was given, or
// any write outside the window, is caught.
#include "support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

namespace {

// The arguments: xDest, yDest, cx, cy, xSrc, ySrc as 32-bit numbers;
// uStartScan and cScanLines as 16-bit ones; one byte whose low three bits
// choose the mapping mode and whose next bit draws into a child window
// instead of the top-level one; then the window origin, viewport origin,
// window extent and viewport extent as pairs of 16-bit numbers: 45 bytes.
constexpr std::size_t largestHeaderSize = 1024;
constexpr std::size_t largestRows = std::size_t(1) << 20; // bytes

class Input {
public:
    explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t u32() { return u16() | std::uint32_t(u16()) << 16; }
    std::int32_t i32() { return std::int32_t(u32()); }
    std::uint16_t u16() { return std::uint16_t(u8() | u8() << 8); }
    std::int16_t i16() { return std::int16_t(u16()); }
    std::uint8_t u8() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }

    // The next `count` bytes into a buffer of exactly that size, zeros past
    // the end of the input.
    std::unique_ptr<std::uint8_t[]> take(std::size_t count)
    {
        auto out = std::make_unique<std::uint8_t[]>(count); // zeroed
        std::size_t available = at_ < bytes_.size() ? std::min(count, bytes_.size() - at_) : 0;
        if (available)
            std::memcpy(out.get(), bytes_.data() + at_, available);
        at_ += available;
        return out;
    }

    std::uint32_t peek32(std::size_t offset) const
    {
        std::uint32_t value = 0;
        for (std::size_t i = 4; i-- > 0;)
            value = value << 8 | (at_ + offset + i < bytes_.size() ? bytes_[at_ + offset + i] : 0);
        return value;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

struct Windows {
    HWND top = 0;
    HWND child = 0;
};

const Windows& windows()
{
    static lumen::fuzz::HeadlessSession session({64, 48, 8});
    static const Windows w = [] {
        Windows made;
        made.top = CreateWindow(lumen::fuzz::HeadlessSession::plainClass, "", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, 0,
                                0, session.instance(), NULL);
        made.child = CreateWindow(lumen::fuzz::HeadlessSession::plainClass, "", WS_CHILD | WS_VISIBLE, 10, 8, 40, 30,
                                  made.top, 0, session.instance(), NULL);
        if (!made.top || !made.child)
            std::abort();
        return made;
    }();
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Windows& w = windows();
    Input in(std::span(data, size));
    const int xDest = in.i32(), yDest = in.i32(), cx = in.i32(), cy = in.i32(), xSrc = in.i32(), ySrc = in.i32();
    const UINT startScan = in.u16(), scanLines = in.u16();
    const std::uint8_t choice = in.u8();
    const int mode = MM_TEXT + (choice & 7);
    const HWND target = choice & 8 ? w.child : w.top;
    const int windowOrgX = in.i16(), windowOrgY = in.i16(), viewportOrgX = in.i16(), viewportOrgY = in.i16();
    const int windowExtX = in.i16(), windowExtY = in.i16(), viewportExtX = in.i16(), viewportExtY = in.i16();

    // The header's size and the colour table's, from the header itself.
    const std::size_t headerSize = in.peek32(0);
    const std::int32_t width = std::int32_t(in.peek32(4));
    const std::uint32_t coloursUsed = in.peek32(32);
    if (headerSize > largestHeaderSize)
        return 0;
    const std::size_t colours = coloursUsed == 0 ? 256 : std::min<std::uint32_t>(coloursUsed, 256);
    const std::size_t infoSize = std::max<std::size_t>(headerSize, sizeof(BITMAPINFOHEADER)) + colours * sizeof(RGBQUAD);
    const std::size_t stride = width > 0 ? (std::size_t(width) + 3) / 4 * 4 : 0;
    if (stride && scanLines > largestRows / stride)
        return 0;
    // Allocated with new[], so suitably aligned for the header.
    const std::unique_ptr<std::uint8_t[]> info = in.take(infoSize);
    const std::unique_ptr<std::uint8_t[]> rows = in.take(stride * scanLines);

    HDC dc = GetDC(target);
    SetMapMode(dc, mode);
    SetWindowExt(dc, windowExtX, windowExtY);
    SetViewportExt(dc, viewportExtX, viewportExtY);
    SetWindowOrg(dc, windowOrgX, windowOrgY);
    SetViewportOrg(dc, viewportOrgX, viewportOrgY);
    const int lines = SetDIBitsToDevice(dc, xDest, yDest, cx, cy, xSrc, ySrc, startScan, scanLines, rows.get(),
                                        reinterpret_cast<const BITMAPINFO*>(info.get()), DIB_RGB_COLORS);
    ReleaseDC(target, dc);
    // It draws no more scan lines than it was given.
    if (lines < 0 || lines > int(scanLines))
        std::abort();
    return 0;
}
