// Message boxes: a modal window with the caption, the icon the style names,
// the text (a line feed breaks the line, long lines wrap at words) and the
// buttons of the style, the first of them the default.
#include "windows.h"

#include "base/services.h"
#include "gdi/textlayout.h"
#include "user/dialog.h"
#include "user/user.h"

#include <string>
#include <vector>

using lumen::Rect;
using lumen::Size;
using lumen::services::gdi;
using lumen::services::windows;
using namespace lumen::user;

namespace {

constexpr int margin = 12;
constexpr int iconSize = 32;
constexpr int buttonHeight = 24;
constexpr int buttonGap = 12;
// Must differ from textId, since the dialog procedure reaches the icon and the text by these ids.
constexpr WORD iconId = 0xFFFF - 1;
constexpr WORD textId = 0xFFFF;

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
    // MB_OK and unlisted types land here, so the list is never empty and MessageBox can subtract
    // one from its size.
    default: return {{IDOK, "OK"}};
    }
}

// Null means no icon: MessageBox then reserves no room for one and creates no control for it.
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

// Receives the icon's name as the lParam of WM_INITDIALOG and ends the box with the id of the
// button chosen.
BOOL CALLBACK messageBoxDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        if (LPCSTR icon = reinterpret_cast<LPCSTR>(lParam))
            SendDlgItemMessage(dialog, iconId, STM_SETICON, LoadIcon(0, icon), 0);
        // MessageBox measures the text in the system font, so the control must draw in it too, or
        // the computed size would not fit.
        SendDlgItemMessage(dialog, textId, WM_SETFONT, GetStockObject(SYSTEM_FONT), FALSE);
        return TRUE;
    case WM_COMMAND: {
        int id = int(wParam);
        // Escape and Close mean Cancel, or the only button of a box that has no Cancel.
        if (id == IDCANCEL && !GetDlgItem(dialog, IDCANCEL)) {
            // With neither Cancel nor OK, as in a Yes/No box, Escape and Close do nothing and the
            // user has to pick a button.
            if (!GetDlgItem(dialog, IDOK))
                return TRUE;
            id = IDOK;
        }
        // An id that no control in the box carries is ignored, so it cannot become the result.
        if (GetDlgItem(dialog, id))
            EndDialog(dialog, id);
        return TRUE;
    }
    }
    return FALSE;
}

} // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    const lumen::gdi::Font& font = gdi().systemFont();
    lumen::display::ScreenFormat screen = lumen::services::screen().format();
    // A stale owner handle counts as no owner, which also brings the topmost rule below into play.
    if (owner && !IsWindow(owner))
        owner = 0;

    // Lay the text out, wrapped to at most five eighths of the screen.
    LPCSTR iconName = iconFor(style);
    // The text starts at 12 without an icon and at 12 + 32 + 12 = 56 with one.
    int textLeft = margin + (iconName ? iconSize + margin : 0);
    lumen::gdi::TextLayoutOptions options;
    // On a screen 640 wide, a box with an icon gives its text 400 - 56 - 12 = 332 pixels. The
    // floor of 100 keeps the width usable on very narrow screens.
    options.maxWidth = std::max(screen.width * 5 / 8 - textLeft - margin, 100);
    std::vector<lumen::gdi::TextLine> lines = lumen::gdi::layoutText(font, text ? text : "", options);
    int textWidth = 0;
    for (const auto& line : lines)
        textWidth = std::max(textWidth, line.width);
    int textHeight = int(lines.size()) * font.metrics().height;

    std::vector<ButtonSpec> buttons = buttonsFor(style);
    const lumen::gdi::Font& buttonFont = gdi().dialogFont();
    // All buttons share one width: the widest label plus 24, but at least 64.
    int buttonWidth = 64;
    for (const ButtonSpec& b : buttons)
        buttonWidth = std::max(buttonWidth, buttonFont.textWidth(b.text) + 24);
    // Gaps lie only between buttons: three of width 64 take 3 * 64 + 2 * 12 = 216.
    int buttonsWidth = int(buttons.size()) * buttonWidth + int(buttons.size() - 1) * buttonGap;

    // The taller of icon and text sets the height of the body; the shorter one is centred in it.
    int bodyHeight = std::max(iconName ? iconSize : 0, textHeight);
    // Wide enough for both the text and the row of buttons. The caption is not measured, so a long
    // one does not widen the box. An icon beside one short line gives a height of 12 + 32 + 12 +
    // 24 + 12 = 92.
    Size client{std::max(textLeft + textWidth + margin, buttonsWidth + 2 * margin),
                margin + bodyHeight + margin + buttonHeight + margin};

    DialogLayout layout;
    layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // A box nobody owns still comes up over a window that stays on top.
    if (!owner && windows().anyTopmostShown())
        layout.exStyle |= WS_EX_TOPMOST;
    layout.screenCoordinates = true;
    layout.client = Rect::fromSize({(screen.width - client.width) / 2, (screen.height - client.height) / 2}, client);
    layout.caption = caption ? caption : "Error";
    if (iconName)
        layout.controls.push_back({"Static", "", std::nullopt, WS_VISIBLE | SS_ICON, 0,
                                   Rect::fromSize({margin, margin + (bodyHeight - iconSize) / 2}, {iconSize, iconSize}),
                                   iconId});
    // The control gets the whole text, not the lines laid out above, with one pixel to spare
    // beyond the widest line. SS_NOPREFIX shows an ampersand as it is.
    layout.controls.push_back({"Static", text ? text : "", std::nullopt, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0,
                               Rect::fromSize({textLeft, margin + (bodyHeight - textHeight) / 2},
                                              {textWidth + 1, textHeight}),
                               textId});
    // Centres the row: with a client width of 240 and buttons taking 216, the first starts at 12.
    int bx = (client.width - buttonsWidth) / 2;
    int by = client.height - margin - buttonHeight;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        DWORD bs = WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        layout.controls.push_back({"Button", buttons[i].text, std::nullopt, bs, 0,
                                   Rect::fromSize({bx, by}, {buttonWidth, buttonHeight}), WORD(buttons[i].id)});
        bx += buttonWidth + buttonGap;
    }

    HWND box = createDialog(layout, owner, messageBoxDialogProc, 0, reinterpret_cast<LPARAM>(iconName));
    // 0 reports failure and cannot be mistaken for a choice, as no button has that id.
    if (!box)
        return 0;
    return runModalDialog(box, owner);
}
