/*
 * Acts as a second X client that looks at a display from outside and prods it: it reads screen
 * pixels, cursor, windows, properties and grabs, and creates, moves or sends events to windows.
 * All of it goes through one xcb connection, opened in the constructor and closed in the
 * destructor, on the first screen's root window. Queries wait for their reply and turn a missing
 * one into an empty or sentinel value. Most changes end in sync(), so the server has handled them
 * before the method returns. showFocusedWindow() has to run before the methods that use the
 * probe's own window, and monitors are changed by running the xrandr program.
 */
#include "xprobe.h"

#include <xcb/randr.h>
#include <xcb/screensaver.h>
#include <xcb/xfixes.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumen::test {

namespace {

// Sole owner of a reply that xcb allocated with malloc, hence free and no copying, which would
// free twice. It may hold null. Accessors such as xcb_get_image_data return pointers into the
// reply, so the holder must outlive them; p is public to be handed to those accessors.
template <class T>
struct Freed {
    explicit Freed(T* p) : p(p) {}
    ~Freed() { std::free(p); }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    T* p;
};

} // namespace

Probe::Probe(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)), display_(display)
{
    if (xcb_connection_has_error(c_))
        return;
    // The iterator starts at the first screen, which is the one used whatever screen number the
    // display string names.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = screen->root;
    screenSize_ = {screen->width_in_pixels, screen->height_in_pixels};
    depth_ = screen->root_depth;
    // The masks belong to a visual, not to the screen, so the root's visual is looked up by its id
    // among the visuals of each depth.
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual)
                masks_ = {v.data->red_mask, v.data->green_mask, v.data->blue_mask};
}

// A 15- or 16-bit screen keeps each channel in the bits of its mask: a
// channel's value is spread over 0 to 255 (the top level is 255), and
// a colour is put there by its channels' high bits.
Pixel Probe::colourOf(std::uint32_t pixel) const
{
    // At other depths the pixel is taken as 0xRRGGBB with a possible unused top byte, which is cut
    // off so that colours compare equal.
    if (depth_ != 15 && depth_ != 16)
        return pixel & 0xFFFFFF;
    Pixel colour = 0;
    for (std::uint32_t mask : masks_) {
        const int shift = std::countr_zero(mask);
        const std::uint32_t top = mask >> shift;
        // Adding half of top rounds to the nearest level. With mask 0x07E0, shift is 5 and top is
        // 63, so level 32 gives (32 * 255 + 31) / 63 = 130 and level 63 gives 255. The masks are
        // stored red, green, blue, so shifting by 8 each time builds 0xRRGGBB.
        colour = colour << 8 | (((pixel & mask) >> shift) * 255 + top / 2) / top;
    }
    return colour;
}

// Keeps only the high bits of each channel, so the way back through colourOf is not exact. With
// masks 0xF800, 0x07E0 and 0x001F, 0xFF8040 becomes 31, 32 and 8, that is 0xFC08, which colourOf
// reads as 0xFF8242. A test on such a screen has to allow for that difference.
std::uint32_t Probe::serverPixel(Pixel colour) const
{
    if (depth_ != 15 && depth_ != 16)
        return colour;
    std::uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t mask = masks_[std::size_t(c)];
        const int shift = std::countr_zero(mask), bits = std::popcount(mask);
        // Channel c sits at bit 16, 8 or 0 of the colour; dropping 8 - bits low bits fits it to
        // its mask, which must therefore be at most 8 bits wide.
        pixel |= ((colour >> (16 - 8 * c) & 0xFF) >> (8 - bits)) << shift;
    }
    return pixel;
}

// With the connection the server also drops what it held for this client: its windows and any grab
// still active.
Probe::~Probe() { xcb_disconnect(c_); }

