/*
 * Turns the platform's description of a window into the properties a window manager reads. The
 * atoms from internAtoms are needed first, as most setters write under them. The setters queue
 * property changes and wait for no reply, and each replaces or deletes a whole property, so a
 * caller passes the complete value every time. The icon helpers only compute: they choose an image
 * and lay out its pixels or mask bits, and making pixmaps of them is left to the caller.
 */
#include "display/x11wmhints.h"

#include "base/codepage.h"
#include "display/x11reply.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

namespace lumen::display {

namespace {

// ---------------------------------------------------------- text of titles

void appendUtf8(std::string& out, char32_t c)
{
    // Three bytes are the longest form written, so c must be below 0x10000, which holds for all of
    // code page 1252. The euro sign, U+20AC, takes the last branch: 0xE0 | 2, 0x80 | 2 and 0x80 |
    // 0x2C give E2 82 AC.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string utf8FromAnsi(std::string_view text)
{
    std::string out;
    for (char32_t c : ansiToUnicode(text))
        appendUtf8(out, c);
    return out;
}

// WM_NAME is Latin-1: the few code page 1252 characters it lacks become '?'.
std::string latin1FromAnsi(std::string_view text)
{
    std::string out;
    for (char32_t c : ansiToUnicode(text))
        out += c <= 0xFF ? char(c) : '?';
    return out;
}

} // namespace

// ------------------------------------------------------------------ atoms

Atoms internAtoms(xcb_connection_t* c)
{
    // The order here must be that of the fields of Atoms, because the result is filled in by
    // position; a name added in the middle of one list only would shift all the atoms after it.
    constexpr const char* names[] = {"_MOTIF_WM_HINTS",
                                     "_NET_WM_NAME",
                                     "UTF8_STRING",
                                     "_NET_WM_WINDOW_TYPE",
                                     "_NET_WM_WINDOW_TYPE_DIALOG",
                                     "_NET_WM_WINDOW_TYPE_NORMAL",
                                     "_NET_WM_STATE",
                                     "_NET_WM_STATE_SKIP_TASKBAR",
                                     "WM_PROTOCOLS",
                                     "WM_DELETE_WINDOW",
                                     "WM_TAKE_FOCUS",
                                     "_NET_ACTIVE_WINDOW",
                                     "_NET_SUPPORTED",
                                     "_NET_SUPPORTING_WM_CHECK",
                                     "_NET_WM_ICON"};
    constexpr std::size_t count = std::size(names);
    xcb_intern_atom_cookie_t cookies[count];
    // All requests go out before the first reply is read, so the whole table costs one round trip
    // instead of one per name. The 0 has the server create an atom that does not exist yet.
    for (std::size_t i = 0; i < count; ++i)
        cookies[i] = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(names[i])), names[i]);
    xcb_atom_t atoms[count];
    for (std::size_t i = 0; i < count; ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return {atoms[0], atoms[1], atoms[2],  atoms[3],  atoms[4],  atoms[5],  atoms[6], atoms[7],
            atoms[8], atoms[9], atoms[10], atoms[11], atoms[12], atoms[13], atoms[14]};
}

// ------------------------------------------------------------- properties

std::string windowClassValue(std::string_view instance, std::string_view windowClass)
{
    // The zero bytes are part of the value and count in its size, so it must be passed on with its
    // length, not as a C string: "app" and "Main" give 3 + 1 + 4 + 1 = 9 bytes.
    std::string value;
    value.append(instance).push_back('\0');
    value.append(windowClass).push_back('\0');
    return value;
}

void describeToWindowManager(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window,
                             std::string_view windowClass, bool owned, IconPixmaps icon)
{
    constexpr std::uint32_t decorationsFlag = 2;
    // The first word says that only the decorations field, the third word, is to be read; its 0
    // asks for no border or title bar.
    const std::uint32_t motifHints[5] = {decorationsFlag, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.motifWmHints, atoms.motifWmHints, 32, 5, motifHints);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        std::uint32_t(windowClass.size()), windowClass.data());
    const xcb_atom_t type = owned ? atoms.netWmWindowTypeDialog : atoms.netWmWindowTypeNormal;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.netWmWindowType, XCB_ATOM_ATOM, 32, 1, &type);
    // Its owner's entry stands for it in the taskbar.
    if (owned)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.netWmState, XCB_ATOM_ATOM, 32, 1,
                            &atoms.netWmStateSkipTaskbar);
    // This declares that the window takes the keyboard, so a caller about to show it without
    // activating it must call setTakesFocus with false after this function, not before.
    setTakesFocus(c, atoms, window, true, icon);
}

void setTransientFor(xcb_connection_t* c, xcb_window_t window, xcb_window_t owner)
{
    if (owner == XCB_NONE)
        xcb_delete_property(c, window, XCB_ATOM_WM_TRANSIENT_FOR);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &owner);
}

// A close command of the window manager comes as a message, not as the end
// of the connection; so does its offer of the keyboard, which the platform
// answers by giving the keyboard to the window it activates.
void setTakesFocus(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, bool takes, IconPixmaps icon)
{
    // The close protocol must stay first: when the window takes no focus the count is 1, which
    // cuts off WM_TAKE_FOCUS and keeps the close message.
    const xcb_atom_t protocols[] = {atoms.wmDeleteWindow, atoms.wmTakeFocus};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.wmProtocols, XCB_ATOM_ATOM, 32, takes ? 2 : 1,
                        protocols);
    // The fields: flags, input, initial state, icon pixmap, icon window,
    // icon position (two), icon mask, window group.
    enum : std::uint32_t { inputHint = 1, iconPixmapHint = 4, iconMaskHint = 32 };
    // The input flag is set even when takes is false; without it the 0 in the input field would
    // count as unspecified rather than as a refusal of the keyboard.
    std::uint32_t flags = inputHint;
    if (icon.pixmap != XCB_NONE)
        flags |= iconPixmapHint;
    if (icon.mask != XCB_NONE)
        flags |= iconMaskHint;
    // WM_HINTS is replaced as a whole, so the icon has to come along on each call; a focus change
    // made with an empty icon would drop the one shown.
    const std::uint32_t wmHints[9] = {flags, takes ? 1u : 0u, 0, icon.pixmap, 0, 0, 0, icon.mask, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
}

