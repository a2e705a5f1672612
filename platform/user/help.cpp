// The help viewer. The platform's help files are not part of this system.
// A topic that the program ships in its file of help topics
// (SystemConfig::helpTopics, user/helptopics.h), known by the help file and
// the context asked for, is shown in a window of its own: the topic's text
// in the System font, wrapped to the window's width, with a scroll bar when
// it is longer than the window, read with the keyboard (the arrow keys, Page
// Up and Page Down, Home and End) and closed with Escape or Alt+F4. For any
// other request a small window says which file and which context were asked
// for. HELP_QUIT closes either. When the host says help cannot start
// (SystemConfig::helpAvailable), WinHelp fails, as it does when the viewer
// cannot be started.
#include "windows.h"

#include "base/services.h"
#include "user/controls.h"
#include "user/helptopics.h"
#include "user/user.h"
#include "user/window.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

using lumen::services::gdi;
using lumen::services::user;

namespace {

constexpr const char* viewerClass = "HelpViewer";
constexpr const char* topicClass = "HelpTopic";
constexpr int plainWidth = 320, plainHeight = 120;
constexpr int topicWidth = 400, topicHeight = 300;
constexpr int margin = 8;
constexpr int scrollBarWidth = 16;
constexpr WORD contentId = 1;

// ------------------------------------------------------- the topic's text

// How far the topic is scrolled, in pixels from its top.
struct TopicView : lumen::user::WindowData {
    int scroll = 0;
};

TopicView* viewOf(HWND hwnd)
{
    lumen::user::Window* w = user().windows().get(hwnd);
    return w ? dynamic_cast<TopicView*>(w->data.get()) : nullptr;
}

// Where the topic's text lies in the text area, and how tall it is.
struct TopicLayout {
    RECT text{};    // client coordinates, unscrolled; its height is the text's
    RECT bar{};     // the scroll bar; empty when the text fits
    int visible = 0; // the height of the area shown
    int line = 0;    // the height of one line
    int maxScroll() const { return std::max(0, int(text.bottom - text.top) - visible); }
};

TopicLayout layoutTopic(HWND hwnd, HDC hdc)
{
    TopicLayout layout;
    RECT client;
    GetClientRect(hwnd, &client);
    std::string text = user().windows().get(hwnd)->text;
    layout.visible = client.bottom;
    layout.line = std::max(1, int(HIWORD(GetTextExtent(hdc, "X", 1))));
    auto measure = [&](int right) {
        RECT r{0, 0, SHORT(right), 0};
        DrawText(hdc, text.c_str(), int(text.size()), &r, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
        return RECT{0, 0, SHORT(right), r.bottom};
    };
    layout.text = measure(client.right);
    if (layout.text.bottom > layout.visible) {
        layout.text = measure(client.right - scrollBarWidth - margin / 2);
        layout.bar = {SHORT(client.right - scrollBarWidth), 0, client.right, client.bottom};
    }
    return layout;
}

// Runs `use` with the text area's layout, measured in the System font.
template <class Use>
void withLayout(HWND hwnd, Use use)
{
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
    use(hdc, layoutTopic(hwnd, hdc));
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
}

void scrollTo(HWND hwnd, int position)
{
    TopicView* view = viewOf(hwnd);
    if (!view)
        return;
    withLayout(hwnd, [&](HDC, const TopicLayout& layout) {
        position = std::clamp(position, 0, layout.maxScroll());
        if (position != view->scroll) {
            view->scroll = position;
            InvalidateRect(hwnd, NULL, TRUE);
        }
    });
}

// The scroll bar's parts, as the platform draws one: an arrow box at each
// end, and between them the track with its thumb, a box as wide as the bar,
// where the part shown lies in the whole.
struct ScrollBarParts {
    RECT up{}, down{}, track{}, thumb{};
};

ScrollBarParts partsOf(const TopicLayout& layout, int scroll)
{
    ScrollBarParts parts;
    const RECT& bar = layout.bar;
    const SHORT side = SHORT(bar.right - bar.left);
    parts.up = {bar.left, bar.top, bar.right, SHORT(bar.top + side)};
    parts.down = {bar.left, SHORT(bar.bottom - side), bar.right, bar.bottom};
    parts.track = {bar.left, parts.up.bottom, bar.right, parts.down.top};
    const int room = std::max(0, parts.track.bottom - parts.track.top - side);
    const int top = layout.maxScroll() ? room * std::min(scroll, layout.maxScroll()) / layout.maxScroll() : 0;
    parts.thumb = {bar.left, SHORT(parts.track.top + top), bar.right, SHORT(parts.track.top + top + side)};
    return parts;
}

void line(HDC hdc, int x1, int y1, int x2, int y2)
{
    MoveTo(hdc, x1, y1);
    LineTo(hdc, x2, y2);
}

// A box in the button face, framed in black, lit at its top and left.
void raisedBox(HDC hdc, const RECT& r)
{
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldBrush = SelectObject(hdc, face);
    HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
    Rectangle(hdc, r.left, r.top, r.right, r.bottom);
    HPEN light = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    SelectObject(hdc, light);
    line(hdc, r.left + 1, r.bottom - 2, r.left + 1, r.top + 1);
    line(hdc, r.left + 1, r.top + 1, r.right - 1, r.top + 1);
    SelectObject(hdc, shadow);
    line(hdc, r.right - 2, r.top + 1, r.right - 2, r.bottom - 1);
    line(hdc, r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 2);
    SelectObject(hdc, oldPen);
    SelectObject(hdc, oldBrush);
    DeleteObject(shadow);
    DeleteObject(light);
    DeleteObject(face);
}

void arrowBox(HDC hdc, const RECT& r, bool up)
{
    raisedBox(hdc, r);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int tip = up ? cy - 2 : cy + 2, base = up ? cy + 2 : cy - 2;
    const POINT arrow[3] = {{SHORT(cx - 4), SHORT(base)}, {SHORT(cx + 4), SHORT(base)}, {SHORT(cx), SHORT(tip)}};
    HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
    Polygon(hdc, arrow, 3);
    SelectObject(hdc, oldPen);
    SelectObject(hdc, oldBrush);
}

void paintScrollBar(HDC hdc, const TopicLayout& layout, int scroll)
{
    const ScrollBarParts parts = partsOf(layout, scroll);
    HBRUSH track = CreateSolidBrush(GetSysColor(COLOR_SCROLLBAR));
    HGDIOBJ oldBrush = SelectObject(hdc, track);
    HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
    Rectangle(hdc, parts.track.left, parts.track.top - 1, parts.track.right, parts.track.bottom + 1);
    SelectObject(hdc, oldPen);
    SelectObject(hdc, oldBrush);
    DeleteObject(track);
    arrowBox(hdc, parts.up, true);
    arrowBox(hdc, parts.down, false);
    raisedBox(hdc, parts.thumb);
}

void paintTopic(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    HGDIOBJ oldFont = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
    const TopicLayout layout = layoutTopic(hwnd, hdc);
    const int scroll = std::min(viewOf(hwnd)->scroll, layout.maxScroll());
    const std::string& text = user().windows().get(hwnd)->text;
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
    RECT r = layout.text;
    r.top = SHORT(r.top - scroll);
    r.bottom = SHORT(r.bottom - scroll);
    DrawText(hdc, text.c_str(), int(text.size()), &r, DT_WORDBREAK | DT_NOPREFIX);
    if (layout.bar.right > layout.bar.left)
        paintScrollBar(hdc, layout, scroll);
    SelectObject(hdc, oldFont);
    EndPaint(hwnd, &ps);
}

void scrollByKey(HWND hwnd, WPARAM key)
{
    TopicView* view = viewOf(hwnd);
    if (!view)
        return;
    std::optional<int> to;
    withLayout(hwnd, [&](HDC, const TopicLayout& layout) {
        const int page = std::max(layout.line, (layout.visible / layout.line - 1) * layout.line);
        switch (key) {
        case VK_UP: to = view->scroll - layout.line; break;
        case VK_DOWN: to = view->scroll + layout.line; break;
        case VK_PRIOR: to = view->scroll - page; break;
        case VK_NEXT: to = view->scroll + page; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = layout.maxScroll(); break;
        default: break;
        }
    });
    if (to)
        scrollTo(hwnd, *to);
}

// A press on the scroll bar's arrows scrolls a line; one on its track,
// above or below the thumb, a page.
void pressOnTopic(HWND hwnd, POINT at)
{
    TopicView* view = viewOf(hwnd);
    if (!view)
        return;
    std::optional<WPARAM> key;
    withLayout(hwnd, [&](HDC, const TopicLayout& layout) {
        if (!PtInRect(&layout.bar, at))
            return;
        const ScrollBarParts parts = partsOf(layout, view->scroll);
        if (PtInRect(&parts.up, at))
            key = VK_UP;
        else if (PtInRect(&parts.down, at))
            key = VK_DOWN;
        else if (at.y < parts.thumb.top)
            key = VK_PRIOR;
        else if (at.y >= parts.thumb.bottom)
            key = VK_NEXT;
    });
    if (key)
        scrollByKey(hwnd, *key);
}

LRESULT CALLBACK TopicProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        user().windows().get(hwnd)->data = std::make_unique<TopicView>();
        return 0;
    case WM_PAINT:
        paintTopic(hwnd);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            SendMessage(GetParent(hwnd), WM_CLOSE, 0, 0);
        else
            scrollByKey(hwnd, wParam);
        return 0;
    case WM_LBUTTONDOWN:
        pressOnTopic(hwnd, POINT{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))});
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ------------------------------------------------------------ the viewer