// Copies an area of the root as it is on screen, including the windows over it. The area must have
// a height above zero and lie within the screen, or the server refuses the request. The result has
// the area's size even when no image came back.
Surface Probe::read(Rect area) const
{
    // On an 8-bit screen the image holds colormap entries, not colours. The server is grabbed so
    // that no other client can change the colormap between fetching the image and fetching the
    // colours.
    const bool entries = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root_depth == 8;
    if (entries)
        xcb_grab_server(c_);
    Freed<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c_,
        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, std::int16_t(area.left), std::int16_t(area.top),
                      std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u),
        nullptr));
    std::vector<Pixel> colormap;
    if (entries) {
        colormap = installedColors();
        // This comes before the check for a missing image, so every path releases the server. The
        // flush matters: xcb buffers requests, and an ungrab left in the buffer would keep all
        // other clients frozen.
        xcb_ungrab_server(c_);
        xcb_flush(c_);
    }
    Surface shown(area.width(), area.height());
    if (!image)
        return shown;
    const std::uint8_t* data = xcb_get_image_data(image.p);
    // Rows are padded to whole words, pixels are of 1, 2 or 4 bytes; this
    // machine's byte order is the server's.
    const std::size_t stride = std::size_t(xcb_get_image_data_length(image.p)) / std::size_t(area.height());
    // The row step comes from the reply's length, not from the width: five pixels of 2 bytes fill
    // 10 bytes, but with padding the next row starts at 12.
    const std::size_t bytes = entries ? 1 : depth_ == 15 || depth_ == 16 ? 2 : 4;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const std::uint8_t* p = data + std::size_t(y) * stride;
            if (entries) {
                // An entry past the end of the colormap, or any entry if the colormap could not be
                // read, shows as 0xFFFFFFFF, whose top byte sets it apart from a 24-bit colour.
                shown.set(x, y, p[x] < colormap.size() ? colormap[p[x]] : 0xFFFFFFFF);
                continue;
            }
            std::uint32_t word = 0;
            if (bytes == 2) {
                std::uint16_t half;
                std::memcpy(&half, p + std::size_t(x) * 2, 2);
                word = half;
            } else {
                std::memcpy(&word, p + std::size_t(x) * 4, 4);
            }
            shown.set(x, y, colourOf(word));
        }
    return shown;
}

// Returns raw values rather than screen colours: 0 or 1 for a bitmap, the colormap entry at depth
// 8, otherwise the low 24 bits of a 4-byte pixel. If the geometry or the image can't be had, the
// image is returned as default-constructed.
Probe::PixmapImage Probe::pixmap(xcb_pixmap_t p) const
{
    PixmapImage image;
    Freed<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, p), nullptr));
    if (!geometry)
        return image;
    const int width = geometry->width, height = geometry->height;
    const bool bitmap = geometry->depth == 1;
    Freed<xcb_get_image_reply_t> got(xcb_get_image_reply(
        c_,
        xcb_get_image(c_, bitmap ? XCB_IMAGE_FORMAT_XY_PIXMAP : XCB_IMAGE_FORMAT_Z_PIXMAP, p, 0, 0,
                      std::uint16_t(width), std::uint16_t(height), ~0u),
        nullptr));
    if (!got)
        return image;
    image.depth = geometry->depth;
    image.pixels = Surface(width, height);
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const std::uint8_t* data = xcb_get_image_data(got.p);
    const std::size_t length = std::size_t(xcb_get_image_data_length(got.p));
    const std::size_t stride = height ? length / std::size_t(height) : 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* row = data + std::size_t(y) * stride;
            if (bitmap) {
                // The server's setup says which end of a byte holds the leftmost pixel. Pixel x =
                // 10 is in byte 1, at bit 2 if the least significant bit comes first and at bit 5
                // otherwise.
                const unsigned bit = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST ? x % 8 : 7 - x % 8;
                image.pixels.set(x, y, (row[x / 8] >> bit) & 1);
            } else if (geometry->depth == 8) {
                image.pixels.set(x, y, row[x]);
            } else {
                std::uint32_t word;
                std::memcpy(&word, row + std::size_t(x) * 4, 4);
                image.pixels.set(x, y, word & 0xFFFFFF);
            }
        }
    return image;
}

// Lists the colours of the first installed colormap so that the index is the pixel value, as
// read() needs it. An empty list means that a query failed; that includes a colormap with fewer
// than 256 cells, since the server rejects the whole request for one bad cell.
std::vector<Pixel> Probe::installedColors() const
{
    Freed<xcb_list_installed_colormaps_reply_t> installed(
        xcb_list_installed_colormaps_reply(c_, xcb_list_installed_colormaps(c_, root_), nullptr));
    if (!installed || xcb_list_installed_colormaps_cmaps_length(installed.p) == 0)
        return {};
    xcb_colormap_t cmap = xcb_list_installed_colormaps_cmaps(installed.p)[0];
    std::uint32_t cells[256];
    for (std::uint32_t i = 0; i < 256; ++i)
        cells[i] = i;
    Freed<xcb_query_colors_reply_t> colors(
        xcb_query_colors_reply(c_, xcb_query_colors(c_, cmap, 256, cells), nullptr));
    if (!colors)
        return {};
    std::vector<Pixel> out;
    const xcb_rgb_t* rgbs = xcb_query_colors_colors(colors.p);
    // Colormap channels have 16 bits; the high byte is the 8-bit value, so 0xFFFF becomes 0xFF.
    for (int i = 0; i < xcb_query_colors_colors_length(colors.p); ++i)
        out.push_back(rgb(rgbs[i].red >> 8, rgbs[i].green >> 8, rgbs[i].blue >> 8));
    return out;
}