// ------------------------------------------------------------------ icons

std::vector<std::uint32_t> netWmIconValue(const IconImages& images)
{
    std::vector<std::uint32_t> value;
    for (const IconImage& image : images) {
        value.push_back(std::uint32_t(image.width));
        value.push_back(std::uint32_t(image.height));
        // A pixel of alpha 0 may still carry a colour, which is cleared here: 0x00FFFFFF becomes
        // 0, while 0x01FFFFFF stays as it is.
        for (std::uint32_t argb : image.argb)
            value.push_back(argb >> 24 ? argb : 0);
    }
    return value;
}

void setNetWmIcon(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, const IconImages& images)
{
    if (images.empty()) {
        xcb_delete_property(c, window, atoms.netWmIcon);
        return;
    }
    const std::vector<std::uint32_t> value = netWmIconValue(images);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.netWmIcon, XCB_ATOM_CARDINAL, 32,
                        std::uint32_t(value.size()), value.data());
}

const IconImage* hintsIconImage(const IconImages& images)
{
    constexpr int side = 32;
    // Width and height differences are added up: 24 by 24 is 16 away, 48 by 48 is 32 away. On a
    // tie, as between 16 by 16 and 48 by 48, the strict comparison below keeps the earlier image.
    // The result points into images and lives no longer than they do.
    auto distance = [](const IconImage& i) { return std::abs(i.width - side) + std::abs(i.height - side); };
    const IconImage* best = nullptr;
    for (const IconImage& image : images)
        if (!best || distance(image) < distance(*best))
            best = &image;
    return best;
}

std::vector<std::uint8_t> iconMaskBits(const IconImage& image, const xcb_setup_t& setup)
{
    // Rows are padded to whole multiples of pad bits: with a pad of 32, a width of 33 gives 64 /
    // 32 * 32 / 8 = 8 bytes. The lower bound of 8 keeps the divisor from being zero and the stride
    // in whole bytes.
    const std::size_t pad = std::max<std::size_t>(8, setup.bitmap_format_scanline_pad);
    const std::size_t stride = (std::size_t(image.width) + pad - 1) / pad * pad / 8;
    const bool lowBitFirst = setup.bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST;
    std::vector<std::uint8_t> bits(stride * std::size_t(image.height), 0);
    // A mask has one bit per pixel, so partial alpha is cut at one half: 0x80 shows, 0x7F does
    // not. Pixel x = 10 lands in byte 1 of its row, as 0x04 with the low bit first and as 0x20
    // otherwise.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.argb[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] >> 24 >= 0x80)
                bits[std::size_t(y) * stride + std::size_t(x) / 8] |=
                    std::uint8_t(lowBitFirst ? 1u << (x % 8) : 0x80u >> (x % 8));
    // The bits go in units of bitmap_format_scanline_unit bits whose bytes
    // lie in the image byte order: where that is not the bit order, the
    // bytes of each unit are the other way round.
    const std::size_t unit = std::size_t(setup.bitmap_format_scanline_unit) / 8;
    // With 32-bit units, bytes 0 1 2 3 become 3 2 1 0. The stride must be a multiple of the unit,
    // so that no unit spans two rows and the last one ends within the buffer.
    if (setup.image_byte_order != setup.bitmap_format_bit_order && unit > 1 && stride % unit == 0)
        for (std::size_t at = 0; at < bits.size(); at += unit)
            std::reverse(bits.begin() + std::ptrdiff_t(at), bits.begin() + std::ptrdiff_t(at + unit));
    return bits;
}

void setNormalHints(xcb_connection_t* c, xcb_window_t window, Rect frame)
{
    enum : std::uint32_t { userPosition = 1, userSize = 2, programPosition = 4, programSize = 8, gravity = 512 };
    std::uint32_t hints[18] = {};
    // The position and size are marked as the user's as well as the program's, since window
    // managers commonly place windows themselves when only the program has asked.
    hints[0] = userPosition | userSize | programPosition | programSize | gravity;
    hints[1] = std::uint32_t(frame.left);
    hints[2] = std::uint32_t(frame.top);
    // X allows no window of zero width or height, so an empty frame is described as 1 by 1.
    hints[3] = std::uint32_t(std::max(1, frame.width()));
    hints[4] = std::uint32_t(std::max(1, frame.height()));
    // North-west gravity ties the position to the top left corner of the window.
    hints[17] = XCB_GRAVITY_NORTH_WEST;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
}

void setTitle(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, std::string_view title)
{
    // Both lengths are in bytes and differ once a character is outside ASCII: a title of "5", a
    // space and the euro sign is 3 bytes here, ending in '?', and 5 bytes as UTF-8.
    std::string latin1 = latin1FromAnsi(title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(latin1.size()), latin1.data());
    std::string utf8 = utf8FromAnsi(title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.netWmName, atoms.utf8String, 8,
                        std::uint32_t(utf8.size()), utf8.data());
}

} // namespace lumen::display
