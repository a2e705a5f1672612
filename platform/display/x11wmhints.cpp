/*
 * Writes the X properties from which a window manager learns a window's class, type, owner, focus
 * behaviour, geometry and title. The atoms from internAtoms come first, since most of the setters
 * name their properties or values by them. A setter replaces the whole property or deletes it, so
 * nothing written earlier is merged. The setters only queue requests: they neither flush the
 * connection nor look for errors, which is left to the caller.
 */
#include "display/x11wmhints.h"

#include "display/x11reply.h"
#include "kernel/codepage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

namespace lumen::display {

namespace {

// ---------------------------------------------------------- text of titles

void appendUtf8(std::string& out, char32_t c)
{
    // Three bytes are the longest form needed, as code page 1252 has no character above U+FFFF.
    // The euro sign, U+20AC, takes the last branch and becomes E2 82 AC.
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
    for (char32_t c : kernel::ansiToUnicode(text))
        appendUtf8(out, c);
    return out;
}

// WM_NAME is Latin-1: the few code page 1252 characters it lacks become '?'.
std::string latin1FromAnsi(std::string_view text)
{
    std::string out;
    for (char32_t c : kernel::ansiToUnicode(text))
        out += c <= 0xFF ? char(c) : '?';
    return out;
}

} // namespace

// ------------------------------------------------------------------ atoms

Atoms internAtoms(xcb_connection_t* c)
{
    // The order must match the members of Atoms, which the return statement fills by position. All
    // have the same type, so the compiler would not notice a swap.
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
                                     "_NET_SUPPORTING_WM_CHECK"};
    constexpr std::size_t count = std::size(names);
    xcb_intern_atom_cookie_t cookies[count];
    // All requests go out before the first reply is awaited, so the names share one round trip
    // instead of costing one each. The 0 asks the server to create an atom that does not exist
    // yet.
    for (std::size_t i = 0; i < count; ++i)
        cookies[i] = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(names[i])), names[i]);
    xcb_atom_t atoms[count];
    for (std::size_t i = 0; i < count; ++i) {
        // A failed request gives no reply, and its atom stays XCB_ATOM_NONE.
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return {atoms[0], atoms[1], atoms[2], atoms[3],  atoms[4],  atoms[5],  atoms[6],
            atoms[7], atoms[8], atoms[9], atoms[10], atoms[11], atoms[12], atoms[13]};
}

// ------------------------------------------------------------- properties

std::string windowClassValue(std::string_view instance, std::string_view windowClass)
{
    std::string value;
    // The zero bytes are part of the value and count in its size: "app" and "Main" give 9 bytes.
    value.append(instance).push_back('\0');
    value.append(windowClass).push_back('\0');
    return value;
}

void describeToWindowManager(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window,
                             std::string_view windowClass, bool owned)
{
    constexpr std::uint32_t decorationsFlag = 2;
    // The first field says which others are valid. Only the decorations are, and their 0 means
    // none; the remaining zeros are ignored.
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
    // This overwrites an earlier choice, so a window to be shown without activation needs
    // setTakesFocus with false after this call.
    setTakesFocus(c, atoms, window, true);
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
void setTakesFocus(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, bool takes)
{
    // WM_DELETE_WINDOW stands first so that a count of 1 drops only WM_TAKE_FOCUS.
    const xcb_atom_t protocols[] = {atoms.wmDeleteWindow, atoms.wmTakeFocus};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.wmProtocols, XCB_ATOM_ATOM, 32, takes ? 2 : 1,
                        protocols);
    constexpr std::uint32_t inputHint = 1;
    // The input flag stays set even when the answer is no; without it the window manager would
    // have to guess.
    const std::uint32_t wmHints[9] = {inputHint, takes ? 1u : 0u, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
}

void setNormalHints(xcb_connection_t* c, xcb_window_t window, Rect frame)
{
    enum : std::uint32_t { userPosition = 1, userSize = 2, programPosition = 4, programSize = 8, gravity = 512 };
    std::uint32_t hints[18] = {};
    hints[0] = userPosition | userSize | programPosition | programSize | gravity;
    // The cast keeps the bit pattern of negative coordinates: -8 is sent as 0xFFFFFFF8 and read
    // back as signed.
    hints[1] = std::uint32_t(frame.left);
    hints[2] = std::uint32_t(frame.top);
    // X allows no window of zero width or height.
    hints[3] = std::uint32_t(std::max(1, frame.width()));
    hints[4] = std::uint32_t(std::max(1, frame.height()));
    // With this gravity the position means the top left corner of the outer frame.
    hints[17] = XCB_GRAVITY_NORTH_WEST;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
}

void setTitle(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window, std::string_view title)
{
    // Both properties must change together, or window managers reading different ones would show
    // different titles. Lengths are in bytes and differ: "é€" is 2 bytes here, E9 and '?', but 5
    // in UTF-8.
    std::string latin1 = latin1FromAnsi(title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(latin1.size()), latin1.data());
    std::string utf8 = utf8FromAnsi(title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.netWmName, atoms.utf8String, 8,
                        std::uint32_t(utf8.size()), utf8.data());
}

} // namespace lumen::display