// Compares colours after read() has translated them, so on an 8-bit screen any entry that holds
// black counts.
bool Probe::allBlack(Rect area) const
{
    Surface shown = read(area);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.at(x, y) != 0)
                return false;
    return true;
}

Point Probe::pointer() const
{
    Freed<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr));
    return p ? Point{p->root_x, p->root_y} : Point{-1, -1};
}

Probe::CursorShape Probe::cursor() const
{
    // XFixes requires a client to announce its version before other requests of the extension; the
    // answer itself is not needed and is freed at once.
    Freed<xcb_xfixes_query_version_reply_t>(
        xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 4, 0), nullptr));
    Freed<xcb_xfixes_get_cursor_image_reply_t> image(
        xcb_xfixes_get_cursor_image_reply(c_, xcb_xfixes_get_cursor_image(c_), nullptr));
    if (!image)
        return {};
    const std::uint32_t* argb = xcb_xfixes_get_cursor_image_cursor_image(image.p);
    int count = xcb_xfixes_get_cursor_image_cursor_image_length(image.p);
    return {{image->width, image->height}, {image->xhot, image->yhot}, image->cursor_serial, {argb, argb + count}};
}

// Returns an empty string if the cursor matches, otherwise a text on the first difference. Size
// and hot spot are compared first, which also makes sure that the pixel loop stays inside both
// images.
std::string Probe::cursorDifference(const CursorImage& image) const
{
    CursorShape shown = cursor();
    if (shown.size != Size{image.width, image.height} || shown.hotSpot != image.hotSpot)
        return "the cursor is " + std::to_string(shown.size.width) + "x" + std::to_string(shown.size.height)
            + " with its hot spot at " + std::to_string(shown.hotSpot.x) + "," + std::to_string(shown.hotSpot.y)
            + " instead of " + std::to_string(image.width) + "x" + std::to_string(image.height) + " at "
            + std::to_string(image.hotSpot.x) + "," + std::to_string(image.hotSpot.y);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            CursorImage::Shade shade = image.at(x, y);
            // Pixels are ARGB: white and the remaining shades are opaque, while Screen is a fully
            // transparent pixel through which the screen shows.
            std::uint32_t expected = shade == CursorImage::Shade::White    ? 0xFFFFFFFFu
                                     : shade == CursorImage::Shade::Screen ? 0u
                                                                           : 0xFF000000u;
            if (shown.at(x, y) != expected) {
                char text[80];
                std::snprintf(text, sizeof text, "at %d,%d the cursor shows 0x%08X instead of 0x%08X", x, y,
                              shown.at(x, y), expected);
                return text;
            }
        }
    return {};
}

bool Probe::cursorInvisible() const
{
    CursorShape shape = cursor();
    // all_of is true for an empty range, so without the first test a failed query would pass for
    // an invisible cursor. The top byte of a pixel is its alpha.
    return !shape.argb.empty()
        && std::all_of(shape.argb.begin(), shape.argb.end(), [](std::uint32_t p) { return (p >> 24) == 0; });
}

// Direct children only, in the server's stacking order from bottom to top, on which onTop() and
// overrideRedirectShown() rely. XCB_NONE stands for the root.
std::vector<xcb_window_t> Probe::windows(xcb_window_t parent) const
{
    Freed<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c_, xcb_query_tree(c_, parent == XCB_NONE ? root_ : parent), nullptr));
    if (!tree)
        return {};
    xcb_window_t* children = xcb_query_tree_children(tree.p);
    return {children, children + xcb_query_tree_children_length(tree.p)};
}

bool Probe::overrideRedirect(xcb_window_t w) const
{
    Freed<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
    return a && a->override_redirect;
}

