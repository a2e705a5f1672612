#include "user/dialog.h"

#include "windows.h"

#include "base/services.h"
#include "kernel/kernel.h"
#include "kernel/text.h"
#include "user/controls.h"
#include "user/nonclient.h"
#include "user/user.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string>
#include <utility>

namespace lumen::user {

using services::gdi;
using services::kernel;
using services::screen;
using services::user;
using services::windows;

namespace {

// How the focus reached a control, which decides where the default-button
// border goes: the dialog manager's own moves (Tab, the arrow keys, a
// mnemonic, WM_NEXTDLGCTL, the first focus) carry it to a push button they
// reach; the focus given back when the dialog is activated again leaves it
// where it was; any other SetFocus (the program's, a press of the mouse)
// leaves it on the button DM_GETDEFID names.
enum class FocusMove { Plain, Navigation, Restore };

struct DialogData : WindowData {
    DLGPROC proc = nullptr;
    bool ended = false;
    int result = 0;
    WORD defaultId = IDOK;
    HWND savedFocus = 0;
    // The control the dialog manager is moving the focus to, and how.
    HWND moveTarget = 0;
    FocusMove moveKind = FocusMove::Plain;
};

// Null for a handle that is not a window or belongs to another class. The class test has to come
// before controlData, which reads the window's data as DialogData.
DialogData* dialogData(HWND hwnd)
{
    Window* w = windows().get(hwnd);
    if (!w || !w->windowClass || w->windowClass->name != dialogClassName)
        return nullptr;
    return &controlData<DialogData>(*w);
}

// Rounds to the nearest integer, halves away from zero, for a positive denominator: 5 * 6 / 4 is
// 7.5, computed as (30 + 2) / 4 = 8, and -5 gives (-30 - 2) / 4 = -8.
int mulDiv(int value, int numerator, int denominator)
{
    // The product is formed in 64 bits so that it cannot overflow an int before the division.
    long long v = (long long)value * numerator;
    return int(v >= 0 ? (v + denominator / 2) / denominator : (v - denominator / 2) / denominator);
}

bool isChildOf(HWND ancestor, HWND hwnd) { return hwnd != ancestor && windows().isWithin(hwnd, ancestor); }

// The dialog's own control that holds or contains `hwnd`.
HWND controlOf(HWND dialog, HWND hwnd)
{
    // Climbs the parent chain, so a window nested inside a control leads to that control. The
    // dialog itself is not a child window, so it ends the walk and gives 0.
    for (Window* w = windows().get(hwnd); w && w->isChild(); w = windows().get(w->parent))
        if (w->parent == dialog)
            return w->handle;
    return 0;
}

// Goes by the control's own style, not by whether it is on screen: createDialog looks for the
// first tab stop while the dialog is still hidden.
bool takesFocus(HWND control)
{
    Window* w = windows().get(control);
    return w && w->visibleStyle() && !w->disabledStyle();
}

// Returns a copy of the child list, so callers can send messages while going through it even if a
// handler adds or destroys controls. Its order is the tab order.
std::vector<HWND> controlsOf(HWND dialog)
{
    Window* d = windows().get(dialog);
    return d ? d->children : std::vector<HWND>{};
}

// The next (or previous) control with WS_TABSTOP that can take the focus,
// after `from`, going round; with `from` 0, the first (or last) of them.
HWND nextTabStop(HWND dialog, HWND from, bool previous)
{
    std::vector<HWND> list = controlsOf(dialog);
    if (list.empty())
        return 0;
    if (previous)
        std::reverse(list.begin(), list.end());
    auto start = std::find(list.begin(), list.end(), from);
    // Starts just past `from`, and the modulo wraps the end: with three controls and `from` the
    // last, first is 3 and 3 % 3 = 0. The last round of the loop reaches `from` itself, so a lone
    // tab stop is its own successor.
    std::size_t first = start == list.end() ? 0 : std::size_t(start - list.begin()) + 1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        HWND c = list[(first + i) % list.size()];
        if ((windows().get(c)->style & WS_TABSTOP) && takesFocus(c))
            return c;
    }
    return 0;
}

// With a message the control can answer for that particular key; without one it describes itself
// in general.
LRESULT dialogCode(HWND control, const MSG* msg = nullptr)
{
    return SendMessage(control, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// The next (or previous) control of the group that holds `from`, going
// round within the group, that can take the focus; labels and group boxes
// are passed over. A group runs from a control with WS_GROUP up to the
// next one with it. 0 when no other control of the group qualifies.
HWND nextGroupItem(HWND dialog, HWND from, bool previous)
{
    std::vector<HWND> list = controlsOf(dialog);
    auto at = std::find(list.begin(), list.end(), from);
    if (at == list.end())
        return 0;
    auto startsGroup = [](HWND c) { return (windows().get(c)->style & WS_GROUP) != 0; };
    std::size_t here = std::size_t(at - list.begin()), first = here, end = here + 1;
    while (first > 0 && !startsGroup(list[first]))
        --first;
    while (end < list.size() && !startsGroup(list[end]))
        ++end;
    std::size_t size = end - first, offset = here - first;
    for (std::size_t step = 1; step < size; ++step) {
        HWND c = list[first + (previous ? offset + size - step : offset + step) % size];
        if (takesFocus(c) && !(dialogCode(c) & DLGC_STATIC))
            return c;
    }
    return 0;
}

bool isPushButton(HWND control)
{
    return control && (dialogCode(control) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
}

// Gives the default-button border to `button` (none when 0) and takes it
// from every other push button of the dialog.
void showAsDefault(HWND dialog, HWND button)
{
    for (HWND c : controlsOf(dialog)) {
        // The current code is read first so that only buttons whose border is wrong are restyled
        // and redrawn.
        LRESULT code = dialogCode(c);
        if (c != button && (code & DLGC_DEFPUSHBUTTON))
            SendMessage(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        else if (c == button && (code & DLGC_UNDEFPUSHBUTTON))
            SendMessage(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
}

// Gives 0 when the default id names no control or one that is not a push button; showAsDefault
// then clears the border everywhere.
HWND defaultButton(HWND dialog, const DialogData& data)
{
    HWND button = GetDlgItem(dialog, data.defaultId);
    return isPushButton(button) ? button : 0;
}

// Gives `control` of `dialog` the focus as a move of the given kind, which
// then places the default-button border, also when the control had the
// focus already. The window messages on the way may move the focus
// themselves: those moves are plain ones, and the move under way before
// this one, if any, is put back afterwards.
void moveFocus(HWND dialog, HWND control, FocusMove kind)
{
    DialogData* data = dialogData(dialog);
    if (!data) {
        SetFocus(control);
        return;
    }
    HWND outerTarget = std::exchange(data->moveTarget, control);
    FocusMove outerKind = std::exchange(data->moveKind, kind);
    SetFocus(control);
    data = dialogData(dialog);
    if (!data)
        return;
    data->moveTarget = outerTarget;
    data->moveKind = outerKind;
    HWND reached = controlOf(dialog, GetFocus());
    if (kind == FocusMove::Navigation && reached && GetFocus() == control)
        showAsDefault(dialog, isPushButton(reached) ? reached : defaultButton(dialog, *data));
}

// Moves the focus to a control as the dialog manager's own move; an edit
// field then has its whole text selected.
void focusControl(HWND dialog, HWND control)
{
    moveFocus(dialog, control, FocusMove::Navigation);
    if (dialogCode(control) & DLGC_HASSETSEL)
        SendMessage(control, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
}

// The control handle may be 0: Escape in a dialog without a Cancel button still sends IDCANCEL.
void sendCommand(HWND dialog, WORD id, HWND control)
{
    SendMessage(dialog, WM_COMMAND, id, MAKELPARAM(control, BN_CLICKED));
}

// Acts on the control whose mnemonic is `c`: a button is pressed, a label
// passes the focus to the control after it, anything else takes the focus.
bool activateMnemonic(HWND dialog, char c)
{
    c = char(kernel::ansiUpper(static_cast<unsigned char>(c)));
    std::vector<HWND> list = controlsOf(dialog);
    HWND focus = controlOf(dialog, GetFocus());
    auto at = std::find(list.begin(), list.end(), focus);
    std::size_t first = at == list.end() ? 0 : std::size_t(at - list.begin()) + 1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::size_t index = (first + i) % list.size();
        HWND control = list[index];
        Window* w = windows().get(control);
        if (!takesFocus(control) || mnemonicOf(w->text) != c)
            continue;
        LRESULT code = dialogCode(control);
        if (code & DLGC_STATIC) {
            HWND next = index + 1 < list.size() ? list[index + 1] : 0;
            if (!next || !takesFocus(next))
                return true;
            control = next;
            code = dialogCode(control);
        }
        if (code & DLGC_BUTTON) {
            moveFocus(dialog, control, FocusMove::Navigation);
            SendMessage(control, buttonClickMessage, 0, 0);
        } else {
            focusControl(dialog, control);
        }
        return true;
    }
    return false;
}

// Enter: the focused push button when it is drawn as the default, else the
// button DM_GETDEFID names, which then is the one drawn so.
void pressDefaultButton(HWND dialog)
{
    HWND focus = controlOf(dialog, GetFocus());
    if (focus && (dialogCode(focus) & DLGC_DEFPUSHBUTTON)) {
        if (takesFocus(focus))
            sendCommand(dialog, GetWindowWord(focus, GWW_ID), focus);
        return;
    }
    DWORD def = DWORD(SendMessage(dialog, DM_GETDEFID, 0, 0));
    WORD id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : WORD(IDOK);
    HWND button = GetDlgItem(dialog, id);
    if (button && !takesFocus(button))
        return; // a disabled default button does nothing
    sendCommand(dialog, id, button);
}

// A push button that the dialog manager's focus gave the border keeps it
// while it has the focus; the new default shows it once the focus is
// elsewhere. Otherwise the new default shows it at once.
void setDefaultId(HWND dialog, DialogData& data, WORD id)
{
    data.defaultId = id;
    if (!(dialogCode(controlOf(dialog, GetFocus())) & DLGC_DEFPUSHBUTTON))
        showAsDefault(dialog, defaultButton(dialog, data));
}

void restoreFocus(HWND dialog, DialogData& data)
{
    HWND target = data.savedFocus;
    if (!target || !IsWindow(target) || !isChildOf(dialog, target) || !takesFocus(target))
        target = nextTabStop(dialog, 0, false);
    if (target)
        moveFocus(dialog, target, FocusMove::Restore);
}

LRESULT defaultDialogHandling(HWND hwnd, DialogData& data, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        PostMessage(hwnd, WM_COMMAND, IDCANCEL, MAKELPARAM(GetDlgItem(hwnd, IDCANCEL), BN_CLICKED));
        return 0;
    case DM_SETDEFID:
        setDefaultId(hwnd, data, WORD(wParam));
        return TRUE;
    case DM_GETDEFID:
        return MAKELONG(data.defaultId, DC_HASDEFID);
    case WM_NEXTDLGCTL:
        if (LOWORD(lParam)) {
            if (IsWindow(HWND(wParam)))
                focusControl(hwnd, HWND(wParam));
        } else if (HWND next = nextTabStop(hwnd, controlOf(hwnd, GetFocus()), wParam != 0)) {
            focusControl(hwnd, next);
        }
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND focus = GetFocus(); focus && isChildOf(hwnd, focus))
                data.savedFocus = focus;
        } else {
            restoreFocus(hwnd, data);
        }
        return 0;
    case WM_SETFOCUS:
        restoreFocus(hwnd, data);
        return 0;
    case WM_GETDLGCODE:
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

Size dialogBaseUnits(const gdi::Font& dialogFont)
{
    return {dialogFont.metrics().averageCharWidth, dialogFont.metrics().height};
}

Size dialogBaseUnits() { return dialogBaseUnits(gdi().dialogFont()); }

Point dialogUnitsToPixels(Point units, Size base)
{
    // With a base of 6 by 13 pixels, 50 by 14 units become 300 / 4 = 75 by 182 / 8 = 22.75,
    // rounded to 23 pixels.
    return {mulDiv(units.x, base.width, 4), mulDiv(units.y, base.height, 8)};
}

int dialogUnitsToPixelsX(int units) { return dialogUnitsToPixels({units, 0}, dialogBaseUnits()).x; }
int dialogUnitsToPixelsY(int units) { return dialogUnitsToPixels({0, units}, dialogBaseUnits()).y; }

void dialogFocusMoved(HWND focus)
{
    HWND control = 0;
    for (Window* w = windows().get(focus); w && w->isChild(); w = windows().get(w->parent))
        if (dialogData(w->parent)) {
            control = w->handle;
            break;
        }
    if (!control)
        return;
    HWND dialog = GetParent(control);
    DialogData& data = *dialogData(dialog);
    // The dialog manager's own moves place the border once they are done.
    if (focus != data.moveTarget || data.moveKind == FocusMove::Plain)
        showAsDefault(dialog, defaultButton(dialog, data));
}

// The dialog class's window procedure: the program's dialog procedure sees
// each message first; what it leaves goes to the default dialog handling.
LRESULT CALLBACK dialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogData* data = dialogData(hwnd);
    if (!data)
        return DefWindowProc(hwnd, message, wParam, lParam);
    if (data->proc) {
        BOOL handled = data->proc(hwnd, message, wParam, lParam);
        if (handled) {
            // A handled WM_INITDIALOG answers whether the focus is to be
            // set; any other handled message answers 0.
            return message == WM_INITDIALOG ? handled : 0;
        }
        // The program's procedure may have destroyed the dialog, which leaves the earlier pointer
        // dangling.
        data = dialogData(hwnd);
        if (!data)
            return 0;
    }
    return defaultDialogHandling(hwnd, *data, message, wParam, lParam);
}

namespace {

// The dialog's controls, its default button and its WM_INITDIALOG; the
// dialog, or 0 when it could not be completed (it is destroyed then).
HWND fillDialog(HWND dialog, const DialogLayout& layout, DLGPROC proc, HINSTANCE instance, LPARAM initParam)
{
    controlData<DialogData>(*windows().get(dialog)).proc = proc;

    HGDIOBJ font = GetStockObject(ANSI_VAR_FONT);
    for (const DialogLayout::Control& c : layout.controls) {
        HWND control = CreateWindowEx(c.exStyle, c.className.c_str(), c.text.c_str(), c.style | WS_CHILD, c.rect.left,
                                      c.rect.top, c.rect.width(), c.rect.height(), dialog, HMENU(c.id), instance,
                                      NULL);
        if (!control) {
            DestroyWindow(dialog);
            return 0;
        }
        SendMessage(control, WM_SETFONT, font, FALSE);
        if ((c.style & 0x0F) == SS_ICON && lstrcmpi(c.className.c_str(), "Static") == 0) {
            HICON icon = 0;
            if (c.iconResource)
                icon = LoadIcon(instance, MAKEINTRESOURCE(*c.iconResource));
            else if (!c.text.empty())
                icon = LoadIcon(instance, c.text.c_str());
            if (icon)
                SendMessage(control, STM_SETICON, icon, 0);
        }
    }

    // The default push button of the template is the dialog's default.
    DialogData& data = controlData<DialogData>(*windows().get(dialog));
    for (HWND c : controlsOf(dialog))
        if (dialogCode(c) & DLGC_DEFPUSHBUTTON)
            data.defaultId = GetWindowWord(c, GWW_ID);

    HWND first = nextTabStop(dialog, 0, false);
    if (SendMessage(dialog, WM_INITDIALOG, first, initParam) && first && IsWindow(first))
        focusControl(dialog, first);
    if (!IsWindow(dialog))
        return 0;
    if (layout.style & WS_VISIBLE)
        ShowWindow(dialog, SW_SHOWNORMAL);
    return dialog;
}

} // namespace

HWND createDialog(const DialogLayout& layout, HWND owner, DLGPROC proc, HINSTANCE instance, LPARAM initParam)
{
    User& u = user();
    // A dialog's background is erased by the default handling with the
    // class's window colour.
    addPlatformClass(u.classes(), dialogClassName, dialogWindowProc, 0, gdi().arrowCursor(),
                     HBRUSH(COLOR_WINDOW + 1));
    DWORD style = layout.style & ~WS_VISIBLE & ~WS_CHILD;
    DWORD exStyle = layout.exStyle;
    if (layout.style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;

    // The template places the client area; the frame goes round it.
    Rect probe = clientArea(style, exStyle, {1000, 1000});
    int frameLeft = probe.left, frameTop = probe.top;
    int width = layout.client.width() + probe.left + (1000 - probe.right);
    int height = layout.client.height() + probe.top + (1000 - probe.bottom);
    Point at{layout.client.left - frameLeft, layout.client.top - frameTop};
    if (!layout.screenCoordinates && owner && IsWindow(owner)) {
        Rect ownerClient = windows().clientScreenRect(owner);
        at = {at.x + ownerClient.left, at.y + ownerClient.top};
    }
    display::ScreenFormat screen = lumen::services::screen().format();
    at.x = std::max(0, std::min(at.x, screen.width - width));
    at.y = std::max(0, std::min(at.y, screen.height - height));

    HWND dialog = CreateWindowEx(exStyle, dialogClassName, layout.caption.c_str(), style, at.x, at.y, width, height,
                                 owner, 0, instance, NULL);
    if (!dialog)
        return 0;
    try {
        return fillDialog(dialog, layout, proc, instance, initParam);
    } catch (const std::bad_alloc&) {
        if (IsWindow(dialog))
            DestroyWindow(dialog);
        throw;
    }
}

int runModalDialog(HWND dialog, HWND owner)
{
    User& u = user();
    // True only when this call does the disabling, so an owner that was disabled beforehand stays
    // so afterwards.
    bool ownerDisabled = owner && IsWindow(owner) && IsWindowEnabled(owner);
    if (ownerDisabled)
        EnableWindow(owner, FALSE);
    // Shows a dialog whose layout lacks WS_VISIBLE, but not one that already ended during
    // WM_INITDIALOG.
    if (DialogData* data = dialogData(dialog); data && !data->ended && !IsWindowVisible(dialog))
        ShowWindow(dialog, SW_SHOWNORMAL);

    MSG msg;
    for (;;) {
        // Tested before waiting for a message: a dialog ended during its creation would otherwise
        // block in getMessage.
        DialogData* data = dialogData(dialog);
        if (!data || data->ended)
            break;
        if (!u.getMessage(msg, 0, 0, 0, true, true)) {
            // The quit message was meant for the program's main loop, so it is posted again with
            // its exit code after ending this one.
            u.queue().postQuit(int(msg.wParam));
            break;
        }
        if (u.callMessageFilter(MSGF_DIALOGBOX, msg))
            continue;
        // IsDialogMessage dispatches what it accepts, so this branch serves messages for windows
        // outside the dialog.
        if (!IsDialogMessage(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    DialogData* data = dialogData(dialog);
    // -1 reports a dialog that was destroyed without its state being left to read.
    int result = data ? data->result : -1;
    // The owner is enabled before the dialog goes, so that it can take over the activation.
    if (ownerDisabled && IsWindow(owner))
        EnableWindow(owner, TRUE);
    // Has to be read while the dialog still exists. An owner is activated only if the dialog was
    // active, so the user is not pulled away from another window.
    bool wasActive = GetActiveWindow() == dialog;
    DestroyWindow(dialog);
    if (wasActive && owner && IsWindow(owner))
        SetActiveWindow(owner);
    return result;
}

} // namespace lumen::user

using namespace lumen::user;

namespace {

// A dialog template as the dialog manager lays it out: dialog units
// become pixels, predefined classes get their names.
std::optional<DialogLayout> layoutFromTemplate(const lumen::kernel::DialogTemplate& t)
{
    DialogLayout layout;
    layout.style = t.style;
    layout.exStyle = t.exStyle;
    layout.caption = t.caption;
    layout.screenCoordinates = (t.style & DS_ABSALIGN) != 0;
    layout.client = lumen::Rect::fromSize({dialogUnitsToPixelsX(t.x), dialogUnitsToPixelsY(t.y)},
                                          {dialogUnitsToPixelsX(t.cx), dialogUnitsToPixelsY(t.cy)});
    for (const lumen::kernel::DialogItemTemplate& item : t.items) {
        DialogLayout::Control c;
        if (item.windowClass.isNumber()) {
            switch (item.windowClass.number()) {
            case 0x80: c.className = "Button"; break;
            case 0x81: c.className = "Edit"; break;
            case 0x82: c.className = "Static"; break;
            // A single unknown class number rejects the whole template, and DialogBox then answers
            // -1.
            default: return std::nullopt; // a control class the platform does not have
            }
        } else {
            c.className = item.windowClass.name();
        }
        c.text = item.text;
        c.iconResource = item.textNumber;
        c.style = item.style;
        c.exStyle = item.exStyle;
        c.id = item.id;
        // Position and size are rounded separately: with 6 pixels per 4 units, x = 1 and cx = 1
        // each become 2 pixels, so the right edge is at 4 although 2 units alone would be 3.
        c.rect = lumen::Rect::fromSize({dialogUnitsToPixelsX(item.x), dialogUnitsToPixelsY(item.y)},
                                       {dialogUnitsToPixelsX(item.cx), dialogUnitsToPixelsY(item.cy)});
        layout.controls.push_back(std::move(c));
    }
    return layout;
}

} // namespace

int DialogBox(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc)
{
    lumen::kernel::Module& module = kernel().module();
    if (!module.isInstance(instance) || !name)
        return -1;
    lumen::kernel::ResourceId id = IS_INTRESOURCE(name)
                                       ? lumen::kernel::ResourceId::number(WORD(reinterpret_cast<std::uintptr_t>(name)))
                                       : lumen::kernel::ResourceId::named(name);
    std::optional<lumen::kernel::DialogTemplate> t = module.resources().loadDialog(id);
    if (!t)
        return -1;
    std::optional<DialogLayout> layout = layoutFromTemplate(*t);
    if (!layout)
        return -1;
    if (owner && !IsWindow(owner))
        owner = 0;
    // A dialog that cannot be made for want of memory is one that cannot be
    // created: the caller hears -1 and the program goes on.
    HWND dialog = 0;
    try {
        dialog = createDialog(*layout, owner, proc, instance, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (!dialog)
        return -1;
    return runModalDialog(dialog, owner);
}

// Marks the dialog instead of destroying it, so the program's procedure can call this and still
// use the window until it returns. A second call replaces the result.
void EndDialog(HWND dialog, int result)
{
    DialogData* data = dialogData(dialog);
    if (!data)
        return;
    data->ended = true;
    data->result = result;
}

// Leaves out the program's dialog procedure, so that procedure can call this without recursing
// into itself.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogData* data = dialogData(dialog);
    if (!data)
        return DefWindowProc(dialog, message, wParam, lParam);
    return defaultDialogHandling(dialog, *data, message, wParam, lParam);
}

BOOL IsDialogMessage(HWND dialog, LPMSG msg)
{
    if (!IsWindow(dialog) || (msg->hwnd != dialog && !isChildOf(dialog, msg->hwnd)))
        return FALSE;
    LRESULT code = dialogCode(msg->hwnd, msg);
    bool handled = false;
    switch (msg->message) {
    case WM_KEYDOWN:
        if (code & DLGC_WANTALLKEYS)
            break;
        switch (msg->wParam) {
        case VK_TAB:
            if (!(code & DLGC_WANTTAB)) {
                bool back = GetKeyState(VK_SHIFT) < 0;
                if (HWND next = nextTabStop(dialog, controlOf(dialog, GetFocus()), back))
                    focusControl(dialog, next);
                handled = true;
            }
            break;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            if (!(code & DLGC_WANTARROWS)) {
                bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                if (HWND next = nextGroupItem(dialog, controlOf(dialog, GetFocus()), back))
                    focusControl(dialog, next);
                handled = true;
            }
            break;
        case VK_RETURN:
            pressDefaultButton(dialog);
            handled = true;
            break;
        case VK_ESCAPE:
            sendCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
            handled = true;
            break;
        default:
            break;
        }
        break;
    case WM_CHAR:
        // A character the focused control does not take may be a mnemonic.
        if (!(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) && msg->wParam > ' ')
            handled = activateMnemonic(dialog, char(msg->wParam));
        break;
    case WM_SYSCHAR:
        handled = activateMnemonic(dialog, char(msg->wParam));
        break;
    default:
        break;
    }
    if (!handled) {
        TranslateMessage(msg);
        DispatchMessage(msg);
    }
    return TRUE;
}

int GetDlgItemText(HWND dialog, int id, LPSTR text, int size)
{
    return GetWindowText(GetDlgItem(dialog, id), text, size);
}

void SetDlgItemText(HWND dialog, int id, LPCSTR text) { SetWindowText(GetDlgItem(dialog, id), text); }

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND control = GetDlgItem(dialog, id);
    // A missing control answers 0, which IsDlgButtonChecked passes on as unchecked.
    return control ? SendMessage(control, message, wParam, lParam) : 0;
}

// The platform's reading of a number in a field: blanks around it, decimal
// digits, and for a signed reading a minus sign; anything else, or a value
// out of the 16-bit range, is not a number.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    // Set first so that each early return below reports failure; a returned 0 alone could also be
    // a valid number.
    if (translated)
        *translated = FALSE;
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return 0;
    // The whole text counts: a number with anything after it, however far
    // along, is not a number.
    std::string text(std::size_t(GetWindowTextLength(control)) + 1, '\0');
    GetWindowText(control, text.data(), int(text.size()));
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    // In an unsigned reading the minus sign is left in place and fails the digit test that
    // follows, as does a sign with no digits.
    if (isSigned && *p == '-') {
        negative = true;
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return 0;
    long value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        value = value * 10 + (*p++ - '0');
        // Checked after each digit, so value gets no higher than 65535 * 10 + 9 and cannot
        // overflow however long the text is.
        if (value > 65535)
            return 0;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p)
        return 0;
    // The signed range is uneven: -32768 is accepted, 32768 is not.
    if (isSigned && (negative ? value > 32768 : value > 32767))
        return 0;
    if (translated)
        *translated = TRUE;
    // A negative number comes back wrapped into UINT; the caller converts it to int to get the
    // sign back.
    return UINT(negative ? -value : value);
}

void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    char text[16];
    // The longest 32-bit result, -2147483648, takes 11 characters and a terminator, which fits the
    // 16.
    wsprintf(text, isSigned ? "%d" : "%u", value);
    SetDlgItemText(dialog, id, text);
}

void CheckDlgButton(HWND dialog, int id, UINT check) { SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0); }

UINT IsDlgButtonChecked(HWND dialog, int id) { return UINT(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0)); }