// The keyboard goes on to the topic's text; Escape closes either kind.
LRESULT CALLBACK ViewerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND content = GetDlgItem(hwnd, contentId);
    switch (message) {
    case WM_SETFOCUS:
        if (content && user().windows().get(content)->windowClass->name == topicClass) {
            SetFocus(content);
            return 0;
        }
        break;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            SendMessage(hwnd, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND findViewer()
{
    return FindWindow(viewerClass, NULL);
}

bool showsTopic(HWND viewer)
{
    HWND content = GetDlgItem(viewer, contentId);
    return content && user().windows().get(content)->windowClass->name == topicClass;
}

// The viewer belongs to the top-level window that asked for help: it lies
// above it, goes with it, and the desktop lists it with that window rather
// than on its own. A viewer that shows the other kind of content is made
// anew.
HWND openViewer(HWND asking, bool topic)
{
    if (HWND viewer = findViewer()) {
        if (showsTopic(viewer) == topic)
            return viewer;
        DestroyWindow(viewer);
    }
    HWND owner = IsWindow(asking) ? asking : 0; // the top-level window it lies within
    // The viewer is a plain window in the window colour with its content in it.
    lumen::user::addPlatformClass(user().classes(), viewerClass, ViewerProc, 0, gdi().arrowCursor(),
                                  HBRUSH(COLOR_WINDOW + 1));
    lumen::user::addPlatformClass(user().classes(), topicClass, TopicProc, 0, gdi().arrowCursor(),
                                  HBRUSH(COLOR_WINDOW + 1));
    const int width = topic ? topicWidth : plainWidth, height = topic ? topicHeight : plainHeight;
    lumen::display::ScreenFormat screen = lumen::services::screen().format();
    HWND viewer = CreateWindowEx(0, viewerClass, "Help", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_BORDER,
                                 screen.width - width - 16, 16, width, height, owner, 0, 0, NULL);
    if (!viewer)
        return 0;
    RECT rc;
    GetClientRect(viewer, &rc);
    const char* contentClass = topic ? topicClass : "Static";
    const DWORD style = WS_CHILD | WS_VISIBLE | (topic ? 0 : SS_LEFT | SS_NOPREFIX);
    int contentHeight = rc.bottom - 2 * margin;
    if (topic) {
        // The topic's area shows whole lines of the System font.
        HDC hdc = GetDC(viewer);
        HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
        const int lineHeight = std::max(1, int(HIWORD(GetTextExtent(hdc, "X", 1))));
        SelectObject(hdc, old);
        ReleaseDC(viewer, hdc);
        contentHeight = std::max(lineHeight, contentHeight / lineHeight * lineHeight);
    }
    CreateWindowEx(0, contentClass, "", style, margin, margin, rc.right - 2 * margin, contentHeight, viewer,
                   HMENU(contentId), 0, NULL);
    return viewer;
}

// The topic the program ships for this help file and context, if any. A
// file of topics that cannot be read (gone, a folder, far too large) holds
// none.
std::optional<std::string> shippedTopic(LPCSTR helpFile, DWORD context)
{
    constexpr std::uintmax_t largestTopics = 1 << 20;
    const std::filesystem::path& file = user().helpTopics;
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)
        || std::filesystem::file_size(file, error) > largestTopics || error)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string topics;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        topics.append(chunk, std::size_t(in.gcount()));
        if (topics.size() > largestTopics)
            return std::nullopt;
    }
    if (in.bad())
        return std::nullopt;
    return lumen::user::findHelpTopic(topics, helpFile, context);
}