// Viewable is stricter than mapped: all ancestors have to be mapped too. A window that no longer
// exists gives no reply and so false.
bool Probe::viewable(xcb_window_t w) const
{
    Freed<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The position is relative to the parent, so it is a screen position only for children of the
// root.
Rect Probe::frame(xcb_window_t w) const
{
    Freed<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
    return g ? Rect::fromSize({g->x, g->y}, {g->width, g->height}) : Rect{};
}

// Inserting at the front reverses the bottom-to-top list, so the topmost window comes first: a
// stack of A, B, C is returned as C, B, A.
std::vector<Probe::WindowInfo> Probe::overrideRedirectShown() const
{
    std::vector<WindowInfo> shown;
    for (xcb_window_t w : windows())
        if (w != own_ && viewable(w) && overrideRedirect(w))
            shown.insert(shown.begin(), WindowInfo{w, frame(w), true, true});
    return shown;
}

// Override-redirect windows and windows not viewable may lie above w without counting against it,
// but the probe's own window above it always does. A window that is not a child of the root is
// never on top.
bool Probe::onTop(xcb_window_t w) const
{
    std::vector<xcb_window_t> stack = windows();
    auto at = std::find(stack.begin(), stack.end(), w);
    if (at == stack.end())
        return false;
    return std::none_of(at + 1, stack.end(),
                        [&](xcb_window_t above) { return above == own_ || (viewable(above) && !overrideRedirect(above)); });
}

xcb_atom_t Probe::atom(const std::string& name) const
{
    // The 0 asks the server to create the atom if it doesn't exist yet, so even a lookup of an
    // unknown name yields a valid atom.
    Freed<xcb_intern_atom_reply_t> a(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::uint16_t(name.size()), name.c_str()), nullptr));
    return a ? a->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string Probe::atomName(xcb_atom_t atom) const
{
    Freed<xcb_get_atom_name_reply_t> n(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atom), nullptr));
    return n ? std::string(xcb_get_atom_name_name(n.p), std::size_t(xcb_get_atom_name_name_length(n.p))) : "";
}

// Returns the raw bytes and the name of the property's type; both are empty if the property is not
// set.
std::pair<std::string, std::string> Probe::property(xcb_window_t w, const std::string& name) const
{
    // The length is counted in 4-byte units, so at most 65536 * 4 = 262144 bytes are returned and
    // a longer value is cut. The first 0 leaves the property in place.
    Freed<xcb_get_property_reply_t> p(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 16), nullptr));
    if (!p || p->type == XCB_ATOM_NONE)
        return {};
    const char* bytes = static_cast<const char*>(xcb_get_property_value(p.p));
    return {std::string(bytes, bytes + xcb_get_property_value_length(p.p)), atomName(p->type)};
}

