// The system menu as the user opens it (Alt+Space, or a press on the box at
// the caption's left): a pop-up list of the window's system commands under
// its caption, run in a modal loop of its own. The message-filter hooks see
// each message of that loop first, with MSGF_MENU. Choosing an item sends
// its command to the window, whose default handling skips an item that is
// greyed.
#include "user/systemloops.h"

#include "windows.h"

#include "base/services.h"
#include "kernel/text.h"
#include "user/controls.h"
#include "user/nonclient.h"
#include "user/user.h"

#include <string>
#include <vector>

namespace lumen::user {

using services::gdi;
using services::screen;
using services::user;

namespace {

constexpr const char* menuClass = "#32768";
constexpr int itemHeight = 18;
constexpr int separatorHeight = 9; // a line across the menu, in the middle
constexpr int margin = 8;

// The menu window's own copy of the items, filled in by openMenu, and the index in it of the
// highlighted row. Item states changed while the menu is open do not show in it.
struct MenuData : ControlData {
    std::vector<MenuItem> items;
    int selected = 0;
};

MenuData& menuData(HWND menu) { return controlData<MenuData>(*windowOf(menu)); }

bool greyed(const MenuItem& item) { return (item.flags & (MF_GRAYED | MF_DISABLED)) != 0; }

int heightOf(const MenuItem& item) { return item.separator() ? separatorHeight : itemHeight; }

// The standard menu has seven items and two separators: 7 * 18 + 2 * 9 = 144 pixels.
int menuHeight(const std::vector<MenuItem>& items)
{
    int height = 0;
    for (const MenuItem& item : items)
        height += heightOf(item);
    return height;
}

// The row of item `index`, in the menu's client coordinates.
RECT rowOf(const std::vector<MenuItem>& items, std::size_t index, int width)
{
    // Rows differ in height, so the top is the sum of those before it. In the standard menu Close
    // has index 6, after five items and a separator: 5 * 18 + 9 = 99, and its row ends at 117.
    int top = 0;
    for (std::size_t i = 0; i < index; ++i)
        top += heightOf(items[i]);
    RECT row;
    SetRect(&row, 0, top, width, top + heightOf(items[index]));
    return row;
}

// An item's text holds its name and its key, parted by a tab: "&Close\tAlt+F4" gives "&Close" here
// and "Alt+F4" from accelerator. Without a tab, find gives npos and the whole text is the name.
std::string label(const std::string& text) { return text.substr(0, text.find('\t')); }

std::string accelerator(const std::string& text)
{
    std::size_t tab = text.find('\t');
    return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

void paintMenu(HWND menu, HDC hdc)
{
    MenuData& data = menuData(menu);
    RECT rc;
    GetClientRect(menu, &rc);
    FillRect(hdc, &rc, HBRUSH(COLOR_MENU + 1));
    SelectObject(hdc, controlFont(data));
    SetBkMode(hdc, TRANSPARENT);
    for (std::size_t i = 0; i < data.items.size(); ++i) {
        const MenuItem& item = data.items[i];
        RECT row = rowOf(data.items, i, rc.right);
        if (item.separator()) {
            int middle = (row.top + row.bottom) / 2;
            fillColor(hdc, 0, middle, rc.right, middle + 1, COLOR_MENUTEXT);
            continue;
        }
        bool chosen = int(i) == data.selected;
        // The bar is filled before the text is drawn over it. A greyed item can be highlighted
        // too, but keeps its grey text, since greyed is tested first for the colour.
        if (chosen)
            FillRect(hdc, &row, HBRUSH(COLOR_HIGHLIGHT + 1));
        int colour = greyed(item) ? COLOR_GRAYTEXT : chosen ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
        SetTextColor(hdc, GetSysColor(colour));
        RECT text;
        SetRect(&text, margin, row.top, rc.right - margin, row.bottom);
        std::string name = label(item.text), keys = accelerator(item.text);
        DrawText(hdc, name.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        // Both parts share one rectangle, the name at its left and the key at its right; the width
        // chosen in openMenu keeps them apart.
        DrawText(hdc, keys.c_str(), -1, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

LRESULT CALLBACK menuProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (std::optional<LRESULT> r = commonControlMessage(hwnd, menuData(hwnd), paintMenu, message, wParam, lParam))
        return *r;
    if (message == WM_MOUSEACTIVATE)
        return MA_NOACTIVATE; // the menu never takes the activation
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND openMenu(HWND window, const std::vector<MenuItem>& items)
{
    User& u = user();
    addPlatformClass(u.classes(), menuClass, menuProc, 0, gdi().arrowCursor());
    const gdi::Font& font = gdi().dialogFont();
    int width = 0;
    for (const MenuItem& item : items) {
        // Three margins: one at each side and one between the name and the key.
        int w = font.textWidth(label(item.text)) + font.textWidth(accelerator(item.text)) + 3 * margin;
        width = std::max(width, w);
    }
    Window* w = u.windows().get(window);
    Rect caption = captionArea(w->style, w->exStyle, w->rect.size());
    Rect frame = u.windows().screenRect(window);
    int x = frame.left + caption.left, y = frame.top + caption.bottom + 1;
    // Two more pixels for the border, one above and one below the rows.
    int height = menuHeight(items) + 2;
    display::ScreenFormat screen = lumen::services::screen().format();
    // The upper limit is applied first and 0 last, so a menu larger than the screen starts at its
    // left or top edge. On a screen 640 wide, a menu 150 wide wanted at 600 opens at 490.
    x = std::max(0, std::min(x, screen.width - width));
    y = std::max(0, std::min(y, screen.height - height));
    // The menu stays above the window it belongs to, topmost when it is.
    DWORD exStyle = u.windows().inTopmostBand(window) ? WS_EX_TOPMOST : 0;
    HWND menu = CreateWindowEx(exStyle, menuClass, "", WS_POPUP | WS_BORDER, x, y, width, height, window, 0, 0, NULL);
    if (!menu)
        return 0;
    // The items go in before the menu is shown, so that its first painting has them. SW_SHOWNA
    // then shows it without activating it.
    menuData(menu).items = items;
    ShowWindow(menu, SW_SHOWNA);
    return menu;
}

void select(HWND menu, int index)
{
    MenuData& data = menuData(menu);
    int count = int(data.items.size());
    if (count == 0)
        return;
    // In C++ the remainder of a negative number is negative, so count is added before the second
    // remainder. With nine items, -1 becomes 8 and 9 becomes 0.
    data.selected = (index % count + count) % count;
    // No erasing is needed, as paintMenu fills the whole client area itself.
    InvalidateRect(menu, NULL, FALSE);
}

// The arrow keys pass over the separators, going round.
void step(HWND menu, int direction)
{
    const MenuData& data = menuData(menu);
    const int count = int(data.items.size());
    int index = data.selected;
    // At most count steps are tried, so the loop ends even in a list of nothing but separators.
    // Going down from index 4 of the standard menu passes the separator at 5 and stops at 6.
    for (int i = 0; i < count; ++i) {
        index = ((index + direction) % count + count) % count;
        if (!data.items[std::size_t(index)].separator())
            break;
    }
    select(menu, index);
}

// The item whose mnemonic is `c`, or -1.
int itemWithMnemonic(HWND menu, char c)
{
    MenuData& data = menuData(menu);
    // The typed character is put in upper case before it is compared. The first matching item
    // wins, and one whose mnemonic is 0 never matches.
    char wanted = char(kernel::ansiUpper(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < data.items.size(); ++i)
        if (char m = mnemonicOf(data.items[i].text); m && m == wanted)
            return int(i);
    return -1;
}

// Unlike itemAt, this counts a separator as inside, so that a press on one does not close the
// menu.
bool insideMenu(HWND menu, LPARAM clientPoint)
{
    RECT rc;
    GetClientRect(menu, &rc);
    // The capture brings the menu points outside its client area too, which can be negative. Each
    // half must therefore be read as signed: 0xFFFB is -5, not 65531.
    POINT p{SHORT(LOWORD(clientPoint)), SHORT(HIWORD(clientPoint))};
    return PtInRect(&rc, p);
}

// The item under a point of the menu's client area; -1 outside the items
// and on a separator.
int itemAt(HWND menu, LPARAM clientPoint)
{
    RECT rc;
    GetClientRect(menu, &rc);
    POINT p{SHORT(LOWORD(clientPoint)), SHORT(HIWORD(clientPoint))};
    if (!PtInRect(&rc, p))
        return -1;
    const std::vector<MenuItem>& items = menuData(menu).items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        RECT row = rowOf(items, i, rc.right);
        if (PtInRect(&row, p))
            return items[i].separator() ? -1 : int(i);
    }
    return -1;
}

} // namespace

namespace {

// A press, at screen point `pt` and time `time`, on the window's system-menu
// box that makes a double click with the press that opened the menu.
bool closesWithDoubleClick(HWND window, const std::optional<MenuPress>& opening, POINT pt, DWORD time)
{
    if (!opening)
        return false;
    LRESULT part = user().windows().send(window, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    // The subtraction is done in DWORD so that it survives the clock's wrap: from 0xFFFFFFF0 to
    // 0x00000010 gives 32.
    return part == HTSYSMENU && Input::doubleClick(opening->at, {pt.x, pt.y}, Tick(DWORD(time - DWORD(opening->time))));
}

} // namespace

// Opens the menu, then takes messages until one changes state or either window goes. What was
// chosen is worked out while the menu still exists; the capture is then given back, the menu
// destroyed and the command posted. Without a WS_SYSMENU window nothing happens.
void runSystemMenu(HWND window, std::optional<MenuPress> opening)
{
    User& u = user();
    Window* w = u.windows().get(window);
    if (!w || !(w->style & WS_SYSMENU))
        return;
    const std::vector<MenuItem>* own = u.systemMenus().items(window);
    // A copy, because the loop below dispatches messages, and a handler may change or drop the
    // window's own list meanwhile.
    std::vector<MenuItem> items = own ? *own : SystemMenus::standardItems();
    HWND menu = openMenu(window, items);
    if (!menu)
        return;
    // With the capture, a press outside the menu comes to this loop as well and can cancel it.
    HWND previousCapture = SetCapture(menu);

    enum { running, cancelled, chosen, closing } state = running;
    MSG msg;
    while (state == running && IsWindow(menu) && IsWindow(window)) {
        if (!u.getMessage(msg, 0, 0, 0, true, true)) {
            // The quit message has been taken from the queue, so it is posted again for the loop
            // outside. State stays running, and no command results.
            u.queue().postQuit(int(msg.wParam));
            break;
        }
        if (u.callMessageFilter(MSGF_MENU, msg))
            continue;
        switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (msg.wParam == VK_UP)
                step(menu, -1);
            else if (msg.wParam == VK_DOWN)
                step(menu, +1);
            else if (msg.wParam == VK_RETURN)
                state = chosen;
            else if (msg.wParam == VK_ESCAPE || msg.wParam == VK_MENU)
                state = cancelled;
            else
                u.translate(msg);
            break;
        case WM_CHAR:
        case WM_SYSCHAR:
            if (int i = itemWithMnemonic(menu, char(msg.wParam)); i >= 0) {
                select(menu, i);
                state = chosen;
            }
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            break;
        case WM_MOUSEMOVE:
            // Over a separator or outside the items the selection stays as it was, and an
            // unchanged one is not drawn again.
            if (int i = itemAt(menu, msg.lParam); i >= 0 && i != menuData(menu).selected)
                select(menu, i);
            break;
        case WM_LBUTTONDOWN:
            // This test must come before the one for a press outside the menu, which would merely
            // cancel it.
            if (closesWithDoubleClick(window, opening, msg.pt, msg.time)) {
                state = closing;
                break;
            }
            [[fallthrough]];
        case WM_RBUTTONDOWN:
            if (!insideMenu(menu, msg.lParam))
                state = cancelled;
            break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            // A release elsewhere leaves the menu open, so letting go of the button on the
            // caption's box does not close it. A press inside the menu does nothing by itself; the
            // release chooses.
            if (int i = itemAt(menu, msg.lParam); i >= 0) {
                select(menu, i);
                state = chosen;
            }
            break;
        default:
            u.dispatch(msg);
            break;
        }
    }
    // A double click asks allows for the window's present state, whereas an item chosen in the
    // list is judged by the menu's copy. Command 0 means nothing to post, as it is the id of
    // separators.
    UINT command = state == closing && u.systemMenus().allows(window, SC_CLOSE) ? SC_CLOSE : 0;
    if (state == chosen && IsWindow(menu)) {
        // The data belongs to the menu window, so the command has to be read before DestroyWindow.
        // Choosing a greyed item closes the menu without a command.
        const MenuData& data = menuData(menu);
        const MenuItem& item = data.items[std::size_t(data.selected)];
        if (!greyed(item))
            command = item.id;
    }
    ReleaseCapture();
    if (previousCapture && IsWindow(previousCapture))
        SetCapture(previousCapture);
    DestroyWindow(menu);
    // Posted, not sent, so that the window handles the command after the menu and its capture are
    // gone.
    if (command && IsWindow(window))
        PostMessage(window, WM_SYSCOMMAND, command, 0);
}

// Moves a top-level window until Enter, Escape or, with the mouse, the release of the button. The
// arrow keys work in both cases. A child window or a missing one is left alone.
void runMoveLoop(HWND window, bool withMouse)
{
    constexpr int keyStep = 8;
    User& u = user();
    WindowManager& wm = u.windows();
    if (!wm.exists(window) || wm.get(window)->isChild())
        return;
    Rect start = wm.screenRect(window);
    // Mouse positions are measured from where the cursor and the window were at the start, so no
    // error adds up over many moves. With the window at 100 and the cursor at 150, a cursor at 170
    // puts the window at 120.
    Point anchor = u.input().cursor();
    Point at = start.origin();
    HWND previousCapture = SetCapture(window);
    // Keeps the last place asked for in at, which the next arrow key steps from, and holds the
    // window to its size at the start.
    auto place = [&](Point p) {
        at = p;
        MoveWindow(window, p.x, p.y, start.width(), start.height(), TRUE);
    };
    bool running = true;
    MSG msg;
    while (running && IsWindow(window)) {
        if (!u.getMessage(msg, 0, 0, 0, true, true)) {
            u.queue().postQuit(int(msg.wParam));
            break;
        }
        if (u.callMessageFilter(MSGF_MOVE, msg))
            continue;
        switch (msg.message) {
        case WM_MOUSEMOVE:
            if (withMouse)
                place({start.left + msg.pt.x - anchor.x, start.top + msg.pt.y - anchor.y});
            break;
        case WM_LBUTTONUP:
            // The release ends only a move made with the mouse; one made with the keys goes on.
            running = !withMouse;
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            switch (msg.wParam) {
            case VK_LEFT: place({at.x - keyStep, at.y}); break;
            case VK_RIGHT: place({at.x + keyStep, at.y}); break;
            case VK_UP: place({at.x, at.y - keyStep}); break;
            case VK_DOWN: place({at.x, at.y + keyStep}); break;
            case VK_RETURN: running = false; break;
            case VK_ESCAPE:
                // Escape puts the window back where it began, while Enter leaves it at its last
                // place.
                place(start.origin());
                running = false;
                break;
            }
            break;
        // These are swallowed, so that no window acts on typing or clicks during the move. Other
        // messages, such as painting, are dispatched as usual.
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_SYSCHAR:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            break;
        default:
            u.dispatch(msg);
            break;
        }
    }
    ReleaseCapture();
    // The earlier holder of the capture gets it back only if it still exists, as messages handled
    // in the loop may have destroyed it.
    if (previousCapture && IsWindow(previousCapture))
        SetCapture(previousCapture);
}

} // namespace lumen::user
