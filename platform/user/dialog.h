// The dialog manager: dialog windows made from a layout of controls, run
// modally with their own message loop, and the default dialog handling of
// the keyboard (tab order, arrow keys within a group, default button,
// Escape, mnemonics).
#pragma once

#include "gdi/font.h"
#include "user/window.h"

#include <optional>
#include <string>
#include <vector>

namespace lumen::user {

constexpr const char* dialogClassName = "#32770";

// A dialog in pixels: what a template becomes once its dialog units are
// converted, or what a message box lays out for itself.
struct DialogLayout {
    struct Control {
        std::string className;
        std::string text;
        std::optional<WORD> iconResource; // an icon static naming its icon by number
        DWORD style = 0;
        DWORD exStyle = 0;
        Rect rect; // the dialog's client coordinates
        WORD id = 0;
    };
    DWORD style = 0;
    DWORD exStyle = 0;
    Rect client;            // the client area, relative to the owner's client area (or the screen)
    bool screenCoordinates = false;
    std::string caption;
    std::vector<Control> controls;
};

// Dialog units come from the dialog font: 4 horizontal units are its
// average character width (the mean advance of the 52 letters, rounded),
// 8 vertical units its cell height. For MS Sans Serif 8 at 96 dpi that is
// 6 and 13 pixels.
Size dialogBaseUnits(const gdi::Font& dialogFont);
// Those of the running platform's dialog font.
Size dialogBaseUnits();
Point dialogUnitsToPixels(Point units, Size base);
int dialogUnitsToPixelsX(int units);
int dialogUnitsToPixelsY(int units);

// Makes the dialog window and its controls and sends WM_INITDIALOG; 0 when
// the window cannot be made.
HWND createDialog(const DialogLayout& layout, HWND owner, DLGPROC proc, HINSTANCE instance, LPARAM initParam);
// Runs a dialog made by createDialog until EndDialog: the owner is disabled
// meanwhile. Destroys the dialog and answers EndDialog's value.
int runModalDialog(HWND dialog, HWND owner);

LRESULT CALLBACK dialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The default-button border follows the dialog manager's own focus moves
// (Tab, the arrow keys within a group, mnemonics, WM_NEXTDLGCTL, a dialog's
// first focus): a push button they reach shows it, and when they reach a
// control that is not a push button it goes back to the dialog's default
// button (DM_GETDEFID, which the focus does not change). Any other focus
// change (SetFocus, a press of the mouse on a button) leaves the border on
// the default button; the focus given back when a dialog is activated
// again leaves it where it was.
void dialogFocusMoved(HWND focus);

// The private message with which the dialog manager presses a button, as a
// click on it would: a push button notifies its parent, a check box toggles.
constexpr UINT buttonClickMessage = 0x00F5;

} // namespace lumen::user