// Reads a property of 32-bit items. Bytes that don't fill a word are dropped: 10 bytes give 2
// words.
std::vector<std::uint32_t> Probe::words(xcb_window_t w, const std::string& name) const
{
    std::string bytes = property(w, name).first;
    std::vector<std::uint32_t> out(bytes.size() / 4);
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Returns the server's grab status, or 0xFF, which is no protocol status, without a reply. A
// successful grab lasts until ungrab() or the end of the connection.
std::uint8_t Probe::grabKeyboard() const
{
    Freed<xcb_grab_keyboard_reply_t> r(xcb_grab_keyboard_reply(
        c_, xcb_grab_keyboard(c_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    return r ? r->status : 0xFF;
}

std::uint8_t Probe::grabPointer() const
{
    Freed<xcb_grab_pointer_reply_t> r(xcb_grab_pointer_reply(
        c_,
        xcb_grab_pointer(c_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                         XCB_CURRENT_TIME),
        nullptr));
    return r ? r->status : 0xFF;
}

// Releases both grabs whichever is held, so canGrabKeyboard() also ends a pointer grab taken
// earlier with grabPointer(), and the other way round. The sync makes sure that another client can
// grab as soon as this returns.
void Probe::ungrab() const
{
    xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    sync();
}

bool Probe::canGrabKeyboard() const
{
    bool grabbed = grabKeyboard() == XCB_GRAB_STATUS_SUCCESS;
    if (grabbed)
        ungrab();
    return grabbed;
}

bool Probe::canGrabPointer() const
{
    bool grabbed = grabPointer() == XCB_GRAB_STATUS_SUCCESS;
    if (grabbed)
        ungrab();
    return grabbed;
}

// Creates the probe's own window, the target of keysReceived(), raiseOwnWindow() and
// reparentIntoOwnWindow(). A second call makes a new window and forgets the id of the first.
void Probe::showFocusedWindow()
{
    own_ = xcb_generate_id(c_);
    const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, own_, root_, 10, 10, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    // The server refuses focus to a window that is not viewable, so mapping comes first.
    xcb_map_window(c_, own_);
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, own_, XCB_CURRENT_TIME);
    sync();
}

// Returns the total since the probe was made, not the number since the last call. The sync brings
// in the events the server had already sent, so polling without waiting is enough.
int Probe::keysReceived()
{
    sync();
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        // The top bit marks events sent by another client; masking it off counts those key presses
        // too. Everything else in the queue, including errors from requests sent without a check,
        // is discarded.
        if ((event->response_type & 0x7F) == XCB_KEY_PRESS)
            ++keys_;
        std::free(event);
    }
    return keys_;
}

xcb_window_t Probe::focus() const
{
    Freed<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    return reply ? reply->focus : xcb_window_t(XCB_NONE);
}

void Probe::focus(xcb_window_t w) const
{
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
    sync();
}

// Puts a plain window over part of the screen. Being override-redirect, it is left alone by a
// window manager and ignored by onTop(). The caller keeps the id and removes the window with
// destroy().
xcb_window_t Probe::cover(Rect frame, Pixel colour) const
{
    xcb_window_t w = xcb_generate_id(c_);
    // The server reads the values in the order of their mask bits, so the background pixel must
    // come before the override-redirect flag.
    const std::uint32_t values[] = {serverPixel(colour), 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, std::int16_t(frame.left), std::int16_t(frame.top),
                      std::uint16_t(frame.width()), std::uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, w);
    sync();
    return w;
}

// Asks through the WM_DELETE_WINDOW protocol, which leaves the decision to the window's client.
// The method only flushes and returns without waiting for the window to go.
void Probe::askToClose(xcb_window_t window) const
{
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c_);
}

void Probe::destroy(xcb_window_t w) const
{
    xcb_destroy_window(c_, w);
    sync();
}

void Probe::unmap(xcb_window_t w) const
{
    xcb_unmap_window(c_, w);
    sync();
}

void Probe::move(xcb_window_t w, Point to) const
{
    // A negative coordinate survives the cast because the server takes the low 16 bits as a signed
    // number.
    const std::uint32_t values[] = {std::uint32_t(to.x), std::uint32_t(to.y)};
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    sync();
}

void Probe::resize(xcb_window_t w, Size to) const
{
    const std::uint32_t values[] = {std::uint32_t(to.width), std::uint32_t(to.height)};
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    sync();
}

void Probe::lower(xcb_window_t w) const
{
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    sync();
}

void Probe::raiseOwnWindow() const
{
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, own_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    sync();
}

// Afterwards w is no longer a child of the root, so windows() without a parent doesn't list it and
// frame() is relative to the own window.
void Probe::reparentIntoOwnWindow(xcb_window_t w) const
{
    xcb_reparent_window(c_, w, own_, 0, 0);
    sync();
}

std::vector<xcb_window_t> Probe::roots() const
{
    std::vector<xcb_window_t> all;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c_)); screens.rem; xcb_screen_next(&screens))
        all.push_back(screens.data->root);
    return all;
}

// Finds the key whose first, unshifted symbol is keysym. A symbol reached only with Shift gives 0,
// as does a failed query; keycodes start at 8, so 0 is never a real key.
xcb_keycode_t Probe::keycodeOf(xcb_keysym_t keysym) const
{
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Freed<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, std::uint8_t(count)), nullptr));
    if (!mapping)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.p);
    // The table has a fixed number of symbols per key. With 7 per key and a lowest keycode of 8, k
    // = 30 looks at symbol 210 and stands for keycode 38.
    for (int k = 0; k < count; ++k)
        if (syms[k * mapping->keysyms_per_keycode] == keysym)
            return xcb_keycode_t(setup->min_keycode + k);
    return 0;
}

// With no event mask the server gives the event to the window's maker.
void Probe::send(xcb_window_t to, const void* event) const
{
    xcb_send_event(c_, 0, to, XCB_EVENT_MASK_NO_EVENT, static_cast<const char*>(event));
    sync();
}

void Probe::sendKeys(xcb_window_t to, const std::string& keys) const
{
    for (char ch : keys) {
        // Latin-1 characters have their own code as keysym. Going through uint8_t keeps a
        // character above 0x7F from being sign-extended into a wrong one.
        const xcb_keysym_t keysym = ch == '\n' ? 0xFF0D : xcb_keysym_t(std::uint8_t(ch)); // XK_Return, Latin-1
        for (std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
            xcb_key_press_event_t e{};
            e.response_type = type;
            e.detail = keycodeOf(keysym);
            e.time = XCB_CURRENT_TIME;
            e.root = root_;
            e.event = to;
            e.same_screen = 1;
            send(to, &e);
        }
    }
}

