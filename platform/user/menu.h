// System menus: each window's copy of the standard system menu, made when
// the program first asks for it, whose items the program may disable.
#pragma once

#include "user/window.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumen::user {

struct MenuItem {
    UINT id = 0;     // the system command; 0 for a separator
    UINT flags = 0;  // MF_GRAYED, MF_DISABLED
    std::string text;

    // A line between groups of items, which cannot be chosen.
    bool separator() const { return id == 0; }
};

class SystemMenus {
public:
    // The standard system menu's items.
    static std::vector<MenuItem> standardItems();

    // GetSystemMenu: the window's own copy (made on first use), or with
    // `revert` the standard menu back and no handle.
    HMENU get(HWND window, bool revert);
    // EnableMenuItem by command: the item's previous state, or nullopt when
    // the menu has no such item.
    std::optional<UINT> enable(HMENU menu, UINT command, UINT flags);
    // Whether a system command may run for the window: false when its item
    // is disabled or greyed in the window's own copy, or in the standard
    // menu for a window without one.
    bool allows(HWND window, UINT command) const;
    const std::vector<MenuItem>* items(HWND window) const;
    void windowGone(HWND window);

private:
    struct Menu {
        HWND window = 0;
        std::vector<MenuItem> items;
    };
    std::map<HMENU, Menu> menus_;
    std::map<HWND, HMENU> byWindow_;
    HMENU next_ = 0x4000;
};

} // namespace lumen::user
