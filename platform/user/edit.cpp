// Edit fields: one line of text the user types into, with a caret, a
// selection made with Shift and the arrow keys or with the mouse, a length
// limit, and stars in place of the characters of a password field. The
// parent hears of each change (EN_UPDATE before the field repaints it,
// EN_CHANGE after) and of each character refused for want of room
// (EN_MAXTEXT).
//
// The line may be a password, so the field keeps its characters in a buffer
// of its own, never in the window's generic text, and wipes every byte it
// stops using: characters deleted, a text replaced, the window destroyed.
#include "user/editstate.h"

#include "windows.h"

#include "kernel/text.h"

#include <string.h> // explicit_bzero

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace lumen::user {

void SecretText::reserve(std::size_t length)
{
    if (length < capacity_)
        return;
    std::size_t capacity = std::max({length + 1, capacity_ * 2, std::size_t(32)});
    auto bigger = std::make_unique<char[]>(capacity); // zero-filled
    std::size_t size = size_;
    if (size)
        std::memcpy(bigger.get(), bytes_.get(), size);
    release();
    bytes_ = std::move(bigger);
    capacity_ = capacity;
    size_ = size;
}

void SecretText::replace(int from, int to, std::string_view with)
{
    std::size_t f = std::size_t(from), t = std::size_t(to), n = with.size();
    std::size_t length = size_ - (t - f) + n;
    reserve(length);
    char* b = bytes_.get();
    std::memmove(b + f + n, b + t, size_ - t);
    if (n)
        std::memcpy(b + f, with.data(), n);
    if (length < size_)
        explicit_bzero(b + length, size_ - length);
    size_ = length;
}

void SecretText::release()
{
    if (bytes_)
        explicit_bzero(bytes_.get(), capacity_);
    bytes_.reset();
    capacity_ = size_ = 0;
}

namespace {

constexpr int largestLimit = EditData::largestLimit;
constexpr int margin = 2; // pixels kept clear left and right of the text
constexpr char passwordChar = '*';

EditData& state(HWND hwnd) { return controlData<EditData>(*windowOf(hwnd)); }

bool hasStyle(HWND hwnd, LONG flag) { return (GetWindowLong(hwnd, GWL_STYLE) & flag) != 0; }

HGDIOBJ fontOf(HWND hwnd) { return controlFont(state(hwnd)); }

void notify(HWND hwnd, WORD code)
{
    SendMessage(GetParent(hwnd), WM_COMMAND, GetWindowWord(hwnd, GWW_ID), MAKELPARAM(hwnd, code));
}

// The room the text has: the client width less the margins.
int textRoom(HWND hwnd)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    return rc.right - 2 * margin;
}

// A device context of the field's client area, for measuring outside painting.
class ClientDC {
public:
    explicit ClientDC(HWND hwnd) : hwnd_(hwnd), hdc_(GetDC(hwnd)) {}
    ~ClientDC() { ReleaseDC(hwnd_, hdc_); }
    ClientDC(const ClientDC&) = delete;
    ClientDC& operator=(const ClientDC&) = delete;
    HDC get() const { return hdc_; }

private:
    HWND hwnd_;
    HDC hdc_;
};

// The field's text as it is shown (stars in a password field), measured and
// drawn in the field's font through `hdc`.
class ShownText {
public:
    ShownText(HWND hwnd, HDC hdc)
        : text_(state(hwnd).text), password_(hasStyle(hwnd, ES_PASSWORD)), hdc_(hdc)
    {
        SelectObject(hdc, fontOf(hwnd));
    }

    int size() const { return text_.size(); }
    int lineHeight() const { return HIWORD(GetTextExtent(hdc_, "", 0)); }
    // The advance of character i of the text.
    int charWidth(int i) const { return advance(password_ ? &passwordChar : text_.data() + i); }
    // The advance `c` would have, typed into the field.
    int widthOf(char c) const { return advance(password_ ? &passwordChar : &c); }
    int width(int from, int to) const
    {
        int w = 0;
        for (int i = from; i < to; ++i)
            w += charWidth(i);
        return w;
    }
    // Draws the characters [from, to) with the top of the line cell at (x, y).
    void draw(int x, int y, int from, int to) const
    {
        if (to <= from)
            return;
        if (password_) {
            std::string stars(std::size_t(to - from), passwordChar);
            TextOut(hdc_, x, y, stars.data(), int(stars.size()));
        } else {
            TextOut(hdc_, x, y, text_.data() + from, to - from);
        }
    }

private:
    const SecretText& text_;
    bool password_;
    HDC hdc_;

    int advance(const char* c) const { return LOWORD(GetTextExtent(hdc_, c, 1)); }
};

// The first character to show so that the caret is in view: with
// ES_AUTOHSCROLL the text moves sideways to show the caret and as much text
// as fits before it; without, the text always starts at the left margin.
void scrollToCaret(HWND hwnd)
{
    EditData& s = state(hwnd);
    if (!hasStyle(hwnd, ES_AUTOHSCROLL)) {
        s.first = 0;
        return;
    }
    ClientDC dc(hwnd);
    ShownText shown(hwnd, dc.get());
    int room = textRoom(hwnd);
    // The earliest first character from which the caret still shows.
    int earliest = s.caret;
    for (int used = 0; earliest > 0 && used + shown.charWidth(earliest - 1) <= room; --earliest)
        used += shown.charWidth(earliest - 1);
    s.first = std::clamp(s.first, earliest, s.caret);
    // When the rest of the text leaves room on the right, bring back as much
    // of the text before it as fits.
    int tail = 0;
    for (int i = s.first; i < shown.size() && tail <= room; ++i)
        tail += shown.charWidth(i);
    while (s.first > 0 && tail + shown.charWidth(s.first - 1) <= room)
        tail += shown.charWidth(--s.first);
}

// Moves the selection, kept inside the text; the caret ends at `caret`.
void select(HWND hwnd, int anchor, int caret)
{
    EditData& s = state(hwnd);
    int n = s.text.size();
    anchor = std::clamp(anchor, 0, n);
    caret = std::clamp(caret, 0, n);
    if (anchor == s.anchor && caret == s.caret)
        return;
    s.anchor = anchor;
    s.caret = caret;
    scrollToCaret(hwnd);
    InvalidateRect(hwnd, NULL, FALSE);
}

// Tells the parent of a change to the text, which is in place: EN_UPDATE
// before the field shows it, then the field repaints, then EN_CHANGE. The
// parent may destroy the field meanwhile.
void changed(HWND hwnd)
{
    InvalidateRect(hwnd, NULL, FALSE);
    notify(hwnd, EN_UPDATE);
    if (!IsWindow(hwnd))
        return;
    UpdateWindow(hwnd);
    if (IsWindow(hwnd))
        notify(hwnd, EN_CHANGE);
}

// Puts `with` in place of the characters [from, to), the caret after it,
// and tells the parent of the change.
void replace(HWND hwnd, int from, int to, std::string_view with)
{
    EditData& s = state(hwnd);
    s.text.replace(from, to, with);
    s.anchor = s.caret = from + int(with.size());
    scrollToCaret(hwnd);
    changed(hwnd);
}

// Replaces the whole text from outside the field, caret at the start.
void setText(HWND hwnd, LPCSTR text)
{
    EditData& s = state(hwnd);
    std::string_view with = text ? std::string_view(text) : std::string_view();
    s.text.replace(0, s.text.size(), with.substr(0, largestLimit));
    s.anchor = s.caret = s.first = 0;
    InvalidateRect(hwnd, NULL, FALSE);
}

LRESULT copyText(HWND hwnd, WPARAM size, LPARAM lParam)
{
    const SecretText& text = state(hwnd).text;
    return kernel::copyTruncated({text.data(), std::size_t(text.size())}, reinterpret_cast<char*>(lParam), int(size));
}

// The creation's text becomes the field's; the window manager's copy of it
// in the generic window text is wiped.
void create(HWND hwnd, const CREATESTRUCT* cs)
{
    if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
        setText(hwnd, cs->lpszName);
    std::string& generic = windowOf(hwnd)->text;
    explicit_bzero(generic.data(), generic.size());
    generic.clear();
}

BYTE convertCase(HWND hwnd, BYTE c)
{
    LPSTR (*convert)(LPSTR) = hasStyle(hwnd, ES_UPPERCASE)   ? AnsiUpper
                              : hasStyle(hwnd, ES_LOWERCASE) ? AnsiLower
                                                             : nullptr;
    if (!convert)
        return c;
    return BYTE(reinterpret_cast<std::uintptr_t>(convert(reinterpret_cast<LPSTR>(std::uintptr_t(c)))));
}

// Whether the text, with `c` in place of the characters [from, to), still
// fits between the margins.
bool fitsWith(HWND hwnd, int from, int to, char c)
{
    ClientDC dc(hwnd);
    ShownText shown(hwnd, dc.get());
    int width = shown.width(0, from) + shown.widthOf(c) + shown.width(to, shown.size());
    return width <= textRoom(hwnd);
}

// A typed character replaces the selection, unless the text is at its limit
// or, in a field that does not scroll, would no longer fit: the parent then
// hears EN_MAXTEXT instead.
void typeCharacter(HWND hwnd, BYTE c)
{
    EditData& s = state(hwnd);
    char ch = char(convertCase(hwnd, c));
    int from = s.selStart(), to = s.selEnd();
    if (s.text.size() - (to - from) + 1 > s.limit ||
        (!hasStyle(hwnd, ES_AUTOHSCROLL) && !fitsWith(hwnd, from, to, ch))) {
        notify(hwnd, EN_MAXTEXT);
        return;
    }
    replace(hwnd, from, to, std::string_view(&ch, 1));
}

// Backspace and Delete: the selection goes, or else the character before
// or after the caret.
void erase(HWND hwnd, bool forward)
{
    EditData& s = state(hwnd);
    int from = s.selStart(), to = s.selEnd();
    if (from == to) {
        if (forward)
            to = std::min(to + 1, s.text.size());
        else
            from = std::max(from - 1, 0);
    }
    if (from != to)
        replace(hwnd, from, to, {});
}

void onChar(HWND hwnd, WPARAM wParam)
{
    BYTE c = BYTE(wParam);
    if (c == VK_BACK)
        erase(hwnd, false);
    else if (c >= 0x20 && c != 0x7F)
        typeCharacter(hwnd, c);
}

// The keys that move the caret; with Shift they move only the caret end of
// the selection. Without Shift, Left and Right first close a selection at
// its start or end.
bool onKeyDown(HWND hwnd, WPARAM vk)
{
    EditData& s = state(hwnd);
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool selection = s.anchor != s.caret;
    int to = 0;
    switch (vk) {
    case VK_DELETE: erase(hwnd, true); return true;
    case VK_HOME: to = 0; break;
    case VK_END: to = s.text.size(); break;
    case VK_LEFT: to = !shift && selection ? s.selStart() : s.caret - 1; break;
    case VK_RIGHT: to = !shift && selection ? s.selEnd() : s.caret + 1; break;
    default: return false;
    }
    select(hwnd, shift ? s.anchor : to, to);
    return true;
}

// The character boundary nearest to client x; left of the field it is the
// one before the first shown, so that dragging there scrolls back.
int boundaryAt(HWND hwnd, int x)
{
    EditData& s = state(hwnd);
    if (x < 0 && s.first > 0)
        return s.first - 1;
    ClientDC dc(hwnd);
    ShownText shown(hwnd, dc.get());
    int left = margin;
    for (int i = s.first; i < shown.size(); ++i) {
        int w = shown.charWidth(i);
        if (x < left + (w + 1) / 2)
            return i;
        left += w;
    }
    return shown.size();
}

void onButtonDown(HWND hwnd, LPARAM lParam)
{
    SetFocus(hwnd);
    int at = boundaryAt(hwnd, SHORT(LOWORD(lParam)));
    select(hwnd, at, at);
    state(hwnd).tracking = true;
    SetCapture(hwnd);
}

void onMouseMove(HWND hwnd, LPARAM lParam)
{
    if (state(hwnd).tracking)
        select(hwnd, state(hwnd).anchor, boundaryAt(hwnd, SHORT(LOWORD(lParam))));
}

void stopTracking(HWND hwnd)
{
    EditData& s = state(hwnd);
    if (!s.tracking)
        return;
    s.tracking = false;
    if (GetCapture() == hwnd)
        ReleaseCapture();
}

void onDoubleClick(HWND hwnd)
{
    SetFocus(hwnd);
    select(hwnd, 0, state(hwnd).text.size());
}

void onFocus(HWND hwnd, bool focused)
{
    state(hwnd).focused = focused;
    if (!focused)
        stopTracking(hwnd);
    InvalidateRect(hwnd, NULL, FALSE);
    notify(hwnd, focused ? EN_SETFOCUS : EN_KILLFOCUS);
}

LRESULT onSetSel(HWND hwnd, LPARAM lParam)
{
    int n = state(hwnd).text.size();
    auto position = [n](WORD v) { return v == 0xFFFF ? n : int(v); };
    select(hwnd, position(LOWORD(lParam)), position(HIWORD(lParam)));
    return 0;
}

// The text from the first shown character, vertically centred; while the
// field has the focus, the selection highlighted and the caret, a line one
// pixel wide the height of the text.
void paint(HWND hwnd, HDC hdc)
{
    const EditData& s = state(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    fillColor(hdc, 0, 0, rc.right, rc.bottom, COLOR_WINDOW);
    ShownText shown(hwnd, hdc);
    int height = shown.lineHeight();
    int top = (rc.bottom - height) / 2;
    // The characters that start inside the client area.
    int end = s.first;
    for (int x = margin; end < shown.size() && x < rc.right; ++end)
        x += shown.charWidth(end);

    bool enabled = IsWindowEnabled(hwnd);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    shown.draw(margin, top, s.first, end);
    if (!s.focused || !enabled)
        return;
    int from = std::clamp(s.selStart(), s.first, end), to = std::clamp(s.selEnd(), s.first, end);
    if (from < to) {
        int x = margin + shown.width(s.first, from);
        fillColor(hdc, x, top, x + shown.width(from, to), top + height, COLOR_HIGHLIGHT);
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        shown.draw(x, top, from, to);
    }
    int x = margin + shown.width(s.first, std::max(s.caret, s.first));
    fillColor(hdc, x, top, x + 1, top + height, COLOR_WINDOWTEXT);
}

} // namespace

LRESULT CALLBACK editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (std::optional<LRESULT> r = commonControlMessage(hwnd, state(hwnd), paint, message, wParam, lParam))
        return *r;
    switch (message) {
    case WM_NCCREATE:
        create(hwnd, reinterpret_cast<const CREATESTRUCT*>(lParam));
        return TRUE;
    case WM_NCDESTROY:
        state(hwnd).text.release();
        break;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT:
        setText(hwnd, reinterpret_cast<LPCSTR>(lParam));
        changed(hwnd);
        return TRUE;
    case WM_GETTEXT:
        return copyText(hwnd, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return state(hwnd).text.size();
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        onFocus(hwnd, message == WM_SETFOCUS);
        return 0;
    case WM_CHAR:
        if (IsWindowEnabled(hwnd))
            onChar(hwnd, wParam);
        return 0;
    case WM_KEYDOWN:
        if (!IsWindowEnabled(hwnd))
            return 0;
        if (onKeyDown(hwnd, wParam))
            return 0;
        break;
    case WM_LBUTTONDOWN:
        onButtonDown(hwnd, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        onDoubleClick(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        onMouseMove(hwnd, lParam);
        return 0;
    case WM_LBUTTONUP:
        stopTracking(hwnd);
        return 0;
    case EM_GETSEL:
        return MAKELONG(state(hwnd).selStart(), state(hwnd).selEnd());
    case EM_SETSEL:
        return onSetSel(hwnd, lParam);
    case EM_LIMITTEXT:
        state(hwnd).limit = wParam ? std::min(int(wParam), largestLimit) : largestLimit;
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace lumen::user
