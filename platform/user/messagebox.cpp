// Message boxes: a modal window with the caption, the icon the style names,
// the text (a line feed breaks the line, long lines wrap at words) and the
// buttons of the style, the first of them the default.
#include "windows.h"

#include "gdi/textlayout.h"
#include "runtime/system.h"
#include "user/controls.h"
#include "user/modal.h"
#include "user/nonclient.h"
#include "user/user.h"

#include <string>
#include <vector>

using lumen::Rect;
using lumen::Size;
using lumen::System;
using namespace lumen::user;

namespace {

constexpr const char* boxClass = "#32770";
constexpr int margin = 12;
constexpr int iconSize = 32;
constexpr int buttonHeight = 24;
constexpr int buttonGap = 12;
constexpr WORD iconId = 0xFFFF - 1;
constexpr WORD textId = 0xFFFF;

struct MessageBoxData : WindowData {
    int result = 0;
    bool done = false;
};

struct ButtonSpec {
    int id;
    const char* text;
};

std::vector<ButtonSpec> buttonsFor(UINT style)
{
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
    }
}

LPCSTR iconFor(UINT style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return nullptr;
    }
}

LRESULT CALLBACK messageBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = windowOf(hwnd);
    switch (message) {
    case WM_COMMAND: {
        MessageBoxData& d = controlData<MessageBoxData>(*w);
        int id = int(wParam);
        // Escape and Close mean Cancel, or the only button of a box that has no Cancel.
        if (id == IDCANCEL && !GetDlgItem(hwnd, IDCANCEL)) {
            HWND only = GetDlgItem(hwnd, IDOK);
            if (!only)
                return 0;
            id = IDOK;
        }
        if (GetDlgItem(hwnd, id)) {
            d.result = id;
            d.done = true;
        }
        return 0;
    }
    case WM_CLOSE:
        SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
        return 0;
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(HDC(wParam), &rc, HBRUSH(COLOR_WINDOW + 1));
        return 1;
    }
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void registerBoxClass()
{
    User& user = System::current().user();
    if (user.classes().find(boxClass))
        return;
    WindowClass cls;
    cls.name = boxClass;
    cls.proc = messageBoxProc;
    cls.cursor = System::current().gdi().arrowCursor();
    cls.background = COLOR_WINDOW + 1;
    cls.system = true;
    user.classes().add(cls);
}

} // namespace

namespace lumen::user {

Window* windowOf(HWND hwnd) { return System::current().user().windows().get(hwnd); }

void registerSystemClasses(ClassRegistry& classes)
{
    auto add = [&](const char* name, WNDPROC proc, UINT style) {
        WindowClass cls;
        cls.name = name;
        cls.proc = proc;
        cls.style = style;
        cls.cursor = 1; // the arrow
        cls.system = true;
        classes.add(cls);
    };
    add("Button", buttonProc, CS_DBLCLKS);
    add("Static", staticProc, 0);
    add("Edit", editProc, CS_DBLCLKS);
}

} // namespace lumen::user

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    System& system = System::current();
    User& user = system.user();
    registerBoxClass();
    const lumen::gdi::Font& font = system.gdi().systemFont();
    lumen::display::ScreenFormat screen = system.screen().format();

    // Lay the text out, wrapped to at most five eighths of the screen.
    LPCSTR iconName = iconFor(style);
    int textLeft = margin + (iconName ? iconSize + margin : 0);
    lumen::gdi::TextLayoutOptions options;
    options.maxWidth = std::max(screen.width * 5 / 8 - textLeft - margin, 100);
    std::vector<lumen::gdi::TextLine> lines = lumen::gdi::layoutText(font, text ? text : "", options);
    int textWidth = 0;
    for (const auto& line : lines)
        textWidth = std::max(textWidth, line.width);
    int textHeight = int(lines.size()) * font.metrics().height;

    std::vector<ButtonSpec> buttons = buttonsFor(style);
    const lumen::gdi::Font& buttonFont = system.gdi().dialogFont();
    int buttonWidth = 64;
    for (const ButtonSpec& b : buttons)
        buttonWidth = std::max(buttonWidth, buttonFont.textWidth(b.text) + 24);
    int buttonsWidth = int(buttons.size()) * buttonWidth + int(buttons.size() - 1) * buttonGap;

    int bodyHeight = std::max(iconName ? iconSize : 0, textHeight);
    Size client{std::max(textLeft + textWidth + margin, buttonsWidth + 2 * margin),
                margin + bodyHeight + margin + buttonHeight + margin};
    DWORD boxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    DWORD exStyle = WS_EX_DLGMODALFRAME;
    // A box nobody owns still comes up over a window that stays on top.
    if (!owner && user.windows().anyTopmostShown())
        exStyle |= WS_EX_TOPMOST;
    Rect inner = lumen::user::clientArea(boxStyle, exStyle, {1000, 1000});
    Size outer{client.width + inner.left + (1000 - inner.right), client.height + inner.top + (1000 - inner.bottom)};
    int x = (screen.width - outer.width) / 2, y = (screen.height - outer.height) / 2;

    HWND box = CreateWindowEx(exStyle, boxClass, caption ? caption : "Error", boxStyle, x, y, outer.width,
                              outer.height, owner, 0, 0, NULL);
    if (!box)
        return 0;
    if (iconName) {
        int iconTop = margin + (bodyHeight - iconSize) / 2;
        HWND icon = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_ICON, margin, iconTop, iconSize,
                                   iconSize, box, HMENU(iconId), 0, NULL);
        SendMessage(icon, STM_SETICON, LoadIcon(0, iconName), 0);
    }
    int textTop = margin + (bodyHeight - textHeight) / 2;
    HWND label = CreateWindowEx(0, "Static", text ? text : "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                textLeft, textTop, textWidth + 1, textHeight, box, HMENU(textId), 0, NULL);
    SendMessage(label, WM_SETFONT, GetStockObject(SYSTEM_FONT), 0);
    int bx = (client.width - buttonsWidth) / 2;
    int by = client.height - margin - buttonHeight;
    HWND first = 0;
    for (const ButtonSpec& b : buttons) {
        DWORD bs = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (first ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON);
        HWND h = CreateWindowEx(0, "Button", b.text, bs, bx, by, buttonWidth, buttonHeight, box, HMENU(b.id), 0,
                                NULL);
        if (!first)
            first = h;
        bx += buttonWidth + buttonGap;
    }

    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    ShowWindow(box, SW_SHOWNORMAL);
    SetFocus(first);

    MessageBoxData& data = controlData<MessageBoxData>(*windowOf(box));
    runModalLoop(user, box, data.done);
    int result = user.windows().exists(box) ? controlData<MessageBoxData>(*windowOf(box)).result : 0;

    if (ownerWasEnabled)
        EnableWindow(owner, TRUE);
    DestroyWindow(box);
    if (owner && IsWindow(owner))
        SetActiveWindow(owner);
    return result;
}