BOOL answerHelp(HWND asking, LPCSTR helpFile, UINT command, DWORD data)
{
    if (command == HELP_QUIT) {
        if (HWND viewer = findViewer())
            DestroyWindow(viewer);
        return TRUE;
    }
    if (!user().helpAvailable || !helpFile)
        return FALSE;
    std::string what;
    switch (command) {
    case HELP_CONTEXT: what = "Context " + std::to_string(data); break;
    case HELP_INDEX: what = "Index"; break;
    case HELP_HELPONHELP: what = "Using Help"; break;
    default: return FALSE;
    }
    std::optional<std::string> topic = command == HELP_CONTEXT ? shippedTopic(helpFile, data) : std::nullopt;
    HWND viewer = openViewer(asking, topic.has_value());
    if (!viewer)
        return FALSE;
    if (topic) {
        HWND content = GetDlgItem(viewer, contentId);
        SetWindowText(content, topic->c_str());
        viewOf(content)->scroll = 0;
        InvalidateRect(content, NULL, TRUE);
    } else {
        std::string text = std::string("Help file: ") + helpFile + "\n" + what;
        SetDlgItemText(viewer, contentId, text.c_str());
    }
    ShowWindow(viewer, SW_SHOWNA);
    return TRUE;
}

} // namespace

BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data)
{
    BOOL answer = answerHelp(hwnd, helpFile, command, data);
    user().helpRequests.push_back({helpFile ? helpFile : "", command, data, answer != 0});
    return answer;
}