// The click reaches the window as an event only: the pointer stays where it is and the server's
// button state doesn't change. The point is given as both root and window position, which coincide
// for a window at the root's origin.
void Probe::sendClick(xcb_window_t to, Point at) const
{
    for (std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
        xcb_button_press_event_t e{};
        e.response_type = type;
        e.detail = 1;
        e.time = XCB_CURRENT_TIME;
        e.root = root_;
        e.event = to;
        e.root_x = e.event_x = std::int16_t(at.x);
        e.root_y = e.event_y = std::int16_t(at.y);
        e.same_screen = 1;
        send(to, &e);
    }
}

void Probe::sendMotion(xcb_window_t to, Point at) const
{
    xcb_motion_notify_event_t e{};
    e.response_type = XCB_MOTION_NOTIFY;
    e.time = XCB_CURRENT_TIME;
    e.root = root_;
    e.event = to;
    e.root_x = e.event_x = std::int16_t(at.x);
    e.root_y = e.event_y = std::int16_t(at.y);
    e.same_screen = 1;
    send(to, &e);
}

Probe::ServerSaver Probe::serverSaver() const
{
    Freed<xcb_screensaver_query_info_reply_t> info(
        xcb_screensaver_query_info_reply(c_, xcb_screensaver_query_info(c_, root_), nullptr));
    if (!info)
        return {};
    return {info->state == XCB_SCREENSAVER_STATE_ON, info->ms_since_user_input};
}

// Through xrandr, which the server takes monitors from reliably (a bare
// SetMonitor request of a client's own is not always listed afterwards).
void Probe::setMonitor(const Monitor& monitor, bool takesOutput) const
{
    // The word none tells xrandr to define a monitor without an output. It also stays in place if
    // the outputs can't be queried.
    std::string output = "none";
    if (takesOutput) {
        Freed<xcb_randr_get_screen_resources_reply_t> resources(
            xcb_randr_get_screen_resources_reply(c_, xcb_randr_get_screen_resources(c_, root_), nullptr));
        if (resources && xcb_randr_get_screen_resources_outputs_length(resources.p) > 0) {
            xcb_randr_output_t first = xcb_randr_get_screen_resources_outputs(resources.p)[0];
            Freed<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
                c_, xcb_randr_get_output_info(c_, first, resources->config_timestamp), nullptr));
            if (info)
                output.assign(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.p)),
                              std::size_t(xcb_randr_get_output_info_name_length(info.p)));
        }
    }
    const Rect& a = monitor.area;
    // The form is width/mm x height/mm + x + y, with 4 pixels to the millimetre, about 102 dpi. An
    // area of 800 by 600 at 100,0 gives 800/200x600/150+100+0. A star before the name makes the
    // monitor primary.
    std::string geometry = std::to_string(a.width()) + "/" + std::to_string(a.width() / 4) + "x"
        + std::to_string(a.height()) + "/" + std::to_string(a.height() / 4) + "+" + std::to_string(a.left) + "+"
        + std::to_string(a.top);
    xrandr({"--setmonitor", (monitor.primary ? "*" : "") + monitor.name, geometry, output});
}

void Probe::removeMonitor(const std::string& name) const { xrandr({"--delmonitor", name}); }

// Runs xrandr and waits for it. True means that it ran and exited with 0; a program not found ends
// the child with 127 and so gives false.
bool Probe::xrandr(const std::vector<std::string>& arguments) const
{
    // The pointers refer to the caller's strings, which outlive the call, and exec needs the
    // closing null. The list is built before the fork, so the child has no memory to allocate for
    // it.
    std::vector<char*> argv{const_cast<char*>("xrandr")};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Set in the child only, so the test process keeps its own DISPLAY.
        setenv("DISPLAY", display_.c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execvp("xrandr", argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    sync();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Unlike cover(), this window is not override-redirect, so a window manager may handle it and
// onTop() counts it when it lies above another.
xcb_window_t Probe::hostWindow(Rect frame, Pixel colour) const
{
    const std::uint32_t pixel = serverPixel(colour);
    xcb_window_t w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, std::int16_t(frame.left), std::int16_t(frame.top),
                      std::uint16_t(frame.width()), std::uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &pixel);
    xcb_map_window(c_, w);
    sync();
    return w;
}

// The server handles a connection's requests in order, so once this small query is answered, all
// earlier ones have taken effect. The reply's content doesn't matter, and free accepts the null of
// a failed one.
void Probe::sync() const { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

} // namespace lumen::test
